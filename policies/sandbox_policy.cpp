/*
 * Turns the gathered facts into a decision that starts as off, with root tested first so that its
 * reason wins when both conditions fail.
 */
#include "policies/sandbox_policy.h"

SandboxDecision DecideSandbox(const SandboxFacts& facts)
{
    SandboxDecision decision;
    if (facts.runningAsRoot) {
        // Chromium refuses to start its sandbox as root.
        decision.reason = "The page sandbox is off: the client runs as root.";
        return decision;
    }
    if (!facts.userNamespaces) {
        decision.reason = "The page sandbox is off: this system does not let the user make user namespaces";
        // A problem "x" ends the sentence with " (x).", none with a plain full stop.
        decision.reason += facts.namespaceProblem.empty() ? std::string(".") : " (" + facts.namespaceProblem + ").";
        return decision;
    }
    decision.sandbox = true;
    return decision;
}
