/*
 * Grants clipboard writing by exact lowercase scheme and service host.
 */
#include "policies/clipboard_access.h"

bool PageMayWriteClipboard(const PermissionOrigin& origin)
{
    const bool web = origin.scheme == "https" || origin.scheme == "http";
    return web && IsServiceHost(origin.host);
}
