#include "support/ServerSite.h"

#include <corelib/ConsoleSettings.h>
#include <srvcore/PasswordHash.h>
#include <srvcore/SecurityDefs.h>

#include <QDir>
#include <QFile>

void ServerSite::SetUp() {
    IsolatedSettings::SetUp();
    m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
    DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
    SetInitialAdminPassword(AdminPassword);
    SetPasswordHashRounds(1000);
    QDir().mkpath(DeskClientSettings().GetBinPath());
    QDir().mkpath(DeskClientSettings().GetCommonFullPath(0));
    // Made by the settings object only where it loads, once per process: the cases of a suite
    // share one.
    QDir().mkpath(DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir)));
    QDir().mkpath(DeskClientSettings().GetCommonFullPath(int(TDeskValue::SystemDataDir)));
    QDir().mkpath(DeskClientSettings().GetCommonFullPath(int(TDeskValue::TempDir)));
    WriteSettings({});
    // A running server's instance lock and show socket live in the runtime folder, one per
    // machine: each test gets a folder of its own, since tests run side by side.
    const QString runtime = Path(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    SetEnv("XDG_RUNTIME_DIR", runtime);
}

void ServerSite::TearDown() {
    SetInitialAdminPassword(QString());
    TakeGeneratedAdminPassword();
    SetPasswordHashRounds(PasswordHashIterations);
    DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
    QDir::setCurrent(QDir::tempPath());
    IsolatedSettings::TearDown();
}

void ServerSite::WriteSettings(const QByteArray& mainSection) {
    QFile file(DeskClientSettings().GetBinPath() + QStringLiteral("ServerHost.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[MAIN]\n" + mainSection + "\n[CT_CONSOLE]\nSales=sales.so\n");
}
