#pragma once
// The edit mark of a catalog file: a hidden lock file beside it, held by the application server
// while a console edits the catalog under the server's lock, and by an installation while it
// writes the catalog file. Whoever writes the catalog without the server (the Installer) does
// not replace a catalog whose mark another process holds. A mark left by a process that ended is
// stale and taken over.

#include <QLockFile>
#include <QString>

class TCatalogEditMark {
public:
    // The mark of the catalog file `catalogPath` (its name counts whatever its case).
    explicit TCatalogEditMark(const QString& catalogPath);
    TCatalogEditMark(const TCatalogEditMark&) = delete;
    TCatalogEditMark& operator=(const TCatalogEditMark&) = delete;

    // False when the mark is not held here: another process holds it (Refused) or it cannot be
    // made (its folder missing or not writable).
    bool TryHold();
    bool Refused() const { return m_file.error() == QLockFile::LockFailedError; }
    bool Held() const { return m_file.isLocked(); }
    // Whether another process holds the mark of `catalogPath` now (the mark is not kept).
    static bool HeldElsewhere(const QString& catalogPath);
    static QString MarkPath(const QString& catalogPath);

private:
    QLockFile m_file;
};
