// Gathering the facts the data-folder decision needs, and the decision kept for the whole run:
// the folders are chosen once at start, so a later change (the executable replaced by an upgrade
// while the client runs) cannot move them.
#pragma once

#include "policies/data_folders.h"

#include <optional>
#include <string>

// exeFolder ends in '/'. Asking for the user's download folder starts `xdg-user-dir`; an engine
// subprocess, which never downloads, skips it.
DataFolderFacts GatherDataFolderFacts(const std::string& exeFolder, bool askDownloadFolder);

// The folders in force for this run. Main thread writes once at start; read from any thread after.
void KeepDataFolders(const DataFolders& folders);
void ForgetDataFolders();
std::optional<DataFolders> KeptDataFolders();
