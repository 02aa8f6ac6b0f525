#include "srvcore/HeldLockFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

THeldLockFile::THeldLockFile(QString fileName) : m_fileName(std::move(fileName)) {}

THeldLockFile::~THeldLockFile() {
    Unlock();
}

THeldLockFile::TError THeldLockFile::TryOnce() {
    const QByteArray name = QFile::encodeName(m_fileName);
    // Read access is enough for the lock; no link is followed out of the folder.
    const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_errorText = SystemText(errno);
        return TError::NoAccess;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        ::close(fd);
        if (error == EWOULDBLOCK) return TError::Held;
        m_errorText = SystemText(error);
        return TError::NoAccess;
    }
    // The previous holder may have removed the file between our open and our lock: the lock
    // is then on a file nobody else will open, and the name is taken again.
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || ::lstat(name.constData(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        ::close(fd);
        return TError::Held;
    }
    m_fd = fd;
    return TError::None;
}

bool THeldLockFile::TryLock(int timeoutMs) {
    if (IsLocked()) return true;
    m_error = TError::None;
    m_errorText.clear();
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    int pauseMs = 2;
    for (;;) {
        m_error = TryOnce();
        if (m_error != TError::Held) return m_error == TError::None;
        if (deadline.hasExpired()) return false;
        QThread::msleep(std::min<qint64>(pauseMs, std::max<qint64>(deadline.remainingTime(), 1)));
        pauseMs = std::min(pauseMs * 2, 50);
    }
}

void THeldLockFile::Unlock() {
    if (m_fd < 0) return;
    // Removed while still held, so that nobody takes the name's lock on a file being removed.
    ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd); // closing lets go of the lock
    m_fd = -1;
}
