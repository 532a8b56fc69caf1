// What a page's script may do with the clipboard: the service's own pages write it (their "copy"
// buttons), no page reads it, and every other page keeps the engine's default.
#pragma once

#include "policies/media_permission.h"

// Whether the page at this origin may write the clipboard from script (navigator.clipboard and
// execCommand('copy')): http and https pages of the sixteen service hosts.
bool PageMayWriteClipboard(const PermissionOrigin& origin);
