/*
 * Answers questions about the service from two sources: the unit file, read directly, and the
 * manager's command, run as a child process. Installed needs only the file, while Running and
 * Start go through Systemctl, whose exit code decides. Start trusts the manager's success only
 * once Running confirms it, polling until the time-out. No answer is cached, so each call sees the
 * state of that moment.
 */
#include "ServerService.h"

#include "SrvMonitorLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

constexpr int CommandTimeoutMs = 60000;
constexpr int PollPeriodMs = 250;
const QString EnvironmentKey = QStringLiteral("Environment=");
const QString InstallRootVariable = QStringLiteral("VORNA_INSTALL_ROOT=");

QString UnitName() {
    return ServerServiceName + QStringLiteral(".service");
}

// Splits a line of quoted words as the manager reads them ("a b" "c\"d" e).
QStringList UnitWords(const QString& text) {
    QStringList words;
    QString word;
    bool quoted = false;
    // Kept apart from `word` being empty, so that a quoted empty string "" still counts as a word.
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash makes the next character literal inside and outside quotes, so c\"d gives
        // c"d. One at the very end has nothing to escape and is kept as it is.
        if (c == u'\\' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words << word;
    return words;
}

QString CanonicalFolder(const QString& path) {
    // canonicalFilePath gives an empty string for a path that does not exist; cleaning the text
    // alone then still makes "/srv/site/./" equal to "/srv/site".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

QStringList UnitEnvironment(const QString& unitText) {
    QStringList values;
    for (const QString& raw : unitText.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.startsWith(EnvironmentKey)) continue;
        // One line may hold several assignments. The "%%" is undone after the unquoting, so
        // "A=100%%" gives A=100%; each word is a copy because replace changes it in place.
        for (QString word : UnitWords(line.mid(EnvironmentKey.size())))
            values << word.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return values;
}

TSystemdServerService::TSystemdServerService(const QString& installRoot, int startTimeoutMs)
    : TSystemdServerService(TServiceManager::FromEnvironment(), installRoot, startTimeoutMs) {}

TSystemdServerService::TSystemdServerService(const TServiceManager& manager, const QString& installRoot,
                                             int startTimeoutMs)
    : m_manager(manager), m_installRoot(installRoot), m_startTimeoutMs(startTimeoutMs) {}

bool TSystemdServerService::Installed() {
    QFile unit(m_manager.UnitFile(ServerServiceName));
    if (!unit.open(QIODevice::ReadOnly)) {
        qCInfo(lcSrvMonitor) << "No service unit" << unit.fileName() << unit.errorString();
        return false;
    }
    // Both sides are made canonical, so a trailing slash, a "." or a symbolic link does not make
    // the same folder look like another site.
    const QString root = CanonicalFolder(m_installRoot);
    for (const QString& variable : UnitEnvironment(QString::fromUtf8(unit.readAll())))
        if (variable.startsWith(InstallRootVariable) &&
            CanonicalFolder(variable.mid(InstallRootVariable.size())) == root)
            return true;
    qCInfo(lcSrvMonitor) << "The service unit" << unit.fileName() << "serves another site than" << root;
    return false;
}

bool TSystemdServerService::Running() {
    // Any other code counts as not running, including the -1 of a command that could not be run.
    return Systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), UnitName()}) == 0;
}

bool TSystemdServerService::Start() {
    QString output;
    const int code = Systemctl({QStringLiteral("start"), UnitName()}, &output);
    if (code != 0) {
        qCWarning(lcSrvMonitor) << "The service did not start:" << code << output;
        return false;
    }
    const QDeadlineTimer deadline(m_startTimeoutMs);
    // The state is looked at before the deadline, so a service that is active at once costs no
    // sleep, and even a time-out of 0 gets one look.
    while (!Running()) {
        if (deadline.hasExpired()) {
            qCWarning(lcSrvMonitor) << "The service is not active" << m_startTimeoutMs
                                    << "ms after its start";
            return false;
        }
        QThread::msleep(PollPeriodMs);
    }
    return true;
}

int TSystemdServerService::Systemctl(const QStringList& arguments, QString* output) const {
    QProcess process;
    // Puts the command's error text into the same output that Start logs.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_manager.Systemctl, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(CommandTimeoutMs)) {
        qCWarning(lcSrvMonitor) << m_manager.Systemctl << arguments << process.errorString();
        // Still running here means the wait ran out. The second wait lets the killed child end
        // before `process` is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // After a crash the exit code means nothing, so it is replaced by -1 and cannot pass for a 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
