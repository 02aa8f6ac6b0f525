/*
 * Ties an object to a file that must exist when named and reports its modification time.
 * SetFileName and GetVerFileDateTime both go through StatOrRaise, which turns a failed stat into
 * ESystemError; GetVersionValue answers an empty string for every key.
 */
#include "corelib/VersionInfo.h"

#include "corelib/SysErrors.h"
#include "corelib/SysStrs.h"

#include <variant/SysUtils.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

struct stat StatOrRaise(const QString& fileName) {
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) {
        const int error = errno;
        throw ESystemError(QString(SSystemErrorFmt).arg(error).arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    return st;
}

}  // namespace

TVersionInfo::TVersionInfo(const QString& fileName) { SetFileName(fileName); }

void TVersionInfo::SetFileName(const QString& fileName) {
    // An empty name is not short-cut here: stat fails on it and the error reaches the caller.
    if (fileName == m_fileName && !fileName.isEmpty()) return;
    StatOrRaise(fileName);
    m_fileName = fileName;
}

QString TVersionInfo::GetVersionValue(const QString&) const { return {}; }

double TVersionInfo::GetVerFileDateTime() const {
    const struct stat st = StatOrRaise(m_fileName);
    const qint64 msecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(msecs));
}
