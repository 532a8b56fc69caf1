/*
 * Puts fixed inputs through the rules for links that may leave the client and compares the
 * answers, with no page or desktop involved. The first test feeds rows of facts to
 * DecideExternalLink, and the others check the pieces around that decision: the scheme cut from an
 * address, allowances kept by host and scheme, and a program's name read from a desktop entry. The
 * tests share no state, as each builds its own values.
 */
#include "policies/external_links.h"

#include <gtest/gtest.h>

namespace {

// The rows fix which fact outranks which. "file" is refused with all three flags true, so refusal
// comes before any allowance. "alipays" is dropped although always allowed, because no program is
// known. "tencent" is still asked about with the same allowance, because the page is not the
// service's.
TEST(ExternalLinks, AProgramOfTheDesktopStartsOnlyAfterTheQuestionAndNeverForTheClientsOwn)
{
    using D = ExternalLinkDecision;
    struct Case {
        const char* scheme;
        bool service;
        bool program;
        bool always;
        D decision;
    };
    const Case cases[] = {
        // The web and the engine's own documents: the engine's business.
        { "http", false, true, false, D::Web },
        { "HTTPS", true, true, false, D::Web },
        { "data", false, false, false, D::Web },
        { "blob", false, false, false, D::Web },
        { "about", false, false, false, D::Web },
        // Never, whatever the desktop offers and whoever asks.
        { "file", true, true, true, D::Refuse },
        { "qrc", true, true, true, D::Refuse },
        { "QRC", false, true, false, D::Refuse },
        { "quelmarsaas-print", true, true, true, D::Refuse },
        { "view-source", false, true, false, D::Refuse },
        { "chrome", false, true, false, D::Refuse },
        { "devtools", false, true, false, D::Refuse },
        { "filesystem", false, true, false, D::Refuse },
        { "", false, true, false, D::Refuse },
        { "x y", false, true, false, D::Refuse },
        // A program's scheme: asked; a service page may be answered for the run.
        { "mailto", false, true, false, D::Ask },
        { "tencent", false, true, true, D::Ask }, // "always" is never a foreign page's
        { "xyz-run", true, true, false, D::AskOfferingAlways },
        { "ms-word", true, true, true, D::Open },
        // No program: nothing at all.
        { "weixin", false, false, false, D::Drop },
        { "alipays", true, false, true, D::Drop },
    };
    for (const Case& c : cases) {
        // Built anew for each row, so no flag carries over from the row before.
        ExternalLinkFacts facts;
        facts.scheme = c.scheme;
        facts.servicePage = c.service;
        facts.programKnown = c.program;
        facts.alwaysAllowed = c.always;
        EXPECT_EQ(DecideExternalLink(facts), c.decision) << c.scheme;
    }
}

TEST(ExternalLinks, SchemesAreReadFromTheAddressAndAllowancesHoldPerSiteAndScheme)
{
    // The result is in lower case and ends at the first colon, so the second address inside the
    // ms-word link does not count.
    EXPECT_EQ(SchemeOfAddress("Xyz-Run:launch?x=1"), "xyz-run");
    EXPECT_EQ(SchemeOfAddress("ms-word:ofe|u|http://evil.test/x.docx"), "ms-word");
    // A scheme must begin with a letter and end in a colon; otherwise the result is empty, which
    // the table above expects to be refused.
    EXPECT_EQ(SchemeOfAddress("1abc:x"), "");
    EXPECT_EQ(SchemeOfAddress("no scheme"), "");
    EXPECT_EQ(SchemeOfAddress(":x"), "");
    // Pages neither go to nor load the client's resources; its print requests they only load.
    EXPECT_TRUE(IsClientOwnScheme("qrc") && IsClientResourceScheme("qrc"));
    EXPECT_TRUE(IsClientOwnScheme("quelmarsaas-print") && !IsClientResourceScheme("quelmarsaas-print"));
    EXPECT_FALSE(IsClientOwnScheme("https") || IsClientResourceScheme("data"));

    ExternalLinkAllowances allowances;
    allowances.allow("api.quelmarsaas.example", "tel");
    // The two refusals that follow each change one half of the pair, first the scheme, then the
    // host, so both halves must match.
    EXPECT_TRUE(allowances.allowed("api.quelmarsaas.example", "tel"));
    EXPECT_FALSE(allowances.allowed("api.quelmarsaas.example", "mailto"));
    EXPECT_FALSE(allowances.allowed("www1.quelmarsaas.example", "tel"));
}

TEST(ExternalLinks, TheProgramIsNamedAsItsDesktopEntryNamesItInTheUsersLanguage)
{
    // The zh line ends in a carriage return, which must not reach the name, and the action's own
    // Name must not replace the entry's.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Mail\nName[zh]=邮件\r\nName[zh_CN]=邮件客户端\n"
                              "[Desktop Action new]\nName=New message\n";
    EXPECT_EQ(DesktopEntryName(entry, "zh_CN"), "邮件客户端");
    // With no zh_TW line the language alone, zh, is tried; de_DE matches neither and gets the
    // plain Name.
    EXPECT_EQ(DesktopEntryName(entry, "zh_TW"), "邮件");
    EXPECT_EQ(DesktopEntryName(entry, "de_DE"), "Mail");
    EXPECT_EQ(DesktopEntryName("[Desktop Action x]\nName=Action\n", "zh_CN"), "");
    EXPECT_EQ(DesktopEntryName("", "zh_CN"), "");
}

} // namespace
