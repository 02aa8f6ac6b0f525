/*
 * Leaves the named file readable and writable by its owner alone, creating it empty when it is
 * absent, and throws EWriteError on failure.
 */
#include "corelib/OwnerOnlyFile.h"

#include <variant/Exceptions.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

void RestrictToOwner(const QString& fileName) {
    bool done;
    if (QFileInfo::exists(fileName)) {
        done = QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
    } else {
        // O_EXCL refuses a file that has appeared since the check above.
        const int fd =
            ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        done = fd >= 0;
        if (done) ::close(fd);
    }
    if (!done)
        throw EWriteError(QStringLiteral("Не удалось закрыть доступ других пользователей к файлу настроек %1")
                              .arg(fileName));
}
