// The client's executable. It links the C library alone: every engine subprocess is this
// executable started with --type=, and on the engine's start-up path it becomes the engine's
// helper at once, without loading the client's libraries. The main process loads the client's
// code from lib/ beside the executable and runs it.
#include "app/namespace_probe.h"
#include "engine/helper_handoff.h"
#include "engine/startup_marks.h"

#include <dlfcn.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>

namespace {
// Beside the executable, as installed and in the build folder.
constexpr char kClientLibrary[] = "lib/libquelmarsaas_client.so";
// int QuelmarsaasClientRun(int argc, char** argv, NamespaceProbe* probe): probe is the one this
// executable started, null in an engine subprocess.
constexpr char kClientEntry[] = "QuelmarsaasClientRun";

bool isSubprocess(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--type=", 7) == 0)
            return true;
    }
    return false;
}

// Returns only when the main process named no helper, or the one named cannot be started; the
// client's code then finds the helper itself.
void becomeHelper(char** argv)
{
    const char* helper = getenv(kEngineHelperVariable);
    if (!helper || helper[0] != '/')
        return;
    char* own = argv[0];
    argv[0] = const_cast<char*>(helper);
    execv(helper, argv);
    argv[0] = own;
}

constexpr char kHelpText[] = "Usage: quelmarsaas [--ENGINE-SWITCH[=VALUE]...]\n"
                            "Opens the Quelmarsaas business system in its own window.\n"
                            "\n"
                            "  -h, --help      show this help and exit\n"
                            "  -v, --version   show the version and exit\n"
                            "\n"
                            "Other switches that start with -- are passed on to the browser engine.\n"
                            "The trade code is read from config.ini beside the executable; see quelmarsaas(1).\n";

// --help and --version (and their short forms): the text and exit code 0; nothing otherwise.
std::optional<int> answerInformationOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(kHelpText, stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        if (strcmp(argv[i], "--version") == 0 || strcmp(argv[i], "-v") == 0) {
            printf("quelmarsaas %s\n", QUELMARSAAS_VERSION);
            return fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}

// Whether a local stream socket answers at the path; an abstract name starts with '@'.
bool socketAnswers(const char* path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const size_t length = strlen(path);
    if (length == 0 || length >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, path, length);
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + length + (path[0] == '@' ? 0 : 1));
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
    close(fd);
    return answers;
}

// An X display named ":N", ":N.S" or "unix:N" is this machine's socket; one on another host (a
// forwarded display) is left for the window system's own connection to judge.
bool xDisplayReachable(const char* display)
{
    const char* colon = strrchr(display, ':');
    if (!colon)
        return false;
    const size_t hostLength = size_t(colon - display);
    if (hostLength > 0 && !(hostLength == 4 && strncmp(display, "unix", 4) == 0))
        return true;
    const char* number = colon + 1;
    const size_t digits = strspn(number, "0123456789");
    if (digits == 0 || digits > 9 || (number[digits] != '\0' && number[digits] != '.'))
        return false;
    char path[64];
    snprintf(path, sizeof(path), "@/tmp/.X11-unix/X%.*s", int(digits), number);
    return socketAnswers(path) || socketAnswers(path + 1);
}

bool waylandDisplayReachable(const char* display)
{
    if (display[0] == '/')
        return socketAnswers(display);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    char path[PATH_MAX];
    return runtime && runtime[0] == '/' && snprintf(path, sizeof(path), "%s/%s", runtime, display) < int(sizeof(path))
        && socketAnswers(path);
}

// Whether the window system Qt will use can be reached. Qt ends a start without one with an
// abort and a page of text; this says it in one line. A platform that needs no display (chosen
// with QT_QPA_PLATFORM, as offscreen) is not asked about.
bool displayReachable(char* problem, size_t size)
{
    const char* platform = getenv("QT_QPA_PLATFORM");
    bool wantsX = true;
    bool wantsWayland = true;
    if (platform && platform[0]) {
        // A list of names tried in turn, separated by ';'.
        wantsX = wantsWayland = false;
        for (const char* name = platform; *name;) {
            const size_t length = strcspn(name, ";");
            if (length == 3 && strncmp(name, "xcb", 3) == 0)
                wantsX = true;
            else if (length >= 7 && strncmp(name, "wayland", 7) == 0)
                wantsWayland = true;
            else if (length > 0)
                return true;
            name += length + (name[length] == ';');
        }
    }
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const bool waylandSocket = getenv("WAYLAND_SOCKET") != nullptr;
    const bool xNamed = wantsX && x && x[0];
    const bool waylandNamed = wantsWayland && ((wayland && wayland[0]) || waylandSocket);
    if (!xNamed && !waylandNamed) {
        snprintf(problem, size, "no display to show the window on (%s)",
                 wantsX && wantsWayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                     : wantsX           ? "DISPLAY is not set"
                                        : "WAYLAND_DISPLAY is not set");
        return false;
    }
    if (xNamed && xDisplayReachable(x))
        return true;
    if (waylandNamed && (waylandSocket || waylandDisplayReachable(wayland)))
        return true;
    snprintf(problem, size, "cannot connect to the display %s", xNamed ? x : wayland);
    return false;
}

// The client library's full path; false when the executable's own path is unknown.
bool clientLibraryPath(char* path, size_t size)
{
    const ssize_t length = readlink("/proc/self/exe", path, size - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    if (!slash || size_t(slash - path) + 1 + sizeof(kClientLibrary) > size)
        return false;
    memcpy(slash + 1, kClientLibrary, sizeof(kClientLibrary));
    return true;
}
} // namespace

// Main thread only.
int main(int argc, char** argv)
{
    NamespaceProbe probe;
    NamespaceProbe* startedProbe = nullptr;
    if (isSubprocess(argc, argv))
        becomeHelper(argv);
    else {
        StartupMark("exec");
        // Answered before any library is loaded: a terminal, a script or a packaging check gets
        // its answer without a display and without starting Qt.
        if (const std::optional<int> answered = answerInformationOption(argc, argv))
            return *answered;
        char problem[512];
        if (!displayReachable(problem, sizeof(problem))) {
            fprintf(stderr, "quelmarsaas: %s\n", problem);
            return 1;
        }
        // The sandbox check's child starts while this process is small, and tries the namespaces
        // while the client's libraries load; the client reads its answer.
        probe = StartNamespaceProbe();
        startedProbe = &probe;
    }
    char path[PATH_MAX];
    if (!clientLibraryPath(path, sizeof(path))) {
        fprintf(stderr, "quelmarsaas: cannot find the program's own folder\n");
        return 127;
    }
    // Lazy binding is asked for as the dynamic linker does for a program's own libraries; the
    // client's libraries are linked with -z now (hardening), which binds them at load all the same.
    void* library = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "quelmarsaas: %s\n", dlerror());
        return 127;
    }
    StartupMark("client library loaded");
    using Entry = int (*)(int, char**, NamespaceProbe*);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, kClientEntry));
    if (!entry) {
        fprintf(stderr, "quelmarsaas: %s has no %s\n", path, kClientEntry);
        return 127;
    }
    return entry(argc, argv, startedProbe);
}
