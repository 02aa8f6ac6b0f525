/*
 * Turns a failed write into a log entry and an exception with a readable reason.
 */
#include "ReportFileErrors.h"

#include "ReportLog.h"

#include "reports/ReportErrors.h"

#include <QFileInfo>

namespace {

// Checks go from the folder to the file and the first obstacle found is reported; the last text
// covers failures these checks cannot explain.
QString Reason(const QFileInfo& file) {
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) return QStringLiteral("папка не найдена");
    if (!folder.isWritable()) return QStringLiteral("нет прав на запись в папку");
    if (file.exists() && !file.isWritable()) return QStringLiteral("файл защищен от записи");
    return QStringLiteral("запись не удалась");
}

} // namespace

void frThrowFileError(const QString& failure, const QString& fileName, const QString& systemText) {
    const QFileInfo file(fileName);
    qCWarning(lcReports).noquote() << failure << file.absoluteFilePath() << ":" << systemText;
    throw EReportError(QStringLiteral("%1 «%2»: %3").arg(failure, file.fileName(), Reason(file)));
}
