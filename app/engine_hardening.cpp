#include "app/engine_hardening.h"

#include "engine/process_environment.h"
#include "engine/tcefapplication.h"
#include "policies/switch_policy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

namespace {
// Qt WebEngine reads these switches in place of the command line's; the runtime unsets it before
// the engine starts (engine/qt/qt_runtime.cpp), and what it held is reported like the rest.
constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The executable's probe, started before the client's library was loaded; spent by the first
// gathering of the facts.
std::optional<NamespaceProbe> g_launcherProbe;
} // namespace

void AdoptNamespaceProbe(const NamespaceProbe& probe)
{
    g_launcherProbe = probe;
}

SandboxFacts GatherSandboxFacts()
{
    NamespaceProbe probe = g_launcherProbe ? *g_launcherProbe : StartNamespaceProbe();
    g_launcherProbe.reset();
    const NamespaceProbeAnswer answer = FinishNamespaceProbe(probe);
    SandboxFacts facts;
    facts.runningAsRoot = answer.runningAsRoot;
    facts.userNamespaces = answer.userNamespaces;
    if (answer.failedStep)
        facts.namespaceProblem = std::string(answer.failedStep) + ": " + std::strerror(answer.error);
    else if (!answer.runningAsRoot && !answer.userNamespaces)
        facts.namespaceProblem = answer.error ? std::strerror(answer.error) : "the test process failed";
    return facts;
}

const SandboxDecision& PageSandboxDecision()
{
    static const SandboxDecision decision = DecideSandbox(GatherSandboxFacts());
    return decision;
}

HardenedCommandLine::HardenedCommandLine(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    if (!TCefApplication::IsSubprocessCommandLine(argc, argv) && !arguments.empty()) {
        const SandboxDecision& sandbox = PageSandboxDecision();
        // The program's name is no switch, whatever it looks like.
        const std::string program = arguments.front();
        FilteredArguments filtered = FilterEngineArguments({ arguments.begin() + 1, arguments.end() }, sandbox.sandbox);
        arguments = { program };
        arguments.insert(arguments.end(), filtered.kept.begin(), filtered.kept.end());

        std::vector<std::string> variables;
        for (const VariableRule& rule : kVariableRules) {
            const std::string name(rule.name);
            const char* value = std::getenv(name.c_str());
            if (value && IsDroppedVariable(name, value, sandbox.sandbox)) {
                variables.push_back(name + "=" + value);
                UnsetProcessVariable(name.c_str());
            }
        }
        // The variable itself is never used (the runtime unsets it): the switches in it that the
        // client passes on join the command line's, the others are named.
        if (const char* flags = std::getenv(kChromiumFlagsVariable)) {
            std::istringstream words(flags);
            for (std::string word; words >> word;) {
                if (IsAllowedSwitch(word, sandbox.sandbox))
                    arguments.push_back(word);
                else
                    filtered.dropped.push_back(word + " (" + kChromiumFlagsVariable + ")");
            }
        }
        const std::string dropped = DroppedSwitchesMessage(filtered.dropped, variables);
        if (!dropped.empty())
            std::fprintf(stderr, "quelmarsaas: %s\n", dropped.c_str());
        if (!sandbox.sandbox)
            std::fprintf(stderr, "quelmarsaas: %s\n", sandbox.reason.c_str());
    }
    m_strings = std::move(arguments);
    for (std::string& argument : m_strings)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
}
