/*
 * Runs a table of environments through SessionBusAddressWithoutAutolaunch and compares the
 * returned address: empty when a bus is already named, else a socket path under the runtime
 * folder, or one under /nonexistent when that folder is empty or relative.
 */
#include "policies/session_bus.h"

#include <gtest/gtest.h>

namespace {
struct BusCase {
    const char* name;
    const char* named; // DBUS_SESSION_BUS_ADDRESS as the client found it
    const char* runtime; // XDG_RUNTIME_DIR
    const char* expected; // what the client sets; empty: nothing
};

// Escapes are lower-case hex and leave '/' alone: "/tmp/run dir;x=1,y" turns its space, ';', '='
// and ',' into %20, %3b, %3d and %2c.
constexpr BusCase kBusCases[] = {
    { "the session's own bus is kept", "unix:path=/run/user/1000/bus", "/run/user/1000", "" },
    { "an abstract bus is kept", "unix:abstract=/tmp/dbus-XyZ,guid=0f", "", "" },
    { "no bus named: the user session's socket", "", "/run/user/1000", "unix:path=/run/user/1000/bus" },
    { "a trailing slash is not doubled", "", "/run/user/1000/", "unix:path=/run/user/1000/bus" },
    { "odd bytes are escaped", "", "/tmp/run dir;x=1,y", "unix:path=/tmp/run%20dir%3bx%3d1%2cy/bus" },
    { "no runtime folder: no bus", "", "", "unix:path=/nonexistent/session-bus" },
    { "a relative runtime folder: no bus", "", "run", "unix:path=/nonexistent/session-bus" },
    { "the root as runtime folder", "", "/", "unix:path=/bus" },
};
} // namespace

TEST(SessionBusAddress, NeverLeavesTheLibraryToAutolaunchABus)
{
    for (const BusCase& c : kBusCases)
        EXPECT_EQ(SessionBusAddressWithoutAutolaunch(c.named, c.runtime), c.expected) << c.name;
}
