// The page's context menu loses the engine's leading entries (back, forward, reload, ...).
#pragma once

#include "engine/cef_interfaces.h"

inline constexpr int kContextMenuEntriesRemoved = 5;

// Removes the entry at index 0 kContextMenuEntriesRemoved times; a shorter menu ends up empty.
void RemoveLeadingMenuEntries(ICefMenuModel& model);
