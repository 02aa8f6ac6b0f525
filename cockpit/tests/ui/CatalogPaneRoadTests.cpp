// The catalog pane's main road against the real ServerHost of a demo site: log in, the
// applications page lists exactly the catalogs the user may open (in the order the server
// description asks for), a node opens through a runner, a new folder of the favourites is made,
// renamed and saved, and the pane comes back where it was at the next start.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/ServerProcess.h"
#include "support/LayoutFileScope.h"
#include "support/ServersFixture.h"

#include <Cockpit.h>
#include <ContentsPane.h>
#include <NavBar.h>
#include <ProgramsPages.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/QzRunner.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

const QString UserName = Q("ivanova");
const QString AdminPassword = Q("admin-1");
const QString UserPassword = Q("продавец-1");

// Takes every catalog document and records what it was asked to run. The console frees it with
// the other runners when it closes.
class RecordingRunner : public TCustomQzRunner {
public:
    explicit RecordingRunner(QStringList& runs) : runs(runs) { RegisterModuleRunner(this, QString()); }
    bool IsSupports(TCustomQzNode* node, TQzRunnerSupportOptions&, TQzParams*) override {
        return dynamic_cast<TCustomQzDocumentNode*>(node) != nullptr;
    }
    std::shared_ptr<IConsoleModule> Run(TCustomQzNode* node, TQzParams*, TQzRunModuleFormStyle,
                                        TQzRunParamsMode) override {
        runs << static_cast<TCustomQzDocumentNode*>(node)->GetText();
        return nullptr;
    }
    QStringList& runs;
};

// The first document below `node`, depth first.
TCustomQzDocumentNode* FirstDocument(TCustomQzNode* node) {
    for (TCustomQzNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (auto* document = dynamic_cast<TCustomQzDocumentNode*>(child)) return document;
        if (TCustomQzDocumentNode* below = FirstDocument(child)) return below;
    }
    return nullptr;
}

QStringList ItemCaptions(const QTreeWidgetItem* group) {
    QStringList captions;
    for (int i = 0; i < group->childCount(); ++i)
        captions << group->child(i)->text(0);
    return captions;
}

class CatalogPaneRoad : public ::testing::Test {
protected:
    void SetUp() override {
        site.InstallDemo(AdminPassword, UserPassword);
        // Two more catalogs on the server beside the shop's.
        TQzContents shop;
        shop.LoadFromFile(site.Path(Q("Contents/Shop.svr")));
        shopCaption = shop.GetRootNode()->GetText();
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
        ContentsFormSettings().Assign(TContentsFormSettings());
    }

