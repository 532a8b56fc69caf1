// The one box that reports failed downloads. Failures that come while it is up join its list
// instead of opening boxes of their own; it belongs to the client's window and stays above that
// window only, never above other applications. The page goes on while it is up.
#pragma once

#include "policies/download_failure.h"

#include <QMessageBox>
#include <QPointer>

#include <vector>

class QWidget;

// Main thread only.
class DownloadFailureBox {
public:
    explicit DownloadFailureBox(QWidget* owner)
        : m_owner(owner)
    {
    }

    void Add(const DownloadFailureEntry& failure);
    // The box while it is up, else null.
    QMessageBox* Box() const { return m_box; }

private:
    QWidget* m_owner;
    QPointer<QMessageBox> m_box;
    std::vector<DownloadFailureEntry> m_failures; // those the box up now lists
};
