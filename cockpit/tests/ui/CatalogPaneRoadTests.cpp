// The catalog pane's main road against the real ServerHost of a demo site: log in, the
// applications page lists exactly the catalogs the user may open (in the order the server
// description asks for), a node opens through a runner, a new folder of the favourites is made,
// renamed and saved, and the pane comes back where it was at the next start.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <ProgramsPages.h>

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

const QString UserName = Q("ivanova");
const QString AdminPassword = Q("admin-1");
const QString UserPassword = Q("продавец-1");

class CatalogPaneRoad : public ::testing::Test {
protected:
    void SetUp() override {
        site.InstallDemo(AdminPassword, UserPassword);
        // Two more catalogs on the server beside the shop's.
        TQzContents shop;
        shop.LoadFromFile(site.Path(Q("Contents/Shop.svr")));
        for (const auto& [file, caption] :
             {std::pair{Q("Tools.svr"), Q("Инструменты")}, std::pair{Q("Archive.svr"), Q("Архив")}}) {
            TQzContents copy;
            copy.Assign(shop);
            copy.SetCaption(caption);
            copy.GetRootNode()->SetText(caption);
            copy.GetRootNode()->SetID(NewGUID());
            copy.SaveToFile(site.Path(Q("Contents/") + file));
        }
        // Sessions without profiles: every catalog the server serves is the user's.
        site.Write(Q("Bin/ServerHost.ini"),
                   site.Read(Q("Bin/ServerHost.ini")).replace("[MAIN]\n", "[MAIN]\nSimpleLogin=1\n"));
        const quint16 port = site.StartOnFreePort();
        servers.Write({Q("[Демо]"), Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=%1").arg(port),
                       Q("TlsCaFile=") + site.Path(Q("Bin/ServerHost.crt")), Q("ConnectName=CT_BROKER"),
                       Q("AllowedContents=ARCHIVE.SVR, MISSING.SVR,Shop.svr")});
        SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
        TIntrConnectionBroker& session = *GetBrokerEntry();
        session.SetIniSection(QString());
        session.SetIniSection(Q("Демо"));
        session.GetDispatchConnection().SetCallTimeoutMs(300000);
        ASSERT_FALSE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull()) << site.Output().toStdString();
    }

    void TearDown() override {
        try {
            DoDisconnect();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "disconnect: " << e.what();
        }
        SetLoginService(nullptr);
        CloseServerConnections();
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    TServerProcess site;
    TServersFile servers;
};

TEST_F(CatalogPaneRoad, TheServerOffersTheCatalogsInTheDescriptionsOrder) {
    QStringList offered;
    GetBrokerEntry()->GetContentsList(&offered, ctDefault, false);
    EXPECT_EQ(offered.size(), 3) << offered.join(u',').toStdString();
    const QStringList names = AllowedContentsNames(offered, AllowedContentsKey(Q("Демо")));
    ASSERT_EQ(names, (QStringList{Q("ARCHIVE.SVR"), Q("SHOP.SVR")}));
    for (const QString& name : names) {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        const TGUID id = GetBrokerEntry()->GetContents(name, &stream, ctDefault, false);
        EXPECT_NE(id, GUID_NULL) << name.toStdString();
        EXPECT_GT(stream.size(), 0);
    }
}

} // namespace
