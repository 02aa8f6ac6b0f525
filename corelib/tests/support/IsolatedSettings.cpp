/*
 * Redirects the environment to paths in the test's temporary folder and records each former value
 * first. TearDown replays those records backwards, so variables changed by SetUp and by the test
 * itself are both restored.
 */
#include "support/IsolatedSettings.h"

#include <QDir>
#include <QFile>

void IsolatedSettings::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    SetEnv("VORNA_USER_HIVE", Path(QStringLiteral("user.hive")));
    SetEnv("VORNA_MACHINE_HIVE", MachineHive());
    SetEnv("VORNA_INSTALL_ROOT", Root());
    SetEnv("XDG_CONFIG_HOME", Path(QStringLiteral("config")));
    SetEnv("XDG_DATA_HOME", Path(QStringLiteral("data")));
    // The user's documents folder is the test's own: what a test keeps there stays with it.
    ASSERT_TRUE(QDir().mkpath(Documents()) && QDir().mkpath(Path(QStringLiteral("config"))));
    QFile dirs(Path(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(Documents()).toUtf8());
}

void IsolatedSettings::TearDown() {
    // Newest first: a variable set twice has two records, and the older one, holding the value
    // from before the test, must be applied last.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second.first)
            qputenv(it->first, it->second.second);
        else
            qunsetenv(it->first);
    }
    m_saved.clear();
}

void IsolatedSettings::SetEnv(const char* name, const QString& value) {
    // The flag tells an unset variable from an empty one. Only the name's pointer is kept, so it
    // must stay valid until TearDown; a string literal does.
    m_saved.push_back({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, QFile::encodeName(value));
}
