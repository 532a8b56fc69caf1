#include "policies/switch_policy.h"

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Matches(const DroppedSwitchRule& rule, std::string_view name)
{
    if (rule.prefix ? name.size() < rule.name.size() : name.size() != rule.name.size())
        return false;
    return name.substr(0, rule.name.size()) == rule.name;
}

} // namespace

std::string SwitchName(std::string_view argument)
{
    // Chromium's switch prefixes on this platform, longest first.
    if (argument.substr(0, 2) == "--")
        argument.remove_prefix(2);
    else if (argument.substr(0, 1) == "-")
        argument.remove_prefix(1);
    else
        return std::string();
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos)
        argument = argument.substr(0, equals);
    std::string name;
    name.reserve(argument.size());
    for (char c : argument)
        name.push_back(AsciiLower(c));
    return name;
}

bool IsDroppedSwitch(std::string_view argument, bool sandboxPossible)
{
    const std::string name = SwitchName(argument);
    if (name.empty())
        return false;
    for (const DroppedSwitchRule& rule : kDroppedSwitches) {
        if (Matches(rule, name) && (sandboxPossible || !rule.onlyWhereSandboxed))
            return true;
    }
    return false;
}

bool IsDroppedVariable(std::string_view name, bool sandboxPossible)
{
    for (const DroppedVariableRule& rule : kDroppedVariables) {
        if (rule.name == name && (sandboxPossible || !rule.onlyWhereSandboxed))
            return true;
    }
    return false;
}

FilteredArguments FilterEngineArguments(const std::vector<std::string>& arguments, bool sandboxPossible)
{
    FilteredArguments filtered;
    for (const std::string& argument : arguments)
        (IsDroppedSwitch(argument, sandboxPossible) ? filtered.dropped : filtered.kept).push_back(argument);
    return filtered;
}

std::string DroppedSwitchesMessage(const std::vector<std::string>& switches, const std::vector<std::string>& variables)
{
    if (switches.empty() && variables.empty())
        return std::string();
    std::string message = "These engine settings would undo the client's rules and are not used:";
    for (const std::string& value : switches)
        message += " " + value;
    for (const std::string& name : variables)
        message += " " + name + " (environment)";
    return message;
}
