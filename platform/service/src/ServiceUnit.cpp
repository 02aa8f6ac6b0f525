/*
 * Turns a service description into a systemd unit file and drives systemctl to install or remove
 * it. ServiceUnitText builds the text from checked and quoted values, InstallService saves it and
 * has the manager reload and enable it, and UninstallService goes the other way. Each step throws
 * EServiceError on failure, so the steps after it do not run.
 */
#include "service/ServiceUnit.h"

#include "service/ServiceError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <variant/SaveFileCommit.h>

namespace {

constexpr int CommandTimeoutMs = 120000;

// A unit file is read line by line, so a break inside a value would begin a new setting.
QString CheckedValue(const QString& value) {
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw EServiceError(QStringLiteral("Недопустимый перевод строки в настройке службы: %1").arg(value));
    return value;
}

// One word of a unit line: quoted, with the manager's specifiers and variables kept literal.
QString Quoted(const QString& value, bool command) {
    QString text = CheckedValue(value);
    // Backslashes are doubled first; done later, the ones added before quotes would be doubled as
    // well. In a command, 5% of $x becomes "5%% of $$x".
    text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'%', QStringLiteral("%%"));
    // Only the command line has variables expanded by the manager, so Environment values keep a
    // single dollar.
    if (command) text.replace(u'$', QStringLiteral("$$"));
    return u'"' + text + u'"';
}

void RunSystemctl(const TServiceManager& manager, const QStringList& arguments) {
    QProcess process;
    // Error output is merged in, so that the command's own message can become the reason in the
    // exception.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(manager.Systemctl, arguments);
    // A command that cannot start, or runs longer than two minutes, counts as not finished.
    const bool finished = process.waitForStarted() && process.waitForFinished(CommandTimeoutMs);
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // A command that never started has printed nothing; then the text comes from QProcess.
        const QString reason = !output.isEmpty() ? output : process.errorString();
        throw EServiceError(QStringLiteral("Команда \"%1 %2\" не выполнена: %3")
                                .arg(manager.Systemctl, arguments.join(u' '), reason));
    }
}

} // namespace

TServiceManager TServiceManager::FromEnvironment() {
    TServiceManager manager;
    // A variable set to an empty text counts as unset and leaves the default.
    if (const QString folder = qEnvironmentVariable("VORNA_SYSTEMD_UNIT_DIR"); !folder.isEmpty())
        manager.UnitFolder = folder;
    if (const QString command = qEnvironmentVariable("VORNA_SYSTEMCTL"); !command.isEmpty())
        manager.Systemctl = command;
    return manager;
}

QString TServiceManager::UnitFile(const QString& name) const {
    return QDir(UnitFolder).filePath(name + QStringLiteral(".service"));
}

QString ServiceUnitText(const TServiceUnit& unit) {
    QStringList command;
    for (const QString& word : unit.ExecStart)
        command << Quoted(word, true);
    // The empty strings become blank lines between sections, and the last one ends the file with a
    // line break.
    QStringList lines{QStringLiteral("[Unit]"),
                      QStringLiteral("Description=") + CheckedValue(unit.Description),
                      QStringLiteral("Wants=network-online.target"),
                      QStringLiteral("After=network-online.target"),
                      QString(),
                      QStringLiteral("[Service]"),
                      QStringLiteral("Type=") +
                          (unit.NotifyReady ? QStringLiteral("notify") : QStringLiteral("exec")),
                      QStringLiteral("ExecStart=") + command.join(u' ')};
    for (const QString& variable : unit.Environment)
        lines << QStringLiteral("Environment=") + Quoted(variable, false);
    if (!unit.User.isEmpty()) lines << QStringLiteral("User=") + CheckedValue(unit.User);
    lines << QStringLiteral("Restart=on-failure") << QString() << QStringLiteral("[Install]")
          << QStringLiteral("WantedBy=multi-user.target") << QString();
    return lines.join(u'\n');
}

void InstallService(const TServiceUnit& unit, const TServiceManager& manager) {
    const QString fileName = manager.UnitFile(unit.Name);
    // Built before the file is touched, so a value that is refused leaves an installed unit as it
    // was.
    const QByteArray text = ServiceUnitText(unit).toUtf8();
    QSaveFile file(fileName);
    if (!SaveWholeFile(file, text))
        throw EServiceError(
            QStringLiteral("Не удается записать файл службы \"%1\": %2").arg(fileName, file.errorString()));
    // Mode 0644, set explicitly so that it does not depend on the process's umask.
    QFile::setPermissions(fileName,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The reload comes first so that enable works with the new text. Enabling does not start the
    // service.
    RunSystemctl(manager, {QStringLiteral("daemon-reload")});
    RunSystemctl(manager, {QStringLiteral("enable"), unit.Name + QStringLiteral(".service")});
}

void UninstallService(const QString& name, const TServiceManager& manager) {
    const QString fileName = manager.UnitFile(name);
    if (!QFile::exists(fileName)) throw EServiceError(QStringLiteral("Служба %1 не установлена").arg(name));
    // Stopped and disabled while the unit file is still there; if this fails, the file stays and
    // the uninstall can be repeated.
    RunSystemctl(manager,
                 {QStringLiteral("disable"), QStringLiteral("--now"), name + QStringLiteral(".service")});
    if (!QFile::remove(fileName))
        throw EServiceError(QStringLiteral("Не удается удалить файл службы \"%1\"").arg(fileName));
    // Lets the manager drop the unit whose file is gone.
    RunSystemctl(manager, {QStringLiteral("daemon-reload")});
}
