#include "policies/opener.h"

#include "policies/start_environment.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

std::vector<std::string> OpenerEnvironment(const std::vector<std::string>& startEnvironment)
{
    std::vector<std::string> environment;
    for (const std::string& entry : startEnvironment) {
        const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        bool token = false;
        for (std::string_view variable : kLaunchTokenVariables)
            token = token || name == variable;
        if (!token)
            environment.push_back(entry);
    }
    return environment;
}

bool OpenWithAssociatedProgram(const std::string& path)
{
    // The program chosen for the file is the user's, not the client's: it starts with the
    // environment the client was started with, none of what the client set for its engine.
    std::vector<std::string> environment = OpenerEnvironment(StartEnvironment());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "xdg-open";
    std::string file = path;
    char* argv[] = { program.data(), file.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // Every descriptor from 3 up closed in the child, whether or not it was marked close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Its own session, so the terminal's hang-up and the client's process group are not its; the
    // signals the client ignores (a write to a closed pipe) as a fresh program has them.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    // Reaped when it ends; a program that outlives the client is left to the system.
    std::thread([child] {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}
