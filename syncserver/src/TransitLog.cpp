/*
 * Gathers the lines of a run and writes them out as one file at the end. Add stamps, keeps and
 * prints a line; Save joins what was kept, one line each, in UTF-8.
 */
#include "TransitLog.h"

#include <corelib/ConsoleSettings.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <variant/SaveFileCommit.h>

QString TransitNow() {
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

void TTransitLog::Add(const QString& line) {
    const QString stamped =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + u' ' + line;
    m_lines << stamped;
    std::fputs((stamped + u'\n').toUtf8().constData(), stdout);
    // Without the flush, lines sent to a pipe or a file would sit in the buffer and be lost if the
    // process were killed.
    std::fflush(stdout);
}

QString TTransitLog::DefaultFileName() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppDataDir)) + SyncLogFileName;
}

QString TTransitLog::Save(const QString& fileName) const {
    const QString path = fileName.isEmpty() ? DefaultFileName() : fileName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile leaves the older log in place until the new content is committed.
    QSaveFile file(path);
    QByteArray bytes;
    for (const QString& line : m_lines)
        bytes += line.toUtf8() + '\n';
    if (!SaveWholeFile(file, bytes)) return file.errorString();
    return QString();
}
