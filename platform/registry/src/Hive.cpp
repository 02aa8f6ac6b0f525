/*
 * Keeps one in-memory tree for each hive file and moves it between memory and disk. Hive::Of finds
 * the shared object by file name, Refresh reloads the tree when the file's signature has changed,
 * and Change takes the locks, reloads, edits a copy, saves it and loads the result. The tree, the
 * signature and the open descriptor describe the same file and are replaced together at the end of
 * Load.
 */
#include "Hive.h"

#include "registry/HiveText.h"

#include <QDir>
#include <QFileInfo>
#include <variant/SaveFileCommit.h>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Holds the writers' lock of a hive while it lives.
class WriterLock {
public:
    // Waits until the lock is granted. The lock sits on a separate file because Save replaces the
    // hive file, and a lock on the replaced file would not stop writers that open the new one.
    WriterLock(const QString& lockFile, mode_t mode) {
        const QByteArray name = QFile::encodeName(lockFile);
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // Saved before close, which may change errno.
                m_error = errno;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~WriterLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    int Error() const { return m_fd >= 0 ? 0 : m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace

QString RegHiveFileName(RegRoot root) {
    switch (root) {
    case RegRoot::CurrentUser: {
        const QString file = qEnvironmentVariable("VORNA_USER_HIVE");
        if (!file.isEmpty()) return file;
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME counts as unset: "conf" gives ~/.config/VORNA/user.hive.
        if (config.isEmpty() || QDir::isRelativePath(config)) config = QDir::homePath() + u"/.config";
        return config + u"/VORNA/user.hive";
    }
    case RegRoot::LocalMachine: {
        const QString file = qEnvironmentVariable("VORNA_MACHINE_HIVE");
        if (!file.isEmpty()) return file;
        return QStringLiteral(VORNA_MACHINE_HIVE_DIR "/machine.hive");
    }
    case RegRoot::None:
        break;
    }
    return {};
}

Hive& Hive::Of(RegRoot root) {
    if (root == RegRoot::None) throw ERegistryException(QStringLiteral("Registry key is not open"));
    const QString fileName = RegHiveFileName(root);
    static std::mutex hivesLock;
    // Never freed: handles may be used from other objects' destructors at process exit.
    static auto* hives = new std::map<QString, std::unique_ptr<Hive>>;
    // Guards the map alone. The returned reference stays valid because entries are not erased.
    std::lock_guard lock(hivesLock);
    auto& hive = (*hives)[fileName];
    if (!hive) hive.reset(new Hive(fileName, root == RegRoot::LocalMachine));
    return *hive;
}

void Hive::Fail(const QString& what, int error) const {
    throw ERegistryException(what.arg(m_fileName, SystemMessage(error)));
}

void Hive::Refresh() {
    struct stat st {};
    const QByteArray name = QFile::encodeName(m_fileName);
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT) Fail(QStringLiteral("Cannot read registry hive '%1': %2"), errno);
        // A missing file needs loading just once, to replace an earlier tree with an empty one.
        if (!m_loaded || m_fd >= 0) Load();
        return;
    }
    const Signature now{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (!m_loaded || m_fd < 0 || now != m_signature) Load();
}

// Members change only after reading and parsing succeed, so a failure keeps the previous tree.
void Hive::Load() {
    const QByteArray name = QFile::encodeName(m_fileName);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) Fail(QStringLiteral("Cannot read registry hive '%1': %2"), errno);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_tree = RegTree();
        m_signature = Signature();
        m_loaded = true;
        return;
    }
    struct stat st {};
    QByteArray text;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EISDIR;
    } else if (st.st_size > MaxHiveFileSize) {
        error = EFBIG;
    } else {
        text.resize(st.st_size);
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errno;
                break;
            }
            // The file became shorter than fstat reported; the buffer is cut to what was read.
            if (n == 0) break;
            done += n;
        }
        text.truncate(done);
    }
    if (error) {
        ::close(fd);
        Fail(QStringLiteral("Cannot read registry hive '%1': %2"), error);
    }
    QString why;
    auto tree = ParseHiveText(text, &why);
    if (!tree) {
        ::close(fd);
        throw ERegistryException(QStringLiteral("Registry hive '%1' is damaged: %2").arg(m_fileName, why));
    }
    if (m_fd >= 0) ::close(m_fd);
    // While this descriptor is open, the file's inode number cannot be reused, so a replacement
    // file shows a different one in the signature.
    m_fd = fd;
    m_tree = std::move(*tree);
    // These figures were taken before reading, so a later write shows up as a difference at the
    // next Refresh.
    m_signature = Signature{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    m_loaded = true;
}

void Hive::Save(const RegTree& tree) {
    const QFileDevice::Permissions defaults =
        m_machine ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // An existing hive keeps its permissions; a new one gets 0644 for the machine and 0600 for the
    // user.
    const QFileDevice::Permissions permissions = m_fd >= 0 ? QFile::permissions(m_fileName) : defaults;
    QSaveFile file(m_fileName);
    const QByteArray text = FormatHiveText(tree);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) || file.write(text) != text.size() ||
        !CommitSaveFile(file)) {
        throw ERegistryException(
            QStringLiteral("Cannot write registry hive '%1': %2").arg(m_fileName, file.errorString()));
    }
}

void Hive::Change(const std::function<bool(RegTree&)>& change) {
    std::lock_guard lock(m_mutex);
    const QString folder = QFileInfo(m_fileName).absolutePath();
    // The folder has to exist before the lock file can be created in it.
    if (!QDir().mkpath(folder))
        throw ERegistryException(
            QStringLiteral("Cannot write registry hive '%1': the folder cannot be created").arg(m_fileName));
    WriterLock writers(m_fileName + u".lock", m_machine ? 0644 : 0600);
    if (writers.Error()) Fail(QStringLiteral("Cannot write registry hive '%1': %2"), writers.Error());
    Load();  // what other writers saved before we took the lock
    // Working on a copy keeps m_tree as loaded if the callback or Save throws; a callback
    // returning false writes nothing.
    RegTree tree = m_tree;
    if (!change(tree)) return;
    Save(tree);
    // The save put a new file in place, so the descriptor and signature must be taken from it.
    Load();
}
