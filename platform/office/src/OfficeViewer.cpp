/*
 * Shows a file with the viewer given to SetOfficeFileViewer, or with the desktop's program when
 * none is set.
 */
#include "office/OfficeViewer.h"

#include "OfficeLog.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace {

std::mutex viewerLock; // guards viewer
TOfficeFileViewer viewer;

} // namespace

bool ShowOfficeFile(const QString& fileName) {
    // The viewer is copied and called outside the lock, so it may itself set another.
    TOfficeFileViewer show;
    {
        std::lock_guard guard(viewerLock);
        show = viewer;
    }
    const bool shown = show ? show(fileName) : QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    if (!shown) qCWarning(lcOffice, "no program showed %s", qUtf8Printable(fileName));
    return shown;
}

void SetOfficeFileViewer(TOfficeFileViewer newViewer) {
    std::lock_guard guard(viewerLock);
    viewer = std::move(newViewer);
}
