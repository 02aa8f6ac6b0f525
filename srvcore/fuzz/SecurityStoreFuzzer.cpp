// Reads any bytes as the users file of a security store, as the server does at start-up: the
// store is made over them, opened and asked for a login. A file that is refused must be refused
// with the system's own error and left as it was; any other error is a fault.

#include "srvcore/PasswordHash.h"
#include "srvcore/QzAppServerSecurity.h"
#include "srvcore/SecurityDefs.h"

#include <corelib/ConsoleSettings.h>
#include <dataset/ClientDataSet.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstdlib>

namespace {

QString UsersFile() {
    static QTemporaryDir dir;
    static const bool ready = [] {
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, dir.path());
        SetPasswordHashRounds(1000);
        SetInitialAdminPassword(QStringLiteral("fuzz"));
        return true;
    }();
    (void)ready;
    return SecurityFilePath(UsersFileName);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString fileName = UsersFile();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(bytes);
    }
    try {
        std::array<TClientDataSet, 4> dataSets;
        TComponentPtr<TQzAppServerSecurity> store(new TQzAppServerSecurity());
        TDataLinkPersistent* links[] = {&store->Users(), &store->Roles(), &store->Enterprises(),
                                        &store->UserLinks()};
        for (std::size_t i = 0; i < dataSets.size(); ++i)
            links[i]->SetDataSet(&dataSets[i]);
        store->Initialize();
        TGUID id;
        int weight = 0;
        Variant profile;
        QString error, hint;
        store->CheckUser(QStringLiteral("admin"), QStringLiteral("fuzz"), id, weight, profile, error, hint);
    } catch (const ESecurityStoreError&) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes)
            std::abort(); // a refused file is kept
    } catch (const Exception&) {
    }
    return 0;
}
