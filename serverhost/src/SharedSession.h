#pragma once
// What the shared object needs of a client session: its identity number, its logged-in user's
// name, its last sign of life, its part of the status tree, and a way to end it from the
// server's side. The session object implements it; the shared object keeps sessions only
// through weak references, so a session that is gone is never reached.

#include <QString>
#include <memory>

class TSvrTreeInfo;
class TSvrTreeInfoNode;

class TSharedSession : public std::enable_shared_from_this<TSharedSession> {
public:
    virtual ~TSharedSession() = default;

    virtual int RDMID() const = 0;
    virtual QString SessionUserName() const = 0;
    // Tick count (GetTickCount) of the last sign of life.
    virtual quint32 LastActivity() const = 0;
    virtual void SetLastActivity(quint32 tick) = 0;
    // Tick count at which the last connection that carried the session went, for a session that
    // outlives its connections (HTTP); 0 while one carries it, and always for a socket session,
    // which ends with its connection.
    virtual quint32 ConnectionGoneSince() const { return 0; }
    // Adds the session's top node and its modules to the status tree.
    virtual void FillTreeInfo(TSvrTreeInfo& tree) = 0;
    // Logs the session out and releases what it holds (a forced disconnect); `reason` is what
    // its client is told, in words for its user.
    virtual void ForceDisconnect(const QString& reason) = 0;
};
