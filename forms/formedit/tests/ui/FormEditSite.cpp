#include "FormEditSite.h"

#include "formedit/MDRegAddDocItems.h"

#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>

#include <QBuffer>
#include <QWidget>

namespace {

const QString AdminPassword = QStringLiteral("admin-1");
const QString UserPassword = QStringLiteral("продавец-1");

} // namespace

void FormEditSite::SetUp() {
    session.MakeSite(AdminPassword, UserPassword);
    // The dialect travels as the server reads it from its connections file.
    QByteArray connections = session.site->Read(QStringLiteral("Bin/dbconnect.ini"));
    session.site->Write(QStringLiteral("Bin/dbconnect.ini"), connections + "\nSQLDialect=3\n");
    if (withoutProfiles) {
        QByteArray settings = session.site->Read(QStringLiteral("Bin/ServerHost.ini"));
        const qsizetype main = settings.indexOf("[MAIN]\n");
        ASSERT_GE(main, 0);
        settings.insert(main + 7, "SimpleLogin=1\n");
        session.site->Write(QStringLiteral("Bin/ServerHost.ini"), settings);
    }
    QByteArray broken = session.site->Read(QStringLiteral("DB/DEMO.xml"));
    broken.chop(broken.size() / 3);
    session.site->Write(QStringLiteral("DB/BROKEN.xml"), broken);
    session.StartSite(QStringLiteral("SHOP=libDemoShop.so"), {QStringLiteral("QzDB=DEMO")});
    RegisterMDAddDocItems();
    SetLoginService(std::make_shared<TCredentialsLogin>(QStringLiteral("admin"), AdminPassword));
    session.ConnectSession();
}

void FormEditSite::TearDown() {
    // The hooker's broker goes before the session.
    UnregisterMDAddDocItems();
    session.EndSession(HasFailure());
}

QByteArray CatalogBytes(TCustomQzContents& catalog) {
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    catalog.SaveToStream(stream);
    return stream.data();
}
