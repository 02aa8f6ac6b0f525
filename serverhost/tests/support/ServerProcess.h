#pragma once
// The real ServerHost program on a site of a test's own: the site's folder, registry hives and
// runtime folder (so the single-instance lock is the test's), started and stopped as the
// service manager does, and the demo site installed into that folder by the real DemoSite.

#include <testing/TestPorts.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TServerProcess {
public:
    // A site in a fresh folder; `runtime` is the runtime folder (that of another server to share
    // its lock), empty for one of its own.
    explicit TServerProcess(const QString& runtime = QString());
    ~TServerProcess(); // kills a server still running

    QString Root() const { return m_dir.filePath(QStringLiteral("site")); }
    QString Path(const QString& relative) const { return Root() + u'/' + relative; }
    const QString& Runtime() const noexcept { return m_runtime; }
    // The environment of every program run on the site, with what SetVariable added.
    QProcessEnvironment Environment() const;
    void SetVariable(const QString& name, const QString& value) { m_variables.insert(name, value); }

    // Writes a file of the site (folders made as needed).
    void Write(const QString& relative, const QByteArray& text) const;
    QByteArray Read(const QString& relative) const;
    // The demo site, with these passwords for its administrator and its user.
    void InstallDemo(const QString& adminPassword, const QString& userPassword);
    // Makes the site's ports `port` alone (ServerHost.ini and the demo's server descriptions), and
    // its HTTP port `httpPort` (0: none).
    void SetPort(quint16 port, quint16 httpPort = 0);
    // Adds `lines` to the end of a section of ServerHost.ini ("MAIN", "Socket Server").
    void AddSettings(const QString& section, const QString& lines);

    struct TRun {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs a program to its end in the site's environment.
    TRun RunToEnd(const QString& program, const QStringList& arguments) const;
    TRun RunServerToEnd(const QStringList& arguments) const;

    // Starts the server and waits for its line that it runs (true) or for its end (false, with
    // Ended() holding what it said).
    bool Start();
    // Starts the server on ports of the site's own (testing/TestPorts.h): reserved at the first
    // call and kept until the site goes, so that a Stop() and Start() meet the same port free
    // again. The port; with `http`, an HTTP port is opened too (HttpPort()).
    quint16 StartOnFreePort(bool http = false);
    quint16 HttpPort() const noexcept { return m_httpPort; }
    // Sends `signal` and waits for the end; the exit code (-1 for a crash or no end).
    int Stop(int signal = 15);
    bool Running() const;
    // The running server's process ID (0 when none runs), to read its /proc files.
    qint64 Pid() const;
    const TRun& Ended() const noexcept { return m_ended; }
    // What the running server wrote to its standard output and error so far.
    QString Output();

private:
    QTemporaryDir m_dir;
    QString m_runtime;
    QProcessEnvironment m_variables;
    std::unique_ptr<QProcess> m_server;
    QByteArray m_out;
    QByteArray m_err;
    TRun m_ended;
    quint16 m_httpPort = 0;
    TTestPort m_reservedPort;
    TTestPort m_reservedHttpPort;
};
