// Watches the free space under the profile, at start and every few minutes. When it falls low, a
// box that does not block says so once, naming the folder and the space left, before the engine
// starts losing what it cannot write.
#pragma once

#include "policies/disk_space.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QTimer;
class QWidget;

inline constexpr int kDiskSpaceCheckMs = 5 * 60 * 1000;

// Main thread only.
class DiskSpaceWarning : public QObject {
    Q_OBJECT
public:
    // The first check comes once the event loop runs; owner is the window the box belongs to.
    explicit DiskSpaceWarning(QWidget* owner);

    void Check();

    QTimer* CheckTimer;
    // The free bytes under a folder; tests replace it. Default: the file system's own figure.
    std::function<std::optional<uint64_t>(const std::string& folder)> FreeBytes;

private:
    QWidget* m_owner;
    LowDiskSpaceWatch m_watch;
};
