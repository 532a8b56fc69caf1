// What of the command line and the environment reaches the engine and Qt, and the page sandbox decision.
#include "policies/sandbox_policy.h"
#include "policies/switch_policy.h"

#include <gtest/gtest.h>

namespace {

// The loop runs over the list itself, so a switch added to kAllowedSwitches is covered without
// touching this test.
TEST(SwitchPolicy, PassesOnEachSwitchOfTheList)
{
    for (const AllowedSwitch& allowed : kAllowedSwitches) {
        const std::string name(allowed.name);
        SCOPED_TRACE(name);
        // A name such as "lang" becomes "--lang", "--lang=1" and "-lang": a switch must be known
        // with or without a value, and with one dash as well as two.
        for (const std::string& form : { "--" + name, "--" + name + "=1", "-" + name }) {
            EXPECT_TRUE(IsAllowedSwitch(form, false)) << form;
            // The second argument says whether the page sandbox runs. An entry marked
            // onlyWithoutSandbox must then be refused, while an unmarked one passes either way.
            EXPECT_EQ(IsAllowedSwitch(form, true), !allowed.onlyWithoutSandbox) << form;
        }
    }
    const std::vector<std::string> kept = { "--proxy-server=http://proxy:3128", "--PROXY-SERVER=socks5://p:1",
        "--lang=de", "--force-device-scale-factor=1.5", "--disable-gpu", "--disable-logging",
        "--host-resolver-rules=MAP a 127.0.0.1:1", "--user-agent=Agent/1.0", "--Kiosk-Printing" };
    EXPECT_EQ(FilterEngineArguments(kept, true).kept, kept);
}

TEST(SwitchPolicy, FindsASwitchInAnyOfItsForms)
{
    for (const char* form : { "--kiosk-printing", "-kiosk-printing", "--KIOSK-PRINTING", "--kiosk-printing=1" })
        EXPECT_TRUE(HasSwitch({ "--lang=de", form }, kKioskPrintingSwitch)) << form;
    // The match is on the whole name after one or two dashes, so a shorter name, a longer one, no
    // dash or three dashes must not count.
    for (const char* other : { "--kiosk", "--kiosk-printing-x", "kiosk-printing", "---kiosk-printing" })
        EXPECT_FALSE(HasSwitch({ other }, kKioskPrintingSwitch)) << other;
}

TEST(SwitchPolicy, DropsEverythingElseInEveryFormAndNamesIt)
{
    // A dropped switch takes its separate value with it, and both are named as one entry:
    // "--ssl-key-log-file", "/tmp/keys", "--lang=de" reports "--ssl-key-log-file /tmp/keys" and
    // keeps "--lang=de". Left behind, the value would go on as a stray word.
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> dropped; // as named on stderr
        // An accepted platform comes out with one dash, even if typed with two. In a list such as
        // "xcb;vnc" one refused name drops the whole option.
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        // What exposes the session: TLS secrets, logs with addresses, network logs with cookies.
        { { "--ssl-key-log-file=/tmp/keys" }, { "--ssl-key-log-file=/tmp/keys" }, {} },
        { { "--SSL-Key-Log-File=/tmp/keys" }, { "--SSL-Key-Log-File=/tmp/keys" }, {} },
        { { "--ssl-key-log-file", "/tmp/keys", "--lang=de" }, { "--ssl-key-log-file /tmp/keys" }, { "--lang=de" } },
        { { "--enable-logging=stderr", "--v=1", "--vmodule=*=2" }, { "--enable-logging=stderr", "--v=1", "--vmodule=*=2" }, {} },
        { { "--enable-logging", "stderr" }, { "--enable-logging stderr" }, {} },
        { { "--log-net-log=/tmp/n.json", "--net-log-capture-mode=Everything" },
          { "--log-net-log=/tmp/n.json", "--net-log-capture-mode=Everything" }, {} },
        // Remote debugging, certificates, origins, the profile, the process model, as before.
        { { "--remote-debugging-port=9222", "-remote-debugging-port=9222", "--Remote-Debugging-Pipe" },
          { "--remote-debugging-port=9222", "-remote-debugging-port=9222", "--Remote-Debugging-Pipe" }, {} },
        { { "--ignore-certificate-errors", "--disable-web-security", "--user-data-dir=/tmp/x", "--single-process" },
          { "--ignore-certificate-errors", "--disable-web-security", "--user-data-dir=/tmp/x", "--single-process" }, {} },
        { { "--user-data-dir", "/tmp/x" }, { "--user-data-dir /tmp/x" }, {} },
        // GPU and logging only off.
        { { "--enable-gpu", "--ignore-gpu-blocklist", "--log-level=0" }, { "--enable-gpu", "--ignore-gpu-blocklist", "--log-level=0" }, {} },
        // What only resembles a kept one.
        { { "--lang-x=de", "--proxy-server-x=1", "--disable-gpux" }, { "--lang-x=de", "--proxy-server-x=1", "--disable-gpux" }, {} },
        // Chromium's end of switches would hide the client's own behind it.
        { { "--" }, { "--" }, {} },
        // Qt's platform: X11 and Wayland only, in every form.
        { { "-platform", "vnc:port=5917" }, { "-platform vnc:port=5917" }, {} },
        { { "--platform", "vnc" }, { "--platform vnc" }, {} },
        { { "-platform=vnc" }, { "-platform=vnc" }, {} },
        { { "-Platform", "linuxfb" }, { "-Platform linuxfb" }, {} },
        { { "-platform", "eglfs" }, { "-platform eglfs" }, {} },
        { { "-platform", "xcb;vnc" }, { "-platform xcb;vnc" }, {} },
        { { "-platform", "xcb" }, {}, { "-platform", "xcb" } },
        { { "--platform", "wayland" }, {}, { "-platform", "wayland" } },
        { { "-platform", "wayland;xcb", "-display", ":3" }, {}, { "-platform", "wayland;xcb", "-display", ":3" } },
        // Qt's options that load code or listen.
        { { "-plugin", "tuiotouch" }, { "-plugin tuiotouch" }, {} },
        { { "-platformpluginpath", "/tmp/p" }, { "-platformpluginpath /tmp/p" }, {} },
        { { "-qmljsdebugger=port:1234" }, { "-qmljsdebugger=port:1234" }, {} },
        // The marker is the client's to place; plain words stay.
        { { "--webEngineArgs", "--lang=de", "page" }, {}, { "--lang=de", "page" } },
        { { "--WEBENGINEARGS", "-", "" }, {}, { "-", "" } },
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        const FilteredArguments filtered = FilterEngineArguments(c.arguments, true);
        // The two lists need not add up to the input: the "--webEngineArgs" marker is in neither,
        // being removed without a report, and a switch joined with its value counts once.
        EXPECT_EQ(filtered.dropped, c.dropped);
        EXPECT_EQ(filtered.kept, c.kept);
    }
}

