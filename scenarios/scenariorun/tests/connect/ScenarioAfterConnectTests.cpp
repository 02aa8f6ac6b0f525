// A scenario marked to run after connecting, on a demo site served by the real ServerHost: the
// console loads the scenario runner package, logs in, and the scenario runs exactly once; the
// demo's own scenario "Закрытие дня" waits for the user.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/LayoutFileScope.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <Cockpit.h>

#include <catalog/QzActTree.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsFormSettings.h>
#include <corelib/QzIniFiles.h>
#include <coreui/QzDialogAnswers.h>

#include <gtest/gtest.h>

namespace {

const QString UserName = Q("ivanova");
const QString UserPassword = Q("продавец-1");
const QString Greeting = Q("Добрый день! Касса открыта.");

// The first node of that caption below `node`, depth first.
TCustomQzNode* FindByText(TCustomQzNode* node, const QString& text) {
    for (TCustomQzNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (auto* textNode = dynamic_cast<TQzTextNode*>(child); textNode && textNode->GetText() == text) return child;
        if (TCustomQzNode* below = FindByText(child, text)) return below;
    }
    return nullptr;
}

class ScenarioAfterConnect : public ::testing::Test {
protected:
    void SetUp() override {
        site.InstallDemo(Q("admin-1"), UserPassword);
        // The shop's catalog gains a scenario that greets the user after connecting.
        TQzContents shop;
        shop.LoadFromFile(site.Path(Q("Contents/Shop.svr")));
        TQzContentsRootNode* root = shop.GetRootNode();
        ASSERT_NE(FindByText(root, Q("Закрытие дня")), nullptr) << "the demo's scenario";
        auto* greeting = static_cast<TQzExecActionsNode*>(
            root->AddDocumentNode(nullptr, &TQzExecActionsNode::StaticClass(), Q("Открытие смены"), QString()));
        greeting->SetOptions(cdoAutoRun);
        auto* message = static_cast<TQzActMessageNode*>(
            greeting->Actions()->AddChild(nullptr, &TQzActMessageNode::StaticClass()));
        message->SetMsg(Greeting);
        shop.SaveToFile(site.Path(Q("Contents/Shop.svr")));
        // Sessions without profiles: the user gets the catalogs as the server keeps them.
        site.Write(Q("Bin/ServerHost.ini"),
                   site.Read(Q("Bin/ServerHost.ini")).replace("[MAIN]\n", "[MAIN]\nSimpleLogin=1\n"));
        const quint16 port = site.StartOnFreePort();
        servers.Write({Q("[Демо]"), Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=%1").arg(port),
                       Q("TlsCaFile=") + site.Path(Q("Bin/ServerHost.crt")), Q("ConnectName=CT_BROKER"),
                       Q("AllowedContents=Shop.svr")});
        SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
        TIntrConnectionBroker& session = *GetBrokerEntry();
        session.SetIniSection(QString());
        session.SetIniSection(Q("Демо"));
        session.GetDispatchConnection().SetCallTimeoutMs(300000);
        ContentsFormSettings().Assign(TContentsFormSettings());
    }

    void TearDown() override {
        EndTestSession();
        ContentsFormSettings().Assign(TContentsFormSettings());
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    TServerProcess site;
    TServersFile servers;
    LayoutFileScope layout;
};

TEST_F(ScenarioAfterConnect, RunsOnceWhenTheConsoleConnects) {
    // The demo console lists the runner package.
    const QString ini = QString::fromUtf8(site.Read(Q("Bin/Cockpit.ini")));
    const QString runners = ini.mid(ini.indexOf(Q("[Runners]")));
    EXPECT_TRUE(runners.left(runners.indexOf(Q("\n["))).contains(Q("\nlibvorna_scenariorun.so\n")));
    TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    void* package = LoadPackage(QString::fromUtf8(SCENARIORUN_PACKAGE));
    {
        TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=Демо")});
        cockpit.Start();
        ASSERT_TRUE(cockpit.IsConnected()) << site.Output().toStdString();
    }
    UnloadPackage(package);
    QStringList texts;
    for (const TQzDialogRequest& request : answers.Requests()) texts << request.Text;
    EXPECT_EQ(texts, QStringList{Greeting});
}

} // namespace
