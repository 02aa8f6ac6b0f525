/*
 * Keeps one demo site in a directory of its own and runs the real server on it. Programs started
 * here get an environment that leads their settings and data into that directory. The usual order
 * is InstallDemo, then StartOnFreePort, which writes the ports into the settings files and calls
 * Start, then Stop. Start, Stop and Output share m_out and m_err, into which the server's pipes
 * are drained, and m_ended keeps the result of a run that has ended.
 */
#include "support/ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int StartTimeoutMs = 120000;

// A test process that aborts never runs the destructor that stops its server, so the server is
// told by the kernel instead: it dies with the test (or at once, if the test is already gone).
void DieWithTheTest(QProcess& server) {
    // Runs in the child between fork and exec, with the test's pid captured beforehand in the
    // parent. The death signal is tied to the thread that started the child, so that thread has to
    // live as long as the server is wanted.
    server.setChildProcessModifier([test = ::getpid()] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) ::_exit(127);
    });
}

} // namespace

// The default for m_runtime is computed from m_dir, so m_dir has to be constructed first.
TServerProcess::TServerProcess(const QString& runtime)
    : m_runtime(runtime.isEmpty() ? m_dir.filePath(QStringLiteral("run")) : runtime) {
    QDir().mkpath(Root());
    QDir().mkpath(m_runtime);
}

TServerProcess::~TServerProcess() {
    if (Running()) {
        // No orderly stop here: a kill, then a wait of up to 30 seconds, so that the process is
        // gone before the members are destroyed.
        m_server->kill();
        m_server->waitForFinished(30000);
    }
}

QProcessEnvironment TServerProcess::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORNA_INSTALL_ROOT"), Root());
    env.insert(QStringLiteral("VORNA_MACHINE_HIVE"), m_dir.filePath(QStringLiteral("machine.hive")));
    env.insert(QStringLiteral("VORNA_USER_HIVE"), m_dir.filePath(QStringLiteral("user.hive")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    // Passwords set in the caller's shell are taken out; InstallDemo adds its own for the
    // installer. m_variables comes last and so overrides what is set above.
    env.remove(QStringLiteral("VORNA_ADMIN_PASSWORD"));
    env.remove(QStringLiteral("VORNA_DEMO_PASSWORD"));
    env.insert(m_variables);
    return env;
}

void TServerProcess::Write(const QString& relative, const QByteArray& text) const {
    QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
    QFile file(Path(relative));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + relative.toStdString());
}

QByteArray TServerProcess::Read(const QString& relative) const {
    QFile file(Path(relative));
    // A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TServerProcess::InstallDemo(const QString& adminPassword, const QString& userPassword) {
    QProcess installer;
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("VORNA_ADMIN_PASSWORD"), adminPassword);
    env.insert(QStringLiteral("VORNA_DEMO_PASSWORD"), userPassword);
    // Quick hashes: a sanitized build takes many seconds over each hash of the full strength.
    env.insert(QStringLiteral("VORNA_DEMO_HASH_ROUNDS"), QStringLiteral("1000"));
    installer.setProcessEnvironment(env);
    installer.start(QStringLiteral(VORNA_DEMOSITE_EXE), {Root()});
    if (!installer.waitForFinished(StartTimeoutMs) || installer.exitStatus() != QProcess::NormalExit ||
        installer.exitCode() != 0)
        throw std::runtime_error("DemoSite failed: " + installer.readAllStandardError().toStdString());
}

void TServerProcess::SetPort(quint16 port, quint16 httpPort) {
    const QString number = QString::number(port);
    QString ini = QString::fromUtf8(Read(QStringLiteral("Bin/ServerHost.ini")));
    // Anchored at line starts, so HttpPorts= is not touched by the Ports= rule. Going from port
    // 211 to 41000, Ports=211 becomes Ports=41000 and the section [211] becomes [41000], so the
    // section keeps matching the port.
    ini.replace(QRegularExpression(QStringLiteral("^Ports=.*$"), QRegularExpression::MultilineOption),
                QStringLiteral("Ports=") + number);
    // The old line is removed first, since AddSettings inserts without looking for an existing
    // one; a second call would otherwise leave two.
    ini.replace(QRegularExpression(QStringLiteral("^HttpPorts=.*\\n?"), QRegularExpression::MultilineOption),
                QString());
    ini.replace(QRegularExpression(QStringLiteral("^\\[\\d+\\]$"), QRegularExpression::MultilineOption),
                u'[' + number + u']');
    m_httpPort = httpPort;
    // Has to be on disk before AddSettings, which starts from the file and not from `ini`.
    Write(QStringLiteral("Bin/ServerHost.ini"), ini.toUtf8());
    if (httpPort != 0) AddSettings(QStringLiteral("Socket Server"), QStringLiteral("HttpPorts=%1").arg(httpPort));
    if (QFile::exists(Path(QStringLiteral("Bin/appserver.ini")))) {
        QString servers = QString::fromUtf8(Read(QStringLiteral("Bin/appserver.ini")));
        servers.replace(QRegularExpression(QStringLiteral("^Port=.*$"), QRegularExpression::MultilineOption),
                        QStringLiteral("Port=") + number);
        servers.replace(QRegularExpression(QStringLiteral("^(URL=https?://[^:/]+):\\d+"),
                                           QRegularExpression::MultilineOption),
                        QStringLiteral("\\1:%1").arg(httpPort));
        Write(QStringLiteral("Bin/appserver.ini"), servers.toUtf8());
    }
}

