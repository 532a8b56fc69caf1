/*
 * Sorts the command line into words that go on and words that are dropped, and judges environment
 * variables. FilterEngineArguments reduces each dashed word to its bare name and looks among Qt's
 * options first, then among the allowed engine switches; a name in neither table is dropped. A
 * platform named by option or by variable goes through IsAllowedPlatform. The tables are constants
 * and nothing is kept between calls.
 */
#include "policies/switch_policy.h"

#include "site/ascii.h"

#include <algorithm>

namespace {

// Qt strips one dash of "--name" and then reads "-name"; Chromium reads one or two.
std::string_view WithoutDashes(std::string_view argument)
{
    // Two dashes go at most: "---lang" becomes "-lang" and matches no table.
    if (argument.substr(0, 2) == "--")
        argument.remove_prefix(2);
    else if (argument.substr(0, 1) == "-")
        argument.remove_prefix(1);
    return argument;
}

const QtOption* FindQtOption(std::string_view name)
{
    for (const QtOption& option : kQtOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// A word that starts with a dash counts as the next switch and is judged by itself.
bool IsWordForAValue(const std::vector<std::string>& arguments, std::size_t index)
{
    return index < arguments.size() && !arguments[index].empty() && arguments[index].front() != '-';
}

} // namespace

std::string SwitchName(std::string_view argument)
{
    if (argument.substr(0, 1) != "-")
        return std::string();
    argument = WithoutDashes(argument);
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos)
        argument = argument.substr(0, equals);
    // Only the name is left by now; the tables are in lower case, so "--Lang=zh" finds "lang".
    return AsciiLower(argument);
}

// The name is compared as given: it must be lower case and without dashes.
bool HasSwitch(const std::vector<std::string>& arguments, std::string_view name)
{
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) { return SwitchName(argument) == name; });
}

bool IsAllowedSwitch(std::string_view argument, bool sandboxPossible)
{
    const std::string name = SwitchName(argument);
    for (const AllowedSwitch& allowed : kAllowedSwitches) {
        if (allowed.name == name)
            return !(allowed.onlyWithoutSandbox && sandboxPossible);
    }
    return false;
}

bool IsAllowedPlatform(std::string_view value)
{
    // A platform option whose value is missing comes here empty and is refused.
    if (value.empty())
        return false;
    // Qt tries the entries of "a;b" in turn; each may carry options after ':'.
    while (true) {
        // "wayland;vnc:a=1" passes wayland, then fails on vnc: one unknown entry refuses the list,
        // and so does the empty one after a closing ';'.
        const std::size_t semicolon = value.find(';');
        const std::string_view entry = value.substr(0, semicolon);
        const std::string_view name = entry.substr(0, entry.find(':'));
        bool known = false;
        for (std::string_view platform : kAllowedPlatforms)
            known = known || name == platform;
        if (!known)
            return false;
        if (semicolon == std::string_view::npos)
            return true;
        value.remove_prefix(semicolon + 1);
    }
}

bool IsDroppedVariable(std::string_view name, std::string_view value, bool sandboxPossible)
{
    for (const VariableRule& rule : kVariableRules) {
        if (rule.name != name)
            continue;
        // Each use needs a case that returns: without one the loop would run on and the variable
        // would stay.
        switch (rule.use) {
        case VariableUse::Dropped:
            return true;
        case VariableUse::DroppedWhereSandboxed:
            return sandboxPossible;
        case VariableUse::PlatformLimited:
            return !IsAllowedPlatform(value);
        }
    }
    // A variable without a rule stays, the opposite of an unlisted switch.
    return false;
}

FilteredArguments FilterEngineArguments(const std::vector<std::string>& arguments, bool sandboxPossible)
{
    FilteredArguments filtered;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty() || argument.front() != '-' || argument == "-") {
            filtered.kept.push_back(argument); // a plain word: nobody reads it
            continue;
        }
        const std::string name = SwitchName(argument);
        // Tested before the tables, so it lands in neither list.
        if (name == "webengineargs")
            continue; // the client's own marker goes in front of the switches it passes on
        const std::size_t equals = argument.find('=');
        const QtOption* option = FindQtOption(name);
        if (option) {
            std::string value;
            std::string named = argument;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (option->takesValue && i + 1 < arguments.size()) {
                // Moving i on keeps the value word from being judged as an argument of its own.
                value = arguments[++i];
                named += " " + value;
            }
            const bool keep = option->use == QtOptionUse::Kept
                || (option->use == QtOptionUse::PlatformLimited && IsAllowedPlatform(value));
            if (!keep) {
                filtered.dropped.push_back(named);
            } else {
                // named differs from argument only when a word was taken: "--platform xcb" gives
                // "-platform" and "xcb", "--platform=xcb" the single "-platform=xcb".
                filtered.kept.push_back("-" + std::string(WithoutDashes(argument)));
                if (named != argument)
                    filtered.kept.push_back(value);
            }
            continue;
        }
        if (IsAllowedSwitch(argument, sandboxPossible)) {
            filtered.kept.push_back(argument);
            continue;
        }
        // "--name value" is not a form Chromium reads, but the value word is the switch's all the same.
        std::string named = argument;
        // "--foo 1" is dropped as one entry; after "--foo=1" the next word is judged by itself.
        if (equals == std::string::npos && IsWordForAValue(arguments, i + 1))
            named += " " + arguments[++i];
        filtered.dropped.push_back(named);
    }
    return filtered;
}

std::string DroppedSwitchesMessage(const std::vector<std::string>& switches, const std::vector<std::string>& variables)
{
    if (switches.empty() && variables.empty())
        return std::string();
    std::string message = "Only the engine settings a user needs are passed on; these are not used:";
    for (const std::string& value : switches)
        message += " " + value;
    for (const std::string& name : variables)
        message += " " + name + " (environment)";
    return message;
}
