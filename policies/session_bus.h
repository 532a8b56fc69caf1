// Where the client's D-Bus connections go when the session names no bus. Left alone, the D-Bus
// library would autolaunch a bus of its own (dbus-launch, where dbus-x11 is installed): a daemon
// that outlives the client, files written into the user's home, and seconds on the start path.
// Qt and the engine work without a bus, so the client only ever uses the session's own.
#pragma once

#include <string>

// The address the client should set before anything of it connects: empty when the environment
// already names a bus (kept as it is); else the bus a systemd user session keeps in the runtime
// folder (the one the D-Bus library would use itself when it is there, and a connection that
// fails at once when it is not), or an address that names no bus where there is no runtime folder.
std::string SessionBusAddressWithoutAutolaunch(const std::string& namedAddress, const std::string& runtimeFolder);

// A path as a D-Bus address value: bytes outside the address's plain set as %XX.
std::string EscapedBusAddressValue(const std::string& value);
