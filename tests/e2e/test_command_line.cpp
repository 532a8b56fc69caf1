// The command line a terminal or a script uses: information options and a start without a
// display are answered by the executable alone, before any library of the client or Qt loads.
#include "client.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {
struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string display;
    int exitCode;
    std::string output; // the start of what is printed
    bool oneLine;
};
} // namespace

TEST(CommandLine, InformationAndAMissingDisplayAreAnsweredBeforeAnythingLoads)
{
    const CommandCase cases[] = {
        { "--version", { "--version" }, ":0", 0, "quelmarsaas " QUELMARSAAS_VERSION "\n", true },
        { "-v", { "-v" }, ":0", 0, "quelmarsaas " QUELMARSAAS_VERSION "\n", true },
        { "--help", { "--help" }, "", 0, "Usage: quelmarsaas", false },
        { "-h among engine switches", { "--lang=de", "-h" }, "", 0, "Usage: quelmarsaas", false },
        { "no display", {}, "", 1, "quelmarsaas: no display to show the window on", true },
        { "a display nobody serves", {}, ":4242", 1, "quelmarsaas: cannot connect to the display :4242", true },
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The executable alone: had it loaded the client's library, it would end with 127.
        e2e::TempDir folder;
        std::filesystem::copy_file(QUELMARSAAS_CLIENT_PATH, folder / "quelmarsaas");
        e2e::ClientProcess process;
        e2e::ClientProcess::Options options;
        options.executable = folder / "quelmarsaas";
        options.arguments = c.arguments;
        options.display = c.display;
        options.home = folder.makeDir("home");
        options.logFile = folder / "output.log";
        ASSERT_TRUE(process.start(options));
        EXPECT_EQ(process.waitForExit(std::chrono::seconds(30)), c.exitCode);
        const std::string output = e2e::ReadFile(options.logFile);
        EXPECT_EQ(output.rfind(c.output, 0), 0u) << output;
        if (c.oneLine) {
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        }
    }
}
