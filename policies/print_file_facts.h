// The path a printed document is offered under as a file (policies/print_file_name.h), from the
// user's folders as they are now.
#pragma once

#include <QString>

// Any thread.
QString PrintFilePath(const QString& title, const QString& url);