TEST(SwitchPolicy, TheSandboxSwitchPassesOnlyWhereTheSandboxCannotRun)
{
    EXPECT_EQ(FilterEngineArguments({ "--no-sandbox" }, false).kept, std::vector<std::string> { "--no-sandbox" });
    EXPECT_EQ(FilterEngineArguments({ "--no-sandbox" }, true).dropped, std::vector<std::string> { "--no-sandbox" });
    // The neighbours of "--no-sandbox" get no such exception and are dropped in both states.
    for (bool sandbox : { false, true })
        EXPECT_EQ(FilterEngineArguments({ "--disable-setuid-sandbox", "--no-zygote-sandbox" }, sandbox).kept.size(), 0u);
}

TEST(SwitchPolicy, NamesWhatWasDroppedInOneLine)
{
    const std::string message = DroppedSwitchesMessage({ "--remote-debugging-port=1", "-platform vnc" },
                                                       { "QTWEBENGINE_REMOTE_DEBUGGING=9222" });
    for (const char* named : { "--remote-debugging-port=1", "-platform vnc", "QTWEBENGINE_REMOTE_DEBUGGING=9222" })
        EXPECT_NE(message.find(named), std::string::npos) << named;
    // The message is searched rather than compared, so its wording may change, but it must stay on
    // one line. With nothing dropped it is empty, which lets a caller tell that there is nothing
    // to print.
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(DroppedSwitchesMessage({}, {}), "");
}

TEST(SwitchPolicy, DropsVariablesThatUndoTheRules)
{
    struct Case {
        const char* name;
        const char* value;
        // The answer can depend on the sandbox: QTWEBENGINE_DISABLE_SANDBOX stays where the
        // sandbox cannot run, as "--no-sandbox" does on the command line.
        bool droppedWhereSandboxed;
        bool droppedWithoutSandbox;
    };
    // A platform value is judged name by name, whatever options follow a colon: "xcb:nograb" stays
    // while "vnc:port=5917" goes. "wayland;vnc" goes because of its second name, and an empty
    // value goes too.
    const Case cases[] = {
        { "QTWEBENGINE_REMOTE_DEBUGGING", "9222", true, true },
        { "QTWEBENGINE_DISABLE_SANDBOX", "1", true, false },
        { "SSLKEYLOGFILE", "/tmp/keys", true, true },
        { "QT_QPA_PLATFORM", "vnc:port=5917", true, true },
        { "QT_QPA_PLATFORM", "linuxfb", true, true },
        { "QT_QPA_PLATFORM", "minimal", true, true },
        { "QT_QPA_PLATFORM", "offscreen", false, false },
        { "QT_QPA_PLATFORM", "", true, true },
        { "QT_QPA_PLATFORM", "wayland;vnc", true, true },
        { "QT_QPA_PLATFORM", "xcb", false, false },
        { "QT_QPA_PLATFORM", "wayland", false, false },
        { "QT_QPA_PLATFORM", "wayland;xcb", false, false },
        { "QT_QPA_PLATFORM", "xcb:nograb", false, false },
        { "QTWEBENGINE_RESOURCES_PATH", "/x", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        EXPECT_EQ(IsDroppedVariable(c.name, c.value, true), c.droppedWhereSandboxed);
        EXPECT_EQ(IsDroppedVariable(c.name, c.value, false), c.droppedWithoutSandbox);
    }
}

TEST(SandboxPolicy, OnForAnOrdinaryUserWithNamespacesOtherwiseOffWithTheReason)
{
    // The facts are, in order, whether the user is root, whether user namespaces work, and the
    // error text if they do not. An empty reason goes with a sandbox that is on.
    const SandboxDecision ordinary = DecideSandbox({ false, true, "" });
    EXPECT_TRUE(ordinary.sandbox);
    EXPECT_EQ(ordinary.reason, "");

    // Being root is enough to turn the sandbox off, although namespaces work here.
    const SandboxDecision root = DecideSandbox({ true, true, "" });
    EXPECT_FALSE(root.sandbox);
    EXPECT_NE(root.reason.find("root"), std::string::npos) << root.reason;

    // The system's error text must appear in the reason word for word, next to the plain
    // explanation.
    const SandboxDecision closed = DecideSandbox({ false, false, "unshare: Operation not permitted" });
    EXPECT_FALSE(closed.sandbox);
    EXPECT_NE(closed.reason.find("user namespaces"), std::string::npos) << closed.reason;
    EXPECT_NE(closed.reason.find("unshare: Operation not permitted"), std::string::npos) << closed.reason;
}

} // namespace
