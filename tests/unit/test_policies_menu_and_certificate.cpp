/*
 * Checks two small rules of the browser window: the first five entries of a context menu are
 * removed, and a certificate error is logged in a fixed form with fixed constants for its severity
 * and the answer to the load. The menu rule works on the ICefMenuModel interface, so a fake menu
 * stands in and records what was asked of it.
 */
#include "policies/certificate_policy.h"
#include "policies/context_menu_policy.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

class FakeMenu : public ICefMenuModel {
public:
    explicit FakeMenu(int entries)
    {
        // Labels end in a single character counted up from '0', so they read as numbers only up to
        // ten entries.
        for (int i = 0; i < entries; ++i)
            labels.push_back(u"entry " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    }
    int get_count() const override { return static_cast<int>(labels.size()); }
    bool remove_at(int index) override
    {
        // Counted before the range check, so attempts on an empty menu are seen too.
        ++removeCalls;
        if (index < 0 || index >= get_count())
            return false;
        labels.erase(labels.begin() + index);
        return true;
    }
    std::u16string get_label_at(int index) const override { return labels.at(static_cast<std::size_t>(index)); }

    std::vector<std::u16string> labels;
    int removeCalls = 0;
};

TEST(ContextMenuPolicy, FirstFiveEntriesGo)
{
    for (int entries = 0; entries <= 7; ++entries) {
        FakeMenu menu(entries);
        RemoveLeadingMenuEntries(menu);
        // The number of calls stays the same however short the menu is: with 3 entries the last
        // two calls fail and are ignored.
        EXPECT_EQ(menu.removeCalls, kContextMenuEntriesRemoved) << entries << " entries";
        EXPECT_EQ(menu.get_count(), entries > 5 ? entries - 5 : 0) << entries << " entries";
        if (entries > 5) {
            // The count alone would also fit removal from the end; the label proves that the
            // leading entries went.
            EXPECT_EQ(menu.get_label_at(0), u"entry 5");
        }
    }
}

TEST(CertificatePolicy, LogTextAndAnswer)
{
    EXPECT_EQ(CertificateErrorLogText(-202, "https://api.example/x?y=1"),
              "Certificate error code:-202 - URL:https://api.example/x?y=1");
    EXPECT_EQ(CertificateErrorLogText(0, ""), "Certificate error code:0 - URL:");
    // The lowest int has no positive counterpart in int, so code that negated it to write the sign
    // would fail here.
    EXPECT_EQ(CertificateErrorLogText(INT_MIN, "u"), "Certificate error code:-2147483648 - URL:u");
    static_assert(kCertificateErrorLogSeverity == 2);
    static_assert(kResourceLoadAnswer == RV_CONTINUE);
}

} // namespace
