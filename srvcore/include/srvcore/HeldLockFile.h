#pragma once
// THeldLockFile: a lock between the programs of a site (the server and the administration
// manager) over a file of theirs, "<file>.lock" beside it. The lock is an advisory lock (flock)
// on that file, held while the file is open: the kernel lets go of it however its holder ends,
// so a lock file that no process holds is free whatever it holds or how new it is (a program
// killed at any moment leaves nothing that keeps the others waiting). The holder removes the
// file when it lets go; a program that meets a removed file while it waited opens the new one.

#include <QString>

class THeldLockFile {
public:
    enum class TError { None, Held, NoAccess };

    explicit THeldLockFile(QString fileName);
    ~THeldLockFile(); // unlocks
    THeldLockFile(const THeldLockFile&) = delete;
    THeldLockFile& operator=(const THeldLockFile&) = delete;

    // Takes the lock, waiting up to `timeoutMs` while another holds it (0: not at all). False
    // with Error() Held when it stayed held, NoAccess when the file may not be opened or locked.
    bool TryLock(int timeoutMs);
    void Unlock();
    bool IsLocked() const noexcept { return m_fd >= 0; }
    TError Error() const noexcept { return m_error; }
    // The system's reason of a NoAccess, for the log.
    const QString& ErrorText() const noexcept { return m_errorText; }
    const QString& FileName() const noexcept { return m_fileName; }

private:
    // One try: Held when another holds it.
    TError TryOnce();

    QString m_fileName;
    int m_fd = -1;
    TError m_error = TError::None;
    QString m_errorText;
};
