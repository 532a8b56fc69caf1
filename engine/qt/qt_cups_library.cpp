/*
 * Loads libcups at run time and hands out a table of its functions. The first call of
 * CupsLibrary() runs load(), which opens the library and has bind() fill the table name by name;
 * the outcome, good or bad, stays in one static record that later calls read. A failure is
 * therefore final for the process: nothing is tried again.
 */
#include "engine/qt/qt_cups_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {
// The library's name for the interface the client is built against (libcups2-dev).
constexpr const char* kCupsLibrary = "libcups.so.2";

struct Loaded {
    CupsFunctions functions;
    bool ok = false;
    QString problem;
};

// Function is deduced from the table's field, so the cast takes the type that the CUPS header
// declares for that call.
template <typename Function>
bool bind(void* library, const char* name, Function& function, QString& problem)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && problem.isEmpty())
        problem = QStringLiteral("The print service's library %1 has no %2.").arg(QLatin1String(kCupsLibrary), QLatin1String(name));
    return function != nullptr;
}

Loaded load()
{
    Loaded loaded;
    void* library = dlopen(kCupsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.problem = QStringLiteral("The print service's library cannot be loaded: %1").arg(QString::fromLocal8Bit(dlerror()));
        return loaded;
    }
    CupsFunctions& f = loaded.functions;
    QString& problem = loaded.problem;
    // Every name is looked up, so the first one missing is the one reported.
    bool ok = bind(library, "cupsGetNamedDest", f.getNamedDest, problem);
    // bind() stands left of && so that it still runs after an earlier miss and one success cannot
    // hide that miss.
    ok = bind(library, "cupsFreeDests", f.freeDests, problem) && ok;
    ok = bind(library, "cupsAddOption", f.addOption, problem) && ok;
    ok = bind(library, "cupsFreeOptions", f.freeOptions, problem) && ok;
    ok = bind(library, "cupsCreateJob", f.createJob, problem) && ok;
    ok = bind(library, "cupsStartDocument", f.startDocument, problem) && ok;
    ok = bind(library, "cupsWriteRequestData", f.writeRequestData, problem) && ok;
    ok = bind(library, "cupsFinishDocument", f.finishDocument, problem) && ok;
    ok = bind(library, "cupsCancelJob2", f.cancelJob2, problem) && ok;
    ok = bind(library, "cupsLastErrorString", f.lastErrorString, problem) && ok;
    loaded.ok = ok;
    return loaded;
}
} // namespace

const CupsFunctions* CupsLibrary(QString* problem)
{
    static std::once_flag once;
    static Loaded loaded;
    // Threads that arrive during the load wait here; afterwards the record is only read, so it
    // needs no further lock.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok && problem)
        *problem = loaded.problem;
    return loaded.ok ? &loaded.functions : nullptr;
}
