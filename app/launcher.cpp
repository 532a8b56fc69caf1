// The client's executable. It links the C library alone: every engine subprocess is this
// executable started with --type=, and on the engine's start-up path it becomes the engine's
// helper at once, without loading the client's libraries. The main process loads the client's
// code from lib/ beside the executable and runs it.
#include "engine/helper_handoff.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {
// Beside the executable, as installed and in the build folder.
constexpr char kClientLibrary[] = "lib/libquelmarsaas_client.so";
constexpr char kClientEntry[] = "QuelmarsaasClientMain";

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
    if (isSubprocess(argc, argv))
        becomeHelper(argv);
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
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, kClientEntry));
    if (!entry) {
        fprintf(stderr, "quelmarsaas: %s has no %s\n", path, kClientEntry);
        return 127;
    }
    return entry(argc, argv);
}
