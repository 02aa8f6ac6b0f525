#pragma once
// A demo site of the test's own with the real ServerHost, a user logged in, and the browser
// windows of its table nodes opened by the forms runner's module as the console opens them.

#include "formrun/MDNodeRunner.h"
#include "formrun/frmMDBrowser.h"

#include "support/FakeConsole.h"
#include "support/SiteSession.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <modkit/FormClasses.h>
#include <modkit/QzHandlerModules.h>

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline QString U8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class MDBrowserSite {
public:
    TSiteSession session;
    QString database; // the site's database, for reading what the server stored
    std::unique_ptr<TQzContents> catalog;
    std::vector<std::shared_ptr<TCustomQzModule>> modules;
    QStringList log;
    std::shared_ptr<FakeContents> contents = std::make_shared<FakeContents>(log);

    // The site on `engine`, `user` logged in ("admin" or the seller "ivanova"); the catalog as
    // the server gives it to that user's role.
    void StartSite(TSqlEngine engine, const QString& user) {
        // The node settings files of this test's own (they live in the user's configuration).
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        if (engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(session.db, TSqlEngine::PostgreSQL);
        database = session.MakeSite(U8("admin-1"), U8("продавец-1"));
        session.StartSite(U8("SHOP=libDemoShop.so"));
        SetLoginService(
            std::make_shared<TCredentialsLogin>(user, user == u"admin" ? U8("admin-1") : U8("продавец-1")));
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, session.appData.path());
        session.ConnectSession();
        if (::testing::Test::HasFatalFailure()) return;
        RegisterMDFormClass(FormClassOf<TfrmMDBrowser>(MDBrowserFormClassName), QString());
        catalog = MakeDemoCatalog();
        if (user != u"admin") RestrictDemoCatalogForSellers(*catalog);
        for (TCustomQzContentNode* node = catalog->GetFirst(); node; node = catalog->GetNext(node))
            contents->nodes.insert(node->ID(), node);
        ContentsInterface = contents;
    }

    void CloseAll() {
        for (const auto& module : modules)
            if (auto* form = qobject_cast<TfrmMDBrowser*>(module->GetForm())) {
                TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Нет"))});
                form->close();
            }
        modules.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void StopSite(bool failed) {
        CloseAll();
        ContentsInterface.reset();
        UnRegisterMDFormClass(MDBrowserFormClassName);
        session.EndSession(failed);
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    // For tests over every goods row: the demo's navigator of categories opens the goods' window
    // on the first category's goods only.
    void WithoutGoodsNavigator() { Node(DemoGoodsNode).Navigator()->Clear(); }

    TMDTableNode& Node(const TGUID& id) {
        auto* node = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(id));
        if (!node) throw std::runtime_error("no such table node in the demo catalog");
        return *node;
    }

    TfrmMDBrowser* Open(const TGUID& id, const TQzParams* params = nullptr) {
        auto module = TCustomQzModule::Create(ModuleClassOf<TMDBrowserModule>(U8("TMDBrowserModule")),
                                              &Node(id), QString(), drmMDIChild, params, rpmMergeConvert);
        modules.push_back(module);
        if (!module->Execute(femDefault, nullptr, true)) return nullptr;
        return qobject_cast<TfrmMDBrowser*>(module->GetForm());
    }

    // A column of the rows the server holds now, "ID:value" in key order.
    QStringList Stored(const TGUID& id, const char* field) {
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TQzADOClientDataSet rows;
        rows.SetRemoteServer(&broker);
        rows.SetProviderName(Node(id).GetValidProviderName());
        rows.SetParams(*Node(id).Params());
        rows.Open();
        rows.SetSort(U8("ID"));
        QStringList values;
        for (rows.First(); !rows.Eof(); rows.Next())
            values << rows.FieldByName(U8("ID"))->AsString() + u':' + rows.FieldByName(U8(field))->AsString();
        rows.Close();
        return values;
    }

private:
    QTemporaryDir m_configHome;
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome = false;
};
