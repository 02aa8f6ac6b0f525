#include "Cockpit.h"

#include "BarManager.h"
#include "ConsoleActionsTable.h"
#include "ConsoleServices.h"
#include "ContentsServices.h"
#include "HistoryList.h"
#include "SmallWindows.h"
#include "WhatIsThis.h"

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleActions.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ContentsIntf.h>
#include <coreui/ActnList.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>
#include <ctrlkit/DictScriptUtils.h>
#include <dataclient/QzDBClient.h>
#include <modkit/FormHost.h>
#include <modkit/QzRunner.h>
#include <modkit/fmFormBase.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The console's busy bracket over a service: set now, removed on every way out.
class TBusyScope {
public:
    explicit TBusyScope(IActionsIntf* service) : m_service(service) {
        if (m_service) m_service->SetBusy(true);
    }
    ~TBusyScope() {
        if (m_service) m_service->SetBusy(false);
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    IActionsIntf* m_service;
};

} // namespace

TCockpit::TCockpit(std::unique_ptr<TDeskClientIni> ini, const QStringList& arguments,
                   std::unique_ptr<TfrmSplash> splash, QWidget* parent)
    : QMainWindow(parent), m_ini(std::move(ini)), m_splash(std::move(splash)), m_arguments(arguments),
      m_area(new QMdiArea) {
    setObjectName(QStringLiteral("frmConsole"));
    const QString title =
        m_ini && !m_ini->ApplicationTitle().isEmpty() ? m_ini->ApplicationTitle() : DefaultApplicationTitle;
    setWindowTitle(title);
    setCentralWidget(m_area);
    CreateBars();

    m_history = std::make_unique<THistoryList>(m_windowMenu, m_appBar, m_backPopup, m_forwardPopup);
    ConsoleModulesInterface = m_history->GetInterface<IConsoleModules>();
    m_services =
        TConsoleServices::Create(*this, m_history.get(), m_bars, ExecuteConsoleActionOf, this, m_actions);
    SetFormHost(std::make_shared<TWidgetFormHost>(m_area));
    m_connection = Variant::Null();
    if (QAction* disconnect = m_services->GetAction(actDisconnect)) disconnect->setText(OfflineCaption);
    if (auto* about = dynamic_cast<TCustomAction*>(m_services->GetAction(actAbout)))
        about->OnExecute = [this](QObject*) { ShowAboutBox(windowTitle()); };
    if (auto* whatIsThis = dynamic_cast<TCustomAction*>(m_services->GetAction(actWhatIsThis)))
        whatIsThis->OnExecute = [](QObject*) { TWhatIsThisMode::Run(); };

    // The catalog pane lives in a dock on the left; its services are published with it.
    m_contentsDock = new QDockWidget(QStringLiteral("Каталог"), this);
    m_contentsDock->setObjectName(QStringLiteral("LeftDockSite"));
    m_contentsDock->setWidget(new QWidget(m_contentsDock));
    addDockWidget(Qt::LeftDockWidgetArea, m_contentsDock);
    m_contentsDock->hide();
    m_contents = TContentsServices::Create(m_history.get(), m_bars, ExecuteConsoleActionOf,
                                           m_contentsDock->widget(), m_actions);
    UpdateConnectionStatus(false);

    GlobalEvents()->NotifyConsoleInitialized();
    InitializeGlobalBeforeConnectEvent(
        [this](TQzConnectionBroker*, bool& allow) { BeforeGlobalConnect(allow); });
    InitializeGlobalDisconnectEvent([this](TObject*) { ServerDisconnected(); });
    m_services->UpdateActionsState(nullptr);
    QMetaObject::invokeMethod(this, &TCockpit::Start, Qt::QueuedConnection);
}

