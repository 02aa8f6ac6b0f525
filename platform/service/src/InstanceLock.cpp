/*
 * Holds a name for one process by keeping an flock on an open file. The descriptor is the whole
 * state: it is stored once the lock is obtained, so Held, Acquire and Release need no other flag,
 * and the destructor releases through the same path.
 */
#include "service/InstanceLock.h"

#include "service/ServiceError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::TInstanceLock(const QString& name, const QString& folder)
    : m_fileName(QDir(folder).filePath(name + QStringLiteral(".lock"))) {}

TInstanceLock::~TInstanceLock() {
    Release();
}

QString TInstanceLock::RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative or missing folder is passed over and the next choice is tried.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) return runtime;
    if (::geteuid() == 0 && QDir(QStringLiteral("/run")).exists()) return QStringLiteral("/run");
    return QDir::tempPath();
}

TInstanceLockState TInstanceLock::Acquire() {
    if (Held()) return TInstanceLockState::Acquired;
    // No link is followed: in a shared folder the name could lead anywhere.
    const int fd =
        ::open(QFile::encodeName(m_fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Copied at once, since later calls may change errno; below, close comes before its use.
        const int error = errno;
        if (error == EACCES || error == EPERM) return TInstanceLockState::HeldElsewhere;
        throw EServiceError(QStringLiteral("Не удается открыть файл блокировки \"%1\": %2")
                                .arg(m_fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
    // LOCK_NB makes a taken lock fail immediately with EWOULDBLOCK instead of waiting for its
    // holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return TInstanceLockState::HeldElsewhere;
        throw EServiceError(QStringLiteral("Не удается заблокировать файл \"%1\": %2")
                                .arg(m_fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
    m_fd = fd;
    return TInstanceLockState::Acquired;
}

void TInstanceLock::Release() {
    if (m_fd < 0) return;
    ::close(m_fd); // closing releases the lock
    m_fd = -1;
}
