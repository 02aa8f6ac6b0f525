#pragma once
// A demo site of the test's own (the real ServerHost on SQLite or PostgreSQL, the shop's seller
// logged in) with the catalog as the sellers get it, whose table nodes open in the browser form
// as the console's runner opens them. The console's catalog services are a fake that finds the
// catalog's nodes and logs the documents it is asked to run ("contents.run {GUID} ...").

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
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

struct BrowserSite : ::testing::TestWithParam<TSqlEngine> {
    TSiteSession session;
    std::unique_ptr<TQzContents> catalog;
    std::vector<std::shared_ptr<TCustomQzModule>> modules;
    QStringList log;
    std::shared_ptr<FakeContents> contents = std::make_shared<FakeContents>(log);
    std::vector<QPointer<QTimer>> waiting;

    void SetUp() override {
        if (GetParam() == TSqlEngine::PostgreSQL)
            VORNA_OPEN_TEST_DATABASE(session.db, TSqlEngine::PostgreSQL);
        session.MakeSite(Q("admin-1"), Q("продавец-1"));
        session.StartSite(Q("SHOP=libDemoShop.so"));
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), Q("продавец-1")));
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, session.appData.path());
        session.ConnectSession();
        if (HasFatalFailure()) return;
        RegisterMDFormClass(FormClassOf<TfrmMDBrowser>(MDBrowserFormClassName), QString());
        catalog = MakeDemoCatalog();
        RestrictDemoCatalogForSellers(*catalog);
        for (TCustomQzContentNode* node = catalog->GetFirst(); node; node = catalog->GetNext(node))
            contents->nodes.insert(node->ID(), node);
        ContentsInterface = contents;
    }

    void TearDown() override {
        // A window that never came leaves its step unrun.
        for (const QPointer<QTimer>& timer : waiting)
            delete timer.data();
        for (const auto& module : modules)
            if (auto* form = qobject_cast<TfrmMDBrowser*>(module->GetForm())) {
                TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
                form->close();
            }
        modules.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ContentsInterface.reset();
        UnRegisterMDFormClass(MDBrowserFormClassName);
        session.EndSession(HasFailure());
    }

    TMDTableNode& Node(const TGUID& id) {
        auto* node = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(id));
        if (!node) throw std::runtime_error("no such node in the demo catalog");
        return *node;
    }

    TfrmMDBrowser* Open(const TGUID& id) {
        auto module = TCustomQzModule::Create(ModuleClassOf<TMDBrowserModule>(Q("TMDBrowserModule")),
                                              &Node(id), QString(), drmMDIChild, nullptr, rpmMergeConvert);
        modules.push_back(module);
        if (!module->Execute(femDefault, nullptr, true)) return nullptr;
        return qobject_cast<TfrmMDBrowser*>(module->GetForm());
    }

    // Rows of a provider of the shop the server holds now: "ID:field" in key order.
    QStringList Stored(const TGUID& id, const char* field) {
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TQzADOClientDataSet rows;
        rows.SetRemoteServer(&broker);
        rows.SetProviderName(Node(id).GetValidProviderName());
        rows.SetParams(*Node(id).Params());
        rows.Open();
        rows.SetSort(Q("ID"));
        QStringList values;
        for (rows.First(); !rows.Eof(); rows.Next())
            values << rows.FieldByName(Q("ID"))->AsString() + u':' + rows.FieldByName(Q(field))->AsString();
        rows.Close();
        return values;
    }

    // Runs `step` once a modal window is up: the server's calls before it may run the event loop.
    void During(std::function<void()> step) {
        auto* timer = new QTimer;
        waiting.emplace_back(timer);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step)] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            step();
            // A step stopped by a failed assertion leaves the window: it is closed for it.
            if (::testing::Test::HasFatalFailure()) modal->reject();
        });
        timer->start();
    }
};