void TCockpit::CreateBars() {
    m_bars = new TBarManager(this);
    m_bars->AddMainMenuBar(menuBar());
    m_windowMenu = new TBarSubItem(m_bars, this);
    m_windowMenu->SetName(WindowMenuName);
    m_windowMenu->SetCaption(QStringLiteral("&Окна"));
    m_bars->MainMenuBar()->ItemLinks().Add(m_windowMenu);
    auto* appToolBar = addToolBar(QStringLiteral("AppBar"));
    appToolBar->setObjectName(QStringLiteral("AppBar"));
    m_appBar = m_bars->AddBar(appToolBar);
    m_backPopup = new TBarPopupMenu(this);
    m_forwardPopup = new TBarPopupMenu(this);

    auto* statusBarTools = new QToolBar(QStringLiteral("Статус"));
    statusBarTools->setObjectName(QStringLiteral("StatusBar"));
    addToolBar(Qt::BottomToolBarArea, statusBarTools);
    TBar* status = m_bars->AddBar(statusBarTools);
    m_appServer = new TBarStatic(m_bars, this);
    m_appServer->SetName(AppServerItemName);
    m_statusText = new TBarStatic(m_bars, this);
    m_statusText->SetName(StatusTextItemName);
    auto* progress = new TBarProgress(m_bars, this);
    progress->SetName(ProgressItemName);
    progress->SetVisible(ivInCustomizing);
    auto* user = new TBarStatic(m_bars, this);
    user->SetName(CurrentUserItemName);
    auto* role = new TBarStatic(m_bars, this);
    role->SetName(CurrentRoleItemName);
    for (TBarItem* item : std::initializer_list<TBarItem*>{m_appServer, m_statusText, progress, user, role})
        status->ItemLinks().Add(item);

    m_actions = new TActionList(this);
    CreateMainFormActions(m_actions, ExecuteConsoleActionOf);
    for (int i = 0; i < m_actions->ActionCount(); ++i)
        addAction(m_actions->Actions(i));
}

TCockpit::~TCockpit() {
    m_destroying = true;
    InitializeGlobalBeforeConnectEvent(nullptr);
    InitializeGlobalDisconnectEvent(nullptr);
    if (m_history) {
        m_history->SetReopenContents(false);
        m_history->Clear();
    }
    // Windows of plug-in modules go before the plug-ins' libraries do.
    for (QMdiSubWindow* subWindow : m_area->subWindowList())
        delete subWindow;
    if (m_ini) {
        m_ini->UnloadPlugins();
        m_ini->UnloadRunners();
    }
    FreeModuleRunners();
    DoneScriptDictionaries();
    if (m_ini) m_ini->UnLoadPackages();
    m_ini.reset();
    m_contents.reset();
    ConsoleInterface.reset();
    ConsoleModulesInterface.reset();
    m_services.reset();
    m_connection = Variant::Null();
    m_history.reset();
}

void TCockpit::Start() {
    if (m_started) return;
    m_started = true;
    {
        TBusyScope busy(m_services.get());
        if (m_ini) m_ini->Load();
        InitScriptDictionaries();
        show();
        raise();
        if (m_splash) {
            repaint();
            QCoreApplication::processEvents();
            const bool closeConsole = m_splash->AskToClose();
            m_splash.reset();
            if (closeConsole) {
                QCoreApplication::quit();
                return;
            }
        }
    }
    ConnectAtStart();
}

void TCockpit::ConnectAtStart() {
    const TStartupConnect start = ChooseStartupConnect(m_arguments, m_ini ? m_ini->AutoConnect() : QString());
    if (!start.Silent()) {
        try {
            ConnectToServer(start.serverName);
        } catch (const std::exception& e) {
            ErrorMsg(QString::fromUtf8(e.what()));
        }
        return;
    }
    try {
        ConnectToServer(start.serverName);
    } catch (const std::exception&) {
        // A failed connection by the switch or AutoConnect leaves the console offline quietly.
    }
}

void TCockpit::ConnectToServer(const QString& name) {
    if (m_connecting) return;
    const QString previousCaption = m_appServer->Caption();
    TBusyScope busy(m_services.get());
    m_connecting = true;
    const auto done = qScopeGuard([this] { m_connecting = false; });
    ShowStatusText(ConnectingText);
    if (IsConnected() && HasDocumentWindows()) {
        WarningMsg(CloseWindowsFirstText);
        return;
    }
    try {
        if (IsConnected() && m_contents) m_contents->SaveLastState();
        m_connection = Variant::Null();
        m_connection = DoConnect(!HasDocumentWindows(), name, QString());
        UpdateConnectionStatus(IsConnected());
        if (IsConnected()) {
            InitializeAbnormalDisconnectEvent([this](TObject*) { ServerDisconnected(); },
                                              AbnormalDisconnectPeriodMs);
            AfterConnect();
        }
    } catch (...) {
        UpdateConnectionStatus(false);
        m_appServer->SetCaption(previousCaption);
        ShowStatusText(QString());
        throw;
    }
    ShowStatusText(QString());
}

void TCockpit::AfterConnect() {
    if (!IsConnected() || !m_contents) return;
    TBusyScope busy(m_contents.get());
    try {
        m_contents->RebuildGroups();
        m_contents->RestoreLastState();
    } catch (const std::exception& e) {
        ErrorMsg(QString::fromUtf8(e.what()));
    }
    m_services->UpdateActionsState(nullptr);
}

bool TCockpit::HasDocumentWindows() const {
    if (!m_history) return false;
    for (int i = 0; i < m_history->Count(); ++i)
        if (m_history->Windows(i) != m_contentsDock->widget()) return true;
    return false;
}

