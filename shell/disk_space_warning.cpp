/*
 * Asks for the free bytes under the engine's profile folder on each tick and hands the figure to
 * the watch, whose answer alone decides whether a box is shown.
 */
#include "shell/disk_space_warning.h"

#include "engine/message_box.h"
#include "engine/tcefapplication.h"
#include "policies/disk_space_facts.h"
#include "shell/ansi_text.h"

#include <QTimer>
#include <QWidget>

DiskSpaceWarning::DiskSpaceWarning(QWidget* owner)
    : QObject(owner)
    , CheckTimer(new QTimer(this))
    , FreeBytes(FreeDiskBytes)
    , m_owner(owner)
{
    CheckTimer->setInterval(kDiskSpaceCheckMs);
    connect(CheckTimer, &QTimer::timeout, this, [this] { Check(); });
    CheckTimer->start();
    // Without this shot the first check would wait out a whole interval of 300000 ms.
    QTimer::singleShot(0, this, [this] { Check(); });
}

void DiskSpaceWarning::Check()
{
    if (!GlobalCEFApp || !FreeBytes)
        return;
    const std::string profile = Narrow(GlobalCEFApp->Settings().user_data_path);
    if (profile.empty())
        return;
    const std::optional<uint64_t> free = FreeBytes(profile);
    // An empty reading goes to the watch too; *free is read only after its yes.
    if (!m_watch.warnNow(free))
        return;
    MessageBoxRequest box = OneButtonBox(QStringLiteral("磁盘空间不足"), Widen(LowDiskSpaceMessage(profile, *free)),
        MessageBoxRequest::Icon::Warning, QStringLiteral("确定"));
    // The client's own matter: above its window, not above every application.
    box.topMost = false;
    ShowMessageBoxNonModal(box, m_owner);
}
