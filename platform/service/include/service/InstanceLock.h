#pragma once
// One holder per name among the processes of a machine, in place of a named mutex: the file
// "<runtime folder>/<name>.lock", locked with flock. The lock goes with its holder however the
// process ends; the file stays as the lock's name.
//
// The runtime folder is $XDG_RUNTIME_DIR, else /run for the system's administrator, else /tmp.

#include <QString>

enum class TInstanceLockState { Acquired, HeldElsewhere };

class TInstanceLock {
public:
    explicit TInstanceLock(const QString& name, const QString& folder = RuntimeFolder());
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock. HeldElsewhere when another process holds it, and when the file may not be
    // opened because another user's process made it. Raises EServiceError with the system's
    // reason for any other failure. A second call while held answers Acquired.
    TInstanceLockState Acquire();
    bool Held() const noexcept { return m_fd >= 0; }
    void Release();
    const QString& FileName() const noexcept { return m_fileName; }

    static QString RuntimeFolder();

private:
    QString m_fileName;
    int m_fd = -1;
};