void TCockpit::UpdateConnectionStatus(bool connected) {
    QIcon icon;
    if (connected) {
        m_appServer->SetCaption(GetGlobalAppServerName());
        m_contentsDock->setWindowTitle(GetGlobalAppServerName());
        GetQzImagesIcon(QStringLiteral("Qz_CONNECTED"), icon);
        m_appServer->SetIcon(icon);
        return;
    }
    if (!m_connection.IsNull()) m_connection = Variant::Null();
    if (m_destroying) return;
    m_appServer->SetCaption(OfflineCaption);
    m_contentsDock->setWindowTitle(OfflineCaption);
    GetQzImagesIcon(QStringLiteral("Qz_DISCONNECTED"), icon);
    m_appServer->SetIcon(icon);
    m_appServer->SetHint(QString());
}

void TCockpit::ServerDisconnected() {
    if (HasDocumentWindows()) WarningMsg(ConnectionLostText);
    UpdateConnectionStatus(false);
    if (m_services) m_services->UpdateActionsState(nullptr);
}

void TCockpit::BeforeGlobalConnect(bool& allow) {
    if (m_connecting || IsConnected()) return;
    allow = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                ConnectToServer(QString());
            } catch (const std::exception& e) {
                ErrorMsg(QString::fromUtf8(e.what()));
            }
        },
        Qt::QueuedConnection);
}

bool TCockpit::CloseQuery() {
    if (m_history->Count() > 0 && !YesNoMsg(CloseQuestionText, btNo)) return false;
    m_history->SetReopenContents(false);
    const auto reopen = qScopeGuard([this] { m_history->SetReopenContents(true); });
    try {
        for (int i = m_history->Count() - 1; i >= 0; --i)
            if (auto* form = qobject_cast<TfmConsoleFormBase*>(m_history->Windows(i))) form->ReleaseModule();
        m_history->Clear();
        Variant params = Variant::Null();
        m_services->ExecuteAction(actDisconnect, params);
    } catch (const std::exception& e) {
        // The console closes all the same; the session or the settings may be left behind.
        qWarning("Завершение работы консоли: %s", e.what());
    }
    return true;
}

void TCockpit::closeEvent(QCloseEvent* event) {
    if (m_closeAccepted || CloseQuery()) {
        m_closeAccepted = true;
        event->accept();
    } else {
        event->ignore();
    }
}

QString TCockpit::AppServerCaption() const {
    return m_appServer->Caption();
}

QString TCockpit::StatusText() const {
    return m_statusText->Caption();
}

void TCockpit::ShowStatusText(const QString& text) {
    m_statusText->SetCaption(text);
}

bool TCockpit::IsConnected() {
    return !m_connection.IsEmptyOrNull();
}

bool TCockpit::IsConnectionNull() {
    return m_connection.IsNull();
}

QString TCockpit::ServerDescriptionName() {
    return GetGlobalAppServerName();
}

QString TCockpit::ActiveUserName() {
    return GetActiveUserName();
}

QString TCockpit::ActiveProfileString() {
    return GetActiveProfileString();
}

void TCockpit::Disconnect() {
    const auto offline = qScopeGuard([this] { UpdateConnectionStatus(false); });
    DoDisconnect();
}

bool TCockpit::ChangePassword(QString& error) {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    error.clear();
    if (broker->ChangePassword()) return true;
    error = broker->GetLastServerError();
    return false;
}

bool TCockpit::IsContentsVisible() {
    return m_contentsDock->isVisible();
}

void TCockpit::SetContentsVisible(bool visible) {
    m_contentsDock->setVisible(visible);
}

void TCockpit::GetHomeNode(QString& nodeID, QString& contentsID) {
    nodeID.clear();
    contentsID.clear();
}

void TCockpit::AddToFavorites(TCustomQzNode*) {}

void TCockpit::CloseActiveChild() {
    if (QMdiSubWindow* child = m_area->activeSubWindow()) child->close();
}

void TCockpit::ArrangeWindows(TWindowArrangement arrangement) {
    if (arrangement == waCascade)
        m_area->cascadeSubWindows();
    else
        m_area->tileSubWindows();
}

void TCockpit::ShowHelpIndex() {}

bool TCockpit::ExecuteOpenDialog(const QString& filter, QString& location) {
    // One dialog for the session, so that its recent locations stay.
    if (!m_openDialog) m_openDialog = new TfrmOpenUrlDialog(filter, this);
    if (m_openDialog->exec() != QDialog::Accepted) return false;
    location = m_openDialog->Location();
    return true;
}

bool TCockpit::ShowSettingsDialog(const std::shared_ptr<IConsoleSetupItem>&, int) {
    return false;
}
