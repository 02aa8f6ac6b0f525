/*
 * Sends each log line to the log file, the standard error stream and a handler, under one mutex
 * that also guards changing the file or the handler. Caught errors and the libraries' Qt messages
 * are first made into text and then take the same path through WriteServerLog.
 */
#include "ServerLog.h"

#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <mutex>

namespace {

std::mutex LogLock; // guards LogHandler, LogFile and the order of lines
std::function<void(const QString&)> LogHandler;
std::unique_ptr<QFile> LogFile;

QtMessageHandler HandlerBeforeRouting = nullptr;

void RouteLibraryMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    constexpr char LibraryCategories[] = "vorna.";
    // sizeof counts the closing zero, so 6 characters are compared: "vorna.corelib" matches,
    // "vornax" does not.
    if (context.category && std::strncmp(context.category, LibraryCategories, sizeof LibraryCategories - 1) == 0) {
        WriteServerLog(QStringLiteral("%1 [поток %2]: %3")
                           .arg(QLatin1String(context.category))
                           .arg(qint64(::gettid()))
                           .arg(message));
        return;
    }
    if (HandlerBeforeRouting)
        HandlerBeforeRouting(type, context, message);
    else
        std::fputs(qUtf8Printable(qFormatLogMessage(type, context, message) + u'\n'), stderr);
}

} // namespace

void RouteLibraryLogsToServerLog() {
    const QtMessageHandler before = qInstallMessageHandler(RouteLibraryMessage);
    // A second call gets this same function back; keeping it as the earlier handler would make
    // other messages call it without end.
    if (before != RouteLibraryMessage) HandlerBeforeRouting = before;
}

void WriteServerLog(const QString& text) {
    const QString line = DateTimeToStr(Now()) + QStringLiteral(": ") + text;
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::lock_guard guard(LogLock);
    // The file first: whoever sees a line on the terminal (a manager, a test) finds it in the file.
    if (LogFile) {
        LogFile->write(utf8);
        LogFile->flush();
    }
    std::fputs(utf8.constData(), stderr);
    // Runs with LogLock held, and the mutex is not recursive: a handler must not write to the log
    // or replace itself from inside this call.
    if (LogHandler) LogHandler(line);
}

void WriteServerError(const QString& context, const std::exception& error) {
    WriteServerLog(context + ExceptionText(error));
}

void SetServerLogHandler(std::function<void(const QString&)> handler) {
    std::lock_guard guard(LogLock);
    LogHandler = std::move(handler);
}

bool SetServerLogFile(const QString& fileName) {
    std::lock_guard guard(LogLock);
    LogFile.reset();
    if (fileName.isEmpty()) return true;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) return false;
        // Only a folder made just now is narrowed to its owner; one that existed keeps its rights.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    LogFile = std::move(file);
    return true;
}
