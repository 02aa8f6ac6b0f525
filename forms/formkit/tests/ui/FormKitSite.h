#pragma once
// A demo site of the test's own for the forms' server tests: the real ServerHost with the demo
// shop, the administrator logging in without a profile (he works with the server's own catalog),
// the demo catalog in the console's catalog services of the test, and the module nodes run as
// the console runs a ".class" module. Included once by each test file: its names are the file's.

#include "support/FakeConsole.h"
#include "support/SiteSession.h"

#include <DemoCatalog.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <modkit/QzHandlerModules.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString AdminPassword = Q("admin-1");
const QString SellerPassword = Q("продавец-1");

// The console's catalog services of the test, which open the form of one node as the console
// does while the caller that runs it waits: `run` gets the node and the caller's parameters.
class WaitingContents : public FakeContents {
public:
    WaitingContents(QStringList& log, const TGUID& node) : FakeContents(log), m_node(node) {}
    std::function<void(TCustomQzNode& node, TQzParams* params)> run;

    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override {
        if (TCustomQzNode* node = nodes.value(nodeID); node && nodeID == m_node && run) run(*node, params);
        return FakeContents::RunNodeByID(nodeID, contentsID, params, formStyle, paramsMode);
    }

private:
    TGUID m_node;
};

// The user's documents folder, where the exports write, a folder of the test's own while it lives.
class TDocumentsFolderScope {
public:
    TDocumentsFolderScope()
        : m_saved(qgetenv("XDG_CONFIG_HOME")), m_wasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        QDir(m_dir.path()).mkpath(Q("config"));
        QDir(m_dir.path()).mkpath(Q("Документы"));
        QFile dirs(m_dir.filePath(Q("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write(Q("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(m_dir.filePath(Q("Документы"))).toUtf8());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(Q("config"))));
    }
    ~TDocumentsFolderScope() {
        if (m_wasSet)
            qputenv("XDG_CONFIG_HOME", m_saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TDocumentsFolderScope(const TDocumentsFolderScope&) = delete;
    TDocumentsFolderScope& operator=(const TDocumentsFolderScope&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet;
};

class FormKitSite {
public:
    TDocumentsFolderScope documents;
    TSiteSession session;
    QString database; // the site's database, for reading what the server stored
    std::unique_ptr<TQzContents> catalog;
    std::vector<std::shared_ptr<TCustomQzModule>> modules;
    QStringList log;

    // The site on `engine` made and started, nobody logged in yet. The caller checks
    // HasFatalFailure() and IsSkipped() (PostgreSQL not available) after it.
    void StartSite(TSqlEngine engine) {
        if (engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(session.db, TSqlEngine::PostgreSQL);
        database = session.MakeSite(AdminPassword, SellerPassword);
        QByteArray settings = session.site->Read(Q("Bin/ServerHost.ini"));
        const qsizetype main = settings.indexOf("[MAIN]\n");
        ASSERT_GE(main, 0);
        settings.insert(main + 7, "SimpleLogin=1\n");
        session.site->Write(Q("Bin/ServerHost.ini"), settings);
        session.StartSite(Q("SHOP=libDemoShop.so"));
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, session.appData.path());
    }

    void LogIn(const QString& user, const QString& password) {
        SetLoginService(std::make_shared<TCredentialsLogin>(user, password));
        session.ConnectSession();
    }

    // The demo catalog's nodes held by `contents`, which become the console's catalog services.
    void UseDemoCatalog(const std::shared_ptr<FakeContents>& contents) {
        catalog = MakeDemoCatalog();
        for (TCustomQzContentNode* node = catalog->GetFirst(); node; node = catalog->GetNext(node))
            contents->nodes.insert(node->ID(), node);
        ContentsInterface = contents;
    }

    // The forms of the modules run closed (a question to save answered "Нет"), then deleted.
    void CloseForms() {
        for (const auto& module : modules)
            if (QWidget* form = module->GetForm()) {
                TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
                form->close();
            }
        modules.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TCustomQzDocumentNode& Node(const TGUID& id) {
        auto* node = dynamic_cast<TCustomQzDocumentNode*>(catalog->GetRootNode()->GetNodeByID(id));
        if (!node) throw std::runtime_error("no such node in the demo catalog");
        return *node;
    }

    // The module node run as the console runs a ".class" module, with the caller's parameters; the
    // form it opened (shown when `show`). `shown` gets the messages of the opening; without it any
    // message is a failure.
    QWidget* RunModule(TCustomQzDocumentNode& node, const TQzParams* params = nullptr,
                       QStringList* shown = nullptr, bool show = false) {
        auto module = TCustomQzModule::Create(ModuleClassOf<TQzHandlerModule>(Q("TQzHandlerModule")), &node,
                                              QString(), drmMDIChild, params, rpmMergeConvert);
        modules.push_back(module);
        // An error while opening is shown in a box: the test sees it instead of waiting on it.
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        const bool made = module->Execute(femDefault, nullptr, true);
        QWidget* form = made ? module->GetForm() : nullptr;
        if (form && show) {
            form->show();
            QCoreApplication::processEvents();
        }
        for (const TQzDialogRequest& request : answers.Requests())
            if (shown)
                *shown << request.Text;
            else
                ADD_FAILURE() << "shown while opening: " << request.Text.simplified().toStdString();
        return form;
    }
};

} // namespace