    void TearDown() override {
        try {
            DoDisconnect();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "disconnect: " << e.what();
        }
        SetLoginService(nullptr);
        CloseServerConnections();
        ContentsFormSettings().Assign(TContentsFormSettings());
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    TServerProcess site;
    TServersFile servers;
    LayoutFileScope layout;
    QString shopCaption;
};

TEST_F(CatalogPaneRoad, TheServerOffersTheCatalogsInTheDescriptionsOrder) {
    ASSERT_FALSE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull()) << site.Output().toStdString();
    QStringList offered;
    GetBrokerEntry()->GetContentsList(&offered, ctDefault, false);
    // The shop's catalog, its two copies and the demo's sample catalog.
    EXPECT_EQ(offered.size(), 4) << offered.join(u',').toStdString();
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

TEST_F(CatalogPaneRoad, LogInOpenANodeKeepAFolderAndComeBackWhereItWas) {
    TQzDialogAnswerScope noBoxes([](const TQzDialogRequest& request) -> TQzDialogAnswer {
        throw std::runtime_error("unexpected box: " + request.Text.toStdString());
    });
    QStringList runs;
    new RecordingRunner(runs);
    {
        TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=Демо")});
        cockpit.Start();
        ASSERT_TRUE(cockpit.IsConnected()) << site.Output().toStdString();
        TfrmContents* pane = cockpit.ContentsPane();

        // The applications: exactly the allowed catalogs, in the description's order, then the
        // favourites of this description.
        TNavBar* nav = pane->NavBar();
        ASSERT_GE(nav->GroupCount(), 1);
        EXPECT_EQ(nav->topLevelItem(0)->text(0), Q("Приложения"));
        EXPECT_EQ(ItemCaptions(nav->topLevelItem(0)), (QStringList{Q("Архив"), shopCaption, Q("Избранное")}));
        EXPECT_EQ(pane->EmptyLabel(), nullptr);
        ASSERT_NE(pane->Contents()->GetActivePage(), nullptr);

        // A document of the shop opens through the runner.
        Q_EMIT nav->itemClicked(nav->topLevelItem(0)->child(1), 0);
        const std::shared_ptr<IContentsPage> shop = pane->Contents()->GetActivePage();
        ASSERT_EQ(shop->GetCaption(), shopCaption);
        auto* tree = dynamic_cast<TCustomTreeContentsPage*>(shop.get());
        ASSERT_NE(tree, nullptr);
        TCustomQzDocumentNode* document = FirstDocument(tree->GetRootNode());
        ASSERT_NE(document, nullptr);
        TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
        EXPECT_EQ(pane->DisplayControl(), frame);
        frame->Tree()->FocusByQzNode(document);
        pane->Contents()->UpdateActionsState(nullptr);
        ASSERT_TRUE(pane->Action(Q("Action_RunModule"))->isEnabled());
        pane->Action(Q("Action_RunModule"))->trigger();
        EXPECT_EQ(runs, QStringList{document->GetText()});

        // The favourites: a new folder at the top, renamed, saved to the description's file.
        Q_EMIT nav->itemClicked(nav->topLevelItem(0)->child(2), 0);
        ASSERT_EQ(pane->Contents()->GetActivePage()->GetCaption(), Q("Избранное"));
        pane->Contents()->UpdateActionsState(nullptr);
        ASSERT_TRUE(pane->Action(Q("Action_AddRootFolder"))->isEnabled());
        pane->Action(Q("Action_AddRootFolder"))->trigger();
        TCustomQzNode* folder = frame->Tree()->GetFocusedQzNode();
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(static_cast<TQzTextNode*>(folder)->GetText(), Q("Новая папка"));
        pane->Action(Q("Action_NodeRename"))->trigger();
        ASSERT_TRUE(frame->Tree()->Model().setData(frame->Tree()->currentIndex(), Q("Мои документы")));
        TQzContents saved;
        saved.LoadFromFile(FavoritesFileName(Q("Демо")));
        ASSERT_EQ(saved.GetRootNode()->Count(), 1);
        EXPECT_EQ(static_cast<TQzTextNode*>(saved.GetRootNode()->GetItem(0))->GetText(), Q("Мои документы"));

        // The pane goes to the right side of the main window.
        ContentsFormSettings().SetPlaceType(ptRightSide);
        ASSERT_NE(pane->DocPanel(), nullptr);
        EXPECT_EQ(cockpit.dockWidgetArea(pane->DocPanel()), Qt::RightDockWidgetArea);
        EXPECT_TRUE(cockpit.IsContentsVisible());
    }

    // The next start: the pane is back at the right side, and the favourites are there.
    ContentsFormSettings().Assign(TContentsFormSettings());
    GetBrokerEntry()->SetIniSection(QString());
    TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=Демо")});
    cockpit.Start();
    ASSERT_TRUE(cockpit.IsConnected());
    TfrmContents* pane = cockpit.ContentsPane();
    EXPECT_EQ(ContentsFormSettings().GetPlaceType(), ptRightSide);
    EXPECT_TRUE(cockpit.IsContentsVisible());
    ASSERT_NE(pane->DocPanel(), nullptr);
    EXPECT_EQ(cockpit.dockWidgetArea(pane->DocPanel()), Qt::RightDockWidgetArea);
    EXPECT_TRUE(pane->PlacementButton(ptRightSide)->Down());
}

} // namespace
