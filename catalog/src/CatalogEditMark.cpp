#include "catalog/CatalogEditMark.h"

#include <QFileInfo>

QString TCatalogEditMark::MarkPath(const QString& catalogPath) {
    const QFileInfo info(catalogPath);
    return info.path() + QStringLiteral("/.") + info.fileName().toUpper() + QStringLiteral(".edit-lock");
}

TCatalogEditMark::TCatalogEditMark(const QString& catalogPath) : m_file(MarkPath(catalogPath)) {
    // Only a holder that ended leaves the mark stale, however long the editing lasts.
    m_file.setStaleLockTime(0);
}

bool TCatalogEditMark::TryHold() {
    return m_file.isLocked() || m_file.tryLock(0);
}

bool TCatalogEditMark::HeldElsewhere(const QString& catalogPath) {
    TCatalogEditMark mark(catalogPath);
    return !mark.TryHold() && mark.Refused();
}
