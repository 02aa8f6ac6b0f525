#include "CatalogEditSite.h"

#include "support/ModalDriver.h"
#include "support/ServersFixture.h"

#include <Cockpit.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/TaggedVariants.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/ServerConnections.h>
#include <pluginhost/ContentsFormPlugin.h>
#include <rpc/SocketChannel.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr int CallTimeoutMs = 300000;
const QString EditorPageID = U("CatalogEditID");

} // namespace

// --- The site and the console ---

CatalogEditSite::CatalogEditSite() = default;
CatalogEditSite::~CatalogEditSite() = default;

void CatalogEditSite::SetUp() {
    InstallRootSettings::SetUp();
    site.InstallDemo(AdminPassword, UserPassword);
    ContentsFormSettings().Assign(TContentsFormSettings());
    m_savedServers = DeskClientSettings().Value(TDeskValue::AppServersIniFile);
    Answer({});
}

void CatalogEditSite::TearDown() {
    console.reset();
    EndTestSession();
    m_answers.reset();
    DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, m_savedServers);
    ContentsFormSettings().Assign(TContentsFormSettings());
    if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    InstallRootSettings::TearDown();
}

void CatalogEditSite::StartServer() {
    port = site.StartOnFreePort();
    // The console describes the server as the demo site does.
    DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, site.Path(U("Bin/appserver.ini")));
}

void CatalogEditSite::StartConsole(const QString& user, const QString& password) {
    const QString bin = DeskClientSettings().GetBinPath();
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile ini(bin + ClientIniFileName);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Plugins]\n" + QFile::encodeName(QStringLiteral(CATALOGEDIT_PACKAGE)) + "\n" + consoleIniTail);
    ini.close();
    SetLoginService(std::make_shared<TCredentialsLogin>(user, password));
    TIntrConnectionBroker& session = *GetBrokerEntry();
    session.SetIniSection(QString());
    session.SetIniSection(U("Демо"));
    session.GetDispatchConnection().SetCallTimeoutMs(CallTimeoutMs);
    console = std::make_unique<TCockpit>(std::make_unique<TDeskClientIni>(),
                                         QStringList{U("Cockpit"), U("/server=Демо")});
    console->Start();
    // The packages load from the event loop once the window is up.
    while (console->PackagesPending())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(console->IsConnected()) << site.Output().toStdString();
    ASSERT_NE(Plugin(), nullptr);
}

TQzContentsFormPlugin* CatalogEditSite::Plugin() {
    void* handle = dlopen(CATALOGEDIT_PACKAGE, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    auto* instance = reinterpret_cast<TQzContentsFormPlugin* (*)()>(dlsym(handle, "CatalogEditConsolePlugin"));
    dlclose(handle);
    return instance ? instance() : nullptr;
}

std::shared_ptr<IContentsPage> CatalogEditSite::EditorPage() const {
    const auto group = ContentsInterface ? ContentsInterface->GroupByID(U("UtilsGroup")) : nullptr;
    for (int i = 0; group && i < group->GetPageCount(); ++i)
        if (group->GetPages(i)->GetID() == EditorPageID) return group->GetPages(i);
    return nullptr;
}

void CatalogEditSite::ShowEditorPage() {
    const auto page = EditorPage();
    ASSERT_NE(page, nullptr);
    ContentsInterface->SetActivePage(page);
    ConsoleInterface->UpdateActionsState(nullptr);
}

TfraTreeViewPage* CatalogEditSite::Frame() const {
    const auto page = EditorPage();
    return page ? qobject_cast<TfraTreeViewPage*>(page->GetDisplayControl()) : nullptr;
}

TQzVirtualTree* CatalogEditSite::Tree() const {
    TfraTreeViewPage* frame = Frame();
    return frame ? frame->Tree() : nullptr;
}

bool CatalogEditSite::PageEmpty() const {
    TfraTreeViewPage* frame = Frame();
    const auto* label = frame ? frame->findChild<QLabel*>(U("lblEmpty")) : nullptr;
    return label && !frame->Tree()->isVisibleTo(frame);
}

QStringList CatalogEditSite::CatalogCaptions() const {
    QStringList captions;
    const auto* page = dynamic_cast<TCustomTreeContentsPage*>(EditorPage().get());
    TCustomQzContents* catalog = page ? const_cast<TCustomTreeContentsPage*>(page)->GetContents() : nullptr;
    for (TCustomQzContentNode* node = catalog ? catalog->GetFirst() : nullptr; node; node = catalog->GetNext(node))
        captions << node->GetText();
    return captions;
}

QAction* CatalogEditSite::Command(const QString& name) const {
    if (QAction* action = ConsoleInterface ? ConsoleInterface->FindActionByName(name) : nullptr) return action;
    const int code = ContentsInterface ? ContentsInterface->IndexOfActionName(name) : -1;
    return code < 0 ? nullptr : ContentsInterface->GetAction(TConsoleAction(code));
}

bool CatalogEditSite::Run(const QString& name) {
    ConsoleInterface->UpdateActionsState(nullptr);
    ContentsInterface->UpdateActionsState(nullptr);
    QAction* action = Command(name);
    if (!action) {
        ADD_FAILURE() << "no action " << name.toStdString();
        return false;
    }
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
}

void CatalogEditSite::Open(const QString& file) {
    WhenModal([this, file](QWidget* window) {
        auto* list = window->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        offered.clear();
        for (int i = 0; i < list->count(); ++i)
            offered << list->item(i)->text();
        const int row = int(offered.indexOf(file));
        if (row < 0) {
            PressButton(window, U("Отмена"));
            return;
        }
        list->setCurrentRow(row);
        PressButton(window, U("OK"));
    });
    ASSERT_TRUE(Run(U("actContentsOpen")));
}

void CatalogEditSite::Answer(std::vector<TQzDialogAnswer> answers) {
    const auto seen = m_answers ? m_answers->Requests() : std::vector<TQzDialogRequest>{};
    m_pending = std::make_shared<std::vector<TQzDialogAnswer>>(std::move(answers));
    m_answers.reset();
    m_answers = std::make_unique<TQzDialogAnswerScope>([pending = m_pending](const TQzDialogRequest& request) {
        if (pending->empty()) {
            ADD_FAILURE() << "unexpected box: " << request.Text.toStdString();
            return TQzDialogAnswer::Close();
        }
        const TQzDialogAnswer answer = pending->front();
        pending->erase(pending->begin());
        return answer;
    });
    m_earlier.insert(m_earlier.end(), seen.begin(), seen.end());
}

QStringList CatalogEditSite::BoxTexts() const {
    QStringList texts;
    for (const TQzDialogRequest& request : m_earlier)
        texts << request.Text;
    if (m_answers)
        for (const TQzDialogRequest& request : m_answers->Requests())
            texts << request.Text;
    return texts;
}
