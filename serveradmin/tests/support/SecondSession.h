#pragma once
// Another session with the test's site beside the process's own: the same server description, a
// connection of its own. Kept apart from the suites so that the server tests' helpers and the
// client tests' helpers never meet in one file.

#include <QString>
#include <QStringList>
#include <memory>

class SessionClient;
class TQzSocketConnection;

class TSecondSession {
public:
    // Logs in on the process's session's server; raises when the server refuses.
    TSecondSession(const QString& user, const QString& password);
    ~TSecondSession();

    // LockObject with lsLock or lsUnlock: the server's answer.
    bool Lock(const QString& name);
    bool Unlock(const QString& name);
    // A method of the session with string arguments: its answer as text ("" for none).
    QString Call(const QString& method, const QStringList& args = {});

private:
    bool LockObject(const QString& name, int state);

    std::unique_ptr<TQzSocketConnection> m_line;
    std::unique_ptr<SessionClient> m_client;
};
