#pragma once
// A servers file of the test's own (the client settings point at it for the test) and a
// stand-in of the server's session object registered under the real class name and GUID.

#include <rpc/ClassRegistry.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The end of a test's session with a server: disconnected when connected (a failure to disconnect
// fails the test), no login service, the transports closed.
void EndTestSession();

class TServersFile {
public:
    TServersFile();
    ~TServersFile();

    QString Path() const;
    // Replaces the file with these lines.
    void Write(const QStringList& lines) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// "quarvoserver2.QzQuarvoServer2" in `registry`: Echo(Value), Add(A, B), Logout and the
// read-only property LastError ("") (the last two at the session object's published numbers),
// and the provider calls, whose GetProviderNames answers "pvdOne", "pvdTwo".
void RegisterSessionStandIn(TRpcClassRegistry& registry);
