/*
 * Defines the layer's log category and cuts paths to file names for error texts.
 */
#include "OfficeLog.h"

#include <QFileInfo>

Q_LOGGING_CATEGORY(lcOffice, "vorna.office")

QString ErrorFileName(const QString& path, const QString& what) {
    qCWarning(lcOffice) << what << path;
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}
