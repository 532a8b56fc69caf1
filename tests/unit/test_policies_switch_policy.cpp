// Engine switches and variables that would undo the client's rules, and the page sandbox decision.
#include "policies/sandbox_policy.h"
#include "policies/switch_policy.h"

#include <gtest/gtest.h>

namespace {

TEST(SwitchPolicy, DropsWhatUndoesTheRulesInEveryFormChromiumReads)
{
    struct Case {
        const char* argument;
        bool droppedWhereSandboxed;
        bool droppedWithoutSandbox;
    };
    const Case cases[] = {
        // Remote debugging, in each form and family member.
        { "--remote-debugging-port=9222", true, true },
        { "-remote-debugging-port=9222", true, true },
        { "--Remote-Debugging-Port=9222", true, true },
        { "--remote-debugging-pipe", true, true },
        { "--remote-debugging-address=0.0.0.0", true, true },
        // Certificates, origins, the profile, the process model.
        { "--ignore-certificate-errors", true, true },
        { "--ignore-certificate-errors-spki-list=abc=", true, true },
        { "--ignore-urlfetcher-cert-requests", true, true },
        { "--disable-web-security", true, true },
        { "--allow-running-insecure-content", true, true },
        { "--unsafely-treat-insecure-origin-as-secure=http://a", true, true },
        { "--user-data-dir=/tmp/x", true, true },
        { "--disk-cache-dir=/tmp/y", true, true },
        { "--single-process", true, true },
        // The sandbox, only where it can run.
        { "--no-sandbox", true, false },
        { "-no-sandbox", true, false },
        { "--disable-setuid-sandbox", true, false },
        { "--disable-namespace-sandbox", true, false },
        { "--disable-seccomp-filter-sandbox", true, false },
        { "--no-zygote-sandbox", true, false },
        // Kept: the client's own and the harmless, and what only resembles a dropped one.
        { "--host-resolver-rules=MAP a 127.0.0.1:1", false, false },
        { "--lang=zh-CN", false, false },
        { "--disable-gpu", false, false },
        { "--webEngineArgs", false, false },
        { "--ignore-certificate-errors-please", false, false },
        { "--no-sandboxes", false, false },
        { "remote-debugging-port=1", false, false }, // no switch: an argument Chromium ignores
        { "--", false, false },
        { "-", false, false },
        { "", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(IsDroppedSwitch(c.argument, true), c.droppedWhereSandboxed);
        EXPECT_EQ(IsDroppedSwitch(c.argument, false), c.droppedWithoutSandbox);
    }
}

TEST(SwitchPolicy, FiltersArgumentsInOrderAndNamesWhatWasDropped)
{
    const FilteredArguments filtered
        = FilterEngineArguments({ "--lang=de", "--remote-debugging-port=1", "--webEngineArgs",
                                    "--ignore-certificate-errors", "page", "--no-sandbox" },
            true);
    EXPECT_EQ(filtered.kept, (std::vector<std::string> { "--lang=de", "--webEngineArgs", "page" }));
    EXPECT_EQ(filtered.dropped,
        (std::vector<std::string> { "--remote-debugging-port=1", "--ignore-certificate-errors", "--no-sandbox" }));

    const std::string message = DroppedSwitchesMessage(filtered.dropped, { "QTWEBENGINE_REMOTE_DEBUGGING" });
    for (const char* named :
        { "--remote-debugging-port=1", "--ignore-certificate-errors", "--no-sandbox", "QTWEBENGINE_REMOTE_DEBUGGING" })
        EXPECT_NE(message.find(named), std::string::npos) << named;
    EXPECT_EQ(DroppedSwitchesMessage({}, {}), "");
}

TEST(SwitchPolicy, DropsQtsVariables)
{
    EXPECT_TRUE(IsDroppedVariable("QTWEBENGINE_REMOTE_DEBUGGING", true));
    EXPECT_TRUE(IsDroppedVariable("QTWEBENGINE_REMOTE_DEBUGGING", false));
    EXPECT_TRUE(IsDroppedVariable("QTWEBENGINE_DISABLE_SANDBOX", true));
    EXPECT_FALSE(IsDroppedVariable("QTWEBENGINE_DISABLE_SANDBOX", false));
    EXPECT_FALSE(IsDroppedVariable("QTWEBENGINE_RESOURCES_PATH", true));
}

TEST(SandboxPolicy, OnForAnOrdinaryUserWithNamespacesOtherwiseOffWithTheReason)
{
    const SandboxDecision ordinary = DecideSandbox({ false, true, "" });
    EXPECT_TRUE(ordinary.sandbox);
    EXPECT_EQ(ordinary.reason, "");

    const SandboxDecision root = DecideSandbox({ true, true, "" });
    EXPECT_FALSE(root.sandbox);
    EXPECT_NE(root.reason.find("root"), std::string::npos) << root.reason;

    const SandboxDecision closed = DecideSandbox({ false, false, "unshare: Operation not permitted" });
    EXPECT_FALSE(closed.sandbox);
    EXPECT_NE(closed.reason.find("user namespaces"), std::string::npos) << closed.reason;
    EXPECT_NE(closed.reason.find("unshare: Operation not permitted"), std::string::npos) << closed.reason;
}

} // namespace
