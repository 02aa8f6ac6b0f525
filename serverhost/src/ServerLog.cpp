#include "ServerLog.h"

#include <variant/SysUtils.h>

#include <QDateTime>
#include <cstdio>
#include <mutex>

namespace {

std::mutex LogLock; // guards LogHandler and the order of lines
std::function<void(const QString&)> LogHandler;

} // namespace

void WriteServerLog(const QString& text) {
    const QString line = DateTimeToStr(Now()) + QStringLiteral(": ") + text;
    std::lock_guard guard(LogLock);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    if (LogHandler) LogHandler(line);
}

void SetServerLogHandler(std::function<void(const QString&)> handler) {
    std::lock_guard guard(LogLock);
    LogHandler = std::move(handler);
}