void TServerProcess::AddSettings(const QString& section, const QString& lines) {
    QString ini = QString::fromUtf8(Read(QStringLiteral("Bin/ServerHost.ini")));
    const QString head = u'[' + section + u']';
    qsizetype at = ini.indexOf(head);
    if (at < 0) {
        if (!ini.isEmpty() && !ini.endsWith(u'\n')) ini += u'\n';
        ini += head + u'\n' + lines + u'\n';
    } else {
        // New lines go directly under the header, above the old ones: Y=2 added to [A] with X=1
        // gives [A], Y=2, X=1.
        at = ini.indexOf(u'\n', at);
        at = at < 0 ? ini.size() : at + 1;
        ini.insert(at, lines + u'\n');
    }
    Write(QStringLiteral("Bin/ServerHost.ini"), ini.toUtf8());
}

TServerProcess::TRun TServerProcess::RunToEnd(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(program, arguments);
    TRun run;
    // After a time-out or a crash exitCode keeps the default of TRun.
    if (process.waitForFinished(StartTimeoutMs) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TServerProcess::TRun TServerProcess::RunServerToEnd(const QStringList& arguments) const {
    return RunToEnd(QStringLiteral(VORNA_SERVERHOST_EXE), arguments);
}

bool TServerProcess::Start() {
    m_out.clear();
    m_err.clear();
    m_ended = {};
    m_server = std::make_unique<QProcess>();
    DieWithTheTest(*m_server);
    m_server->setProcessEnvironment(Environment());
    m_server->start(QStringLiteral(VORNA_SERVERHOST_EXE), {});
    if (!m_server->waitForStarted(StartTimeoutMs)) return false;
    for (;;) {
        // The pipes are drained before the state is tested, so the last words of a server that
        // failed are in m_err. The text gathers there across reads, so a start message that
        // arrives in two pieces is still found.
        m_out += m_server->readAllStandardOutput();
        m_err += m_server->readAllStandardError();
        if (m_err.contains("Сервер приложений VORNA запущен")) return true;
        if (m_server->state() == QProcess::NotRunning) break;
        m_server->waitForReadyRead(1000);
    }
    m_ended.exitCode = m_server->exitStatus() == QProcess::NormalExit ? m_server->exitCode() : -1;
    m_ended.out = QString::fromUtf8(m_out);
    m_ended.err = QString::fromUtf8(m_err);
    return false;
}

quint16 TServerProcess::StartOnFreePort(bool http) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A reservation is kept between calls, so a later start gets the same port again unless it
        // was given up below.
        if (!m_reservedPort) m_reservedPort = TTestPort::Reserve();
        if (http && !m_reservedHttpPort) m_reservedHttpPort = TTestPort::Reserve();
        SetPort(m_reservedPort.Number(), http ? m_reservedHttpPort.Number() : 0);
        if (Start()) return m_reservedPort.Number();
        // Another port can help only against a taken one; other failures end the loop and are
        // thrown with the server's own text.
        if (!m_ended.err.contains(QStringLiteral("Error opening port"))) break;
        // Only a program that keeps no reservations can hold a reserved port: others, then.
        m_reservedPort = {};
        m_reservedHttpPort = {};
    }
    throw std::runtime_error("the server did not start: " + m_ended.err.toStdString());
}

int TServerProcess::Stop(int signal) {
    if (!m_server) return -1;
    ::kill(pid_t(m_server->processId()), signal);
    const bool ended = m_server->waitForFinished(StartTimeoutMs);
    m_out += m_server->readAllStandardOutput();
    m_err += m_server->readAllStandardError();
    m_ended.out = QString::fromUtf8(m_out);
    m_ended.err = QString::fromUtf8(m_err);
    // An exit code counts when the server left by itself; death by the signal or a time-out gives
    // -1.
    m_ended.exitCode = ended && m_server->exitStatus() == QProcess::NormalExit ? m_server->exitCode() : -1;
    return m_ended.exitCode;
}

bool TServerProcess::Running() const {
    return m_server && m_server->state() != QProcess::NotRunning;
}

qint64 TServerProcess::Pid() const {
    return Running() ? m_server->processId() : 0;
}

QString TServerProcess::Output() {
    if (m_server) {
        // Without an event loop the pipes are read only when asked: take in what they hold now.
        if (Running()) m_server->waitForReadyRead(0);
        m_out += m_server->readAllStandardOutput();
        m_err += m_server->readAllStandardError();
    }
    return QString::fromUtf8(m_out + m_err);
}
