// Engine switches and variables that would undo the client's own rules: a debugging port another
// local user could reach, certificate errors waved through, pages let out of their origins, the
// profile moved, the page sandbox turned off where the machine can give it. The client drops them
// wherever they come from (its command line, after --webEngineArgs, the environment).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One switch, by its name without dashes or value. Chromium takes "--name", "--name=value" and
// "-name" alike; the names are compared without regard to case.
struct DroppedSwitchRule {
    std::string_view name;
    bool prefix; // every switch whose name starts with `name`
    bool onlyWhereSandboxed; // dropped only where the page sandbox is possible
};

// One environment variable that Qt WebEngine reads when its context starts.
struct DroppedVariableRule {
    std::string_view name;
    bool onlyWhereSandboxed;
};

inline constexpr DroppedSwitchRule kDroppedSwitches[] = {
    { "remote-debugging-", true, false }, // -port, -pipe, -address, -socket-name...: DevTools for anyone local
    { "ignore-certificate-errors", false, false }, // every certificate error is refused
    { "ignore-certificate-errors-spki-list", false, false }, // trusts keys named on the command line
    { "ignore-urlfetcher-cert-requests", false, false }, // client certificates answered blindly
    { "disable-web-security", false, false }, // pages read other origins
    { "allow-running-insecure-content", false, false }, // http scripts in https pages
    { "unsafely-treat-insecure-origin-as-secure", false, false }, // http pages get secure powers
    { "user-data-dir", false, false }, // the profile is the client's choice (one client per profile)
    { "disk-cache-dir", false, false }, // so is the cache
    { "single-process", false, false }, // pages in the client's own process, no sandbox
    { "no-sandbox", false, true }, // the page sandbox
    { "disable-setuid-sandbox", false, true }, // the page sandbox
    { "disable-namespace-sandbox", false, true }, // the page sandbox's namespaces
    { "disable-seccomp-filter-sandbox", false, true }, // the page sandbox's system call filter
    { "no-zygote-sandbox", false, true }, // helpers outside the sandbox
};

inline constexpr DroppedVariableRule kDroppedVariables[] = {
    { "QTWEBENGINE_REMOTE_DEBUGGING", false }, // Qt's DevTools port ("port" or "address:port")
    { "QTWEBENGINE_DISABLE_SANDBOX", true }, // Qt's switch for the page sandbox
};

// The switch's name as Chromium reads it from an argument ("--Remote-Debugging-Port=1" gives
// "remote-debugging-port"); empty for an argument that is no switch.
std::string SwitchName(std::string_view argument);

// True when the argument is a switch that the client drops.
bool IsDroppedSwitch(std::string_view argument, bool sandboxPossible);

// True when the environment variable of this name is one the client drops.
bool IsDroppedVariable(std::string_view name, bool sandboxPossible);

struct FilteredArguments {
    std::vector<std::string> kept; // in their order
    std::vector<std::string> dropped; // in their order
};

// The arguments without the dropped switches. A switch takes its value only after '=', so nothing
// but the switch itself goes.
FilteredArguments FilterEngineArguments(const std::vector<std::string>& arguments, bool sandboxPossible);

// The line for the user naming what was dropped (switches, then variables by name); empty when
// nothing was.
std::string DroppedSwitchesMessage(const std::vector<std::string>& switches, const std::vector<std::string>& variables);
