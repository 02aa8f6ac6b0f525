/*
 * Runs the console's main window: it builds the bars, menus and actions, hosts module windows in
 * an MDI area and takes a server session from connecting to its loss or the closing of the
 * console. The constructor wires the parts and queues Start, which loads the layout, shows the
 * window, connects and then queues the loading of the remaining packages. m_connection decides
 * whether the console counts as connected, and UpdateConnectionStatus brings the status bar, the
 * pane and the menu in line with it. Listeners that arrive with late packages are remembered, so
 * that the settings events they missed can be replayed. The destructor takes global hooks, windows
 * and plug-ins down in a fixed order, because each may call into the others.
 */
#include "Cockpit.h"

#include "AddToFavoritesDialog.h"
#include "AppListSetup.h"
#include "BarManager.h"
#include "ConsoleActionsTable.h"
#include "ConsoleHelp.h"
#include "ConsoleLayout.h"
#include "ConsoleServices.h"
#include "ContentsServices.h"
#include "DocNodePropsDialog.h"
#include "EditActions.h"
#include "FavoritesLinks.h"
#include "HelpViewer.h"
#include "HistoryList.h"
#include "MdiMenuMerge.h"
#include "MenuButtons.h"
#include "SettingsDialog.h"
#include "SmallWindows.h"
#include "StartAside.h"
#include "WhatIsThis.h"
#include "WorkAreaWindows.h"

#include <modkit/QzWebNSHandler.h>

#include <catalog/QzContentNodes.h>
#include <clientkit/ClientIni.h>
#include <clientkit/QzActionShortcuts.h>
#include <corelib/ConsoleActions.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <corelib/IniFiles.h>
#include <coreui/ActnList.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>
#include <coreui/WindowPlacement.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <ctrlkit/DictScriptUtils.h>
#include <ctrlkit/QzBarItems.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/QzLoginProfileDlg.h>
#include <modkit/DictClasses.h>
#include <modkit/FormHost.h>
#include <modkit/QzRunner.h>
#include <modkit/fmFormBase.h>
#include <script/ScriptRegistry.h>
#include <variant/ExceptionText.h>
#include <variant/PackageDemand.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcCockpit, "vorna.cockpit")

namespace {

// The console's busy bracket over a service: set now, removed on every way out.
class TBusyScope {
public:
    // The service is held by plain pointer and must outlive the scope. With nullptr the scope does
    // nothing, so callers need not test for a missing service.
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

// The main menu's sub-menus, each holding the actions of its category in table order.
struct TMainMenu {
    const char* name;
    const char* caption;
    const char* category;
};
// The array's order is the order on the menu bar. CreateBars compares the category with the
// actions' own category text, so a spelling that differs by one letter leaves that menu without
// its actions.
constexpr TMainMenu cMainMenus[] = {
    {"Menu_Console", "&Консоль", "Консоль"},   {"Menu_Edit", "&Правка", "Правка"},
    {"Menu_Data", "&Записи", "Записи"},        {"Menu_Goto", "П&ерейти", "Перейти"},
    {"Menu_Filter", "&Фильтр", "Фильтр"},      {"Menu_Window", "&Окна", "Окна"},
    {"Menu_Setup", "&Настройка", "Настройка"}, {"Menu_Help", "&Справка", "Справка"},
};
// Registered before any item is made, since CreateBars later looks up the indexes of some of these
// by name.
constexpr const char* cBarCategories[] = {"Меню",    "Консоль", "Правка",    "Записи", "Перейти", "Фильтр",
                                          "Справка", "Окна",    "Настройка", "Статус", "Разное"};

// A failing step of building a session's catalog is shown and the next ones still run: the
// session stays open.
void RunShowingError(const std::function<void()>& run) {
    // Catches std::exception and what derives from it; anything else still reaches the caller.
    try {
        run();
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
}

} // namespace

TCockpit::TCockpit(std::unique_ptr<TDeskClientIni> ini, const QStringList& arguments,
                   std::unique_ptr<TfrmSplash> splash, QWidget* parent)
    : QMainWindow(parent), m_ini(std::move(ini)), m_splash(std::move(splash)), m_arguments(arguments),
      m_area(new QMdiArea) {
    setObjectName(QStringLiteral("frmConsole"));
    const QString title =
        m_ini && !m_ini->ApplicationTitle().isEmpty() ? m_ini->ApplicationTitle() : DefaultApplicationTitle;
    setWindowTitle(title);
    setProperty("HelpContext", ConsoleHelpContext);
    setCentralWidget(m_area);
    // The right-click popup of the empty work area comes from this filter, in eventFilter.
    m_area->viewport()->installEventFilter(this);
    // Its windows stay inside as the console gets smaller; one that cannot get small enough is
    // scrolled to.
    new TWorkAreaKeeper(m_area);
    // Must run before the history is made: the window menu, the window bar and the two popups
    // passed to it below are created in here, and so is the action list that the services take.
    CreateBars();
    connect(m_area, &QMdiArea::subWindowActivated, this, &TCockpit::UpdateCurrentWindowCommands);
    UpdateCurrentWindowCommands();

    m_history = std::make_unique<THistoryList>(m_windowMenu, m_appBar, m_backPopup, m_forwardPopup);
    ConsoleModulesInterface = m_history->GetInterface<IConsoleModules>();
    m_services =
        TConsoleServices::Create(*this, m_history.get(), m_bars, ExecuteConsoleActionOf, this, m_actions);
    SetFormHost(std::make_shared<TWidgetFormHost>(m_area));
    m_saveLoadInitialDir.clear();
    m_helpFile = HelpFolder() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                 QStringLiteral(".html");
    // Null is the offline value that IsConnected and IsConnectionNull test for.
    m_connection = Variant::Null();
    if (QAction* disconnect = m_services->GetAction(actDisconnect)) disconnect->setText(OfflineCaption);
    if (auto* about = dynamic_cast<TCustomAction*>(m_services->GetAction(actAbout)))
        about->OnExecute = [this](QObject*) { ShowAboutBox(windowTitle()); };
    if (auto* whatIsThis = dynamic_cast<TCustomAction*>(m_services->GetAction(actWhatIsThis)))
        whatIsThis->OnExecute = [this, whatIsThis](QObject*) {
            if (TWhatIsThisMode::Running()) return;
            // The button stays down while the mode runs.
            whatIsThis->setCheckable(true);
            whatIsThis->setChecked(true);
            // The guard lets the button up however the mode ends, by an exception too; otherwise
            // it would stay pressed with no mode running.
            const auto release = qScopeGuard([whatIsThis] {
                whatIsThis->setChecked(false);
                whatIsThis->setCheckable(false);
            });
            TWhatIsThisMode::Run(m_helpFile);
        };
    // The help viewer is a window of the console's and goes with it.
    THelpViewer::SetOwner(this);
    SetApplicationHelp([this](const QString& helpFile, int command, const QVariant& data) {
        // The active module form is asked first, and its own help request wins over the file and
        // command passed in.
        if (const auto request = ModuleFormHelpRequest(ActiveForm(), HelpFolder(), m_helpFile)) {
            ShowHtmlHelp(*request);
            return;
        }
        THtmlHelpRequest request;
        request.file = helpFile.isEmpty() ? m_helpFile : HelpFilePath(helpFile, HelpFolder());
        // A form's help that may not be shown here (it leaves the help folder, or anyone could
        // have written it) gives way to the console's own.
        if (request.file.isEmpty()) request.file = m_helpFile;
        // A context number of 0 means no topic, so the file is then shown without one, as for any
        // other command.
        if (command == HELP_CONTEXT && data.toInt() != 0) {
            request.command = kHelpContext;
            request.context = data.toInt();
        }
        ShowHtmlHelp(request);
    });

    CreateContentsPane();
    // The transport of a live session is looked at between the keep-alive's calls: a session the
    // server dropped is lost at once (the broker tells the console, ConnectionLost).
    m_connectionWatch = new QTimer(this);
    m_connectionWatch->setInterval(ConnectionWatchPeriodMs);
    connect(m_connectionWatch, &QTimer::timeout, this, [this] {
        // A healthy session returns here without any call to the server. KeepAliveTick runs just
        // when the line is down or the server has ended the session, so that the broker notices
        // the loss and reports it.
        TIntrConnectionBroker* broker = GetBrokerEntry();
        // A session the server ended (its line may stay up) is lost at once too.
        if (!IsConnected() || (broker->GetConnected() && !broker->SessionEndedByServer())) return;
        // Caught here because an exception must not pass from a timer slot into Qt's event loop.
        try {
            broker->KeepAliveTick();
        } catch (const std::exception& e) {
            qCWarning(lcCockpit, "Соединение с сервером приложений: %s", e.what());
        }
    });
    // Comes after the services, the pane and the timer are made, because it uses all three.
    UpdateConnectionStatus(false);
    connect(m_bars, &TBarManager::CustomizingChanged, this, &TCockpit::CustomizingChanged);
    // A style chosen for the console's bars goes to every listed window and to the pane.
    connect(m_bars, &TBarManager::StyleChanged, this, [this] {
        // Remembered because SaveLayout writes m_barStyle and showEvent applies it again.
        m_barStyle = m_bars->Style();
        for (int i = 0; m_history && i < m_history->Count(); ++i)
            m_services->ApplyBarStyle(m_history->Windows(i));
        m_services->ApplyBarStyle(m_contentsPane);
    });

    // Opened inside its screen whatever the layout file says.
    WatchWindowPlacement(this, false);
    // Without a layout file there is no saved placement, so a normal geometry is computed first
    // and the window is then maximised; restoring it later returns to that geometry.
    if (!QFile::exists(LayoutFileName())) {
        if (const QScreen* screen = this->screen())
            setGeometry(FirstRunGeometry(screen->availableGeometry()));
        setWindowState(Qt::WindowMaximized);
        m_contentsPane->move(geometry().left() + 7, geometry().top() + 75);
    }
    // Changing the current directory affects every relative path of the process from here on, so a
    // folder that does not exist is left out.
    const QString units = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir));
    if (!units.isEmpty() && QDir(units).exists()) QDir::setCurrent(units);

    // The user's own shortcuts of the main window's actions live in the layout file.
    m_actionShortcuts = new TQzActionShortcuts(this);
    m_actionShortcuts->setObjectName(QStringLiteral("ActionShortcuts"));
    m_actionShortcuts->SetActionList(m_actions);
    // The console's own settings pages come first in the settings dialog.
    m_setupItem = new TAppListSetupItem(this, this, m_actions, [this] {
        // The settings page turns a list row straight back into a TContentsFormPlaceType, so the
        // order here is part of the contract, and a missing pane still yields one empty caption
        // per place to keep the rows aligned.
        QStringList captions;
        for (const TContentsFormPlaceType type : {ptStayOnTop, ptMDIStyle, ptLeftSide, ptRightSide})
            captions << (m_contentsPane ? m_contentsPane->PlacementButton(type)->Caption() : QString());
        return captions;
    });
    RegisterSetupItem(m_setupItem->GetInterface<IConsoleSetupItem>());

    GlobalEvents()->NotifyConsoleInitialized();
    // This hook and the next capture the console; the destructor replaces both with nullptr before
    // the parts they use are gone.
    InitializeGlobalBeforeConnectEvent(
        [this](TQzConnectionBroker*, bool& allow) { BeforeGlobalConnect(allow); });
    InitializeGlobalDisconnectEvent([this](TObject*) { ServerDisconnected(); });
    // The console ini's lists load once the window is up (LoadPendingPackages); a registry asked
    // before then loads them itself.
    if (m_ini) {
        SetPendingPackagesLoader([this](TPackageListKind last) { LoadPackageLists(last); });
    }
    m_services->UpdateActionsState(nullptr);
    // Queued so that the window is fully constructed and the event loop is running before the
    // layout loads and the connection dialogs can open.
    QMetaObject::invokeMethod(this, &TCockpit::Start, Qt::QueuedConnection);
}

// Later steps rely on earlier ones: categories before the items that look them up, actions before
// the menus that pick them by category, and the menus before the popups. The object names given
// here also identify the bars, so renaming one affects what is stored under the old name.
void TCockpit::CreateBars() {
    m_bars = new TBarManager(this);
    m_bars->setObjectName(QStringLiteral("BarManager"));
    for (const char* category : cBarCategories)
        m_bars->AddCategory(QString::fromUtf8(category));
    TBar* mainMenu = m_bars->AddMainMenuBar(menuBar());
    mainMenu->SetCaption(QStringLiteral("Главное меню"));
    mainMenu->setObjectName(MainMenuBarName);
    auto* consoleToolBar = addToolBar(QStringLiteral("Консоль"));
    OpenMenusOnClick(consoleToolBar);
    consoleToolBar->setObjectName(QStringLiteral("ConsoleBar"));
    TBar* consoleBar = m_bars->AddBar(consoleToolBar);
    consoleBar->setObjectName(consoleToolBar->objectName());
    auto* appToolBar = addToolBar(QStringLiteral("Панель окон"));
    OpenMenusOnClick(appToolBar);
    appToolBar->setObjectName(QStringLiteral("AppBar"));
    m_appBar = m_bars->AddBar(appToolBar);
    m_appBar->setObjectName(appToolBar->objectName());
    m_backPopup = new TBarPopupMenu(this);
    m_forwardPopup = new TBarPopupMenu(this);

    auto* statusBarTools = new QToolBar(QStringLiteral("Статус"));
    statusBarTools->setObjectName(QStringLiteral("StatusBar"));
    addToolBar(Qt::BottomToolBarArea, statusBarTools);
    TBar* status = m_bars->AddBar(statusBarTools);
    status->setObjectName(statusBarTools->objectName());
    m_appServer = new TBarStatic(m_bars, this);
    m_appServer->SetName(AppServerItemName);
    m_statusText = new TBarStatic(m_bars, this);
    m_statusText->SetName(StatusTextItemName);
    auto* progress = new TBarProgress(m_bars, this);
    progress->SetName(ProgressItemName);
    // Visible just while the bars are being customised, so the user can place it;
    // CustomizingChanged switches it to always visible for that time and back.
    progress->SetVisible(ivInCustomizing);
    auto* user = new TBarStatic(m_bars, this);
    user->SetName(CurrentUserItemName);
    auto* role = new TBarStatic(m_bars, this);
    role->SetName(CurrentRoleItemName);
    for (TBarItem* item : std::initializer_list<TBarItem*>{m_appServer, m_statusText, progress, user, role})
        status->ItemLinks().Add(item);
    // Not linked to any bar here. DragAppRun finds it by type and uses this one item for the links
    // the user drags out of the catalog.
    auto* appRun = new TQzBarAppRun(m_bars, this);
    appRun->SetName(AppRunItemName);
    appRun->SetCaption(AppRunCaption);
    appRun->SetCategory(m_bars->CategoryIndex(QStringLiteral("Разное")));

    m_actions = new TActionList(this);
    const std::vector<TQzConsoleAction*> consoleActions =
        CreateMainFormActions(m_actions, ExecuteConsoleActionOf);
    auto* globalParams = new TCustomAction(this);
    globalParams->setObjectName(GlobalParamsActionName);
    globalParams->setText(GlobalParamsCaption);
    globalParams->SetCategory(QStringLiteral("Настройка"));
    globalParams->SetActionList(m_actions);
    globalParams->OnExecute = [this](QObject*) { ExecuteGlobalParams(); };
    m_editActions = new TStandardEditActions(this, m_actions);
    // Qt answers a shortcut when its action belongs to a widget, so the actions are added to the
    // window itself; their keys then work even for an action that no bar or menu shows.
    for (int i = 0; i < m_actions->ActionCount(); ++i)
        addAction(m_actions->Actions(i));

    // The main menu: a sub-menu per category with the buttons of its actions.
    const auto button = [this](QAction* action) {
        // Makes a new item on each call, named from the part of the action's object name after the
        // first underscore: x_Close gives Menu_Close, and x_Close_All gives Menu_Close_All.
        auto* item = new TBarButton(m_bars, this);
        item->SetName(QStringLiteral("Menu_") + action->objectName().section(u'_', 1));
        item->SetAction(action);
        return item;
    };
    for (const TMainMenu& menu : cMainMenus) {
        // The user's own menus come before the help, empty and hidden until a plug-in or a
        // script puts items into them.
        if (qstrcmp(menu.name, "Menu_Help") == 0)
            for (int i = 0; i < UserMenuCount; ++i) {
                // The first menu has the plain caption and the later ones a number: index 1 gets
                // the suffix 1 and index 2 the suffix 2. The name, unlike the caption, comes from
                // UserMenuName for all of them.
                auto* userMenu = new TBarSubItem(m_bars, this);
                userMenu->SetName(UserMenuName(i));
                userMenu->SetCaption(i == 0 ? UserMenuCaption
                                            : UserMenuCaption + QStringLiteral(" %1").arg(i));
                userMenu->SetCategory(m_bars->CategoryIndex(QStringLiteral("Меню")));
                userMenu->SetVisible(ivNever);
                m_bars->MainMenuBar()->ItemLinks().Add(userMenu);
            }
        auto* subItem = new TBarSubItem(m_bars, this);
        subItem->SetName(QString::fromLatin1(menu.name));
        subItem->SetCaption(QString::fromUtf8(menu.caption));
        m_bars->MainMenuBar()->ItemLinks().Add(subItem);
        // Remembered for two users: the history, which gets this menu in the constructor, and the
        // menu merge, which inserts a document's menus before it.
        if (subItem->Name() == WindowMenuName) {
            m_windowMenu = subItem;
            auto* current = new TBarSubItem(m_bars, this);
            current->SetName(QStringLiteral("Menu_CurWnd"));
            current->SetCaption(QStringLiteral("Текущее окно"));
            const std::pair<TCurrentWindowCommand, const char*> commands[] = {{cwMinimize, "Свернуть"},
                                                                              {cwMaximize, "Развернуть"},
                                                                              {cwRestore, "Восстановить"},
                                                                              {cwClose, "Закрыть"}};
            for (const auto& [tag, caption] : commands) {
                auto* command = new TBarButton(m_bars, this);
                command->SetCaption(QString::fromUtf8(caption));
                // The tag carries the command. CurrentWindowCommand switches on it, and
                // UpdateCurrentWindowCommands uses it to decide which buttons to enable.
                command->SetTag(tag);
                command->OnClick = [this](TBarButton* sender) { CurrentWindowCommand(sender->Tag()); };
                current->ItemLinks().Add(command);
                m_currentWindowCommands.push_back(command);
            }
            // Added before the category's actions, so the current window's sub-menu stands at the
            // top.
            subItem->ItemLinks().Add(current);
        }
        const QString category = QString::fromUtf8(menu.category);
        for (int i = 0; i < m_actions->ActionCount(); ++i) {
            auto* action = dynamic_cast<TCustomAction*>(m_actions->Actions(i));
            if (action && action->Category() == category) subItem->ItemLinks().Add(button(action));
        }
    }
    // The tool bar takes the console actions that have an icon; those without one stay in the
    // menu.
    for (TQzConsoleAction* action : consoleActions)
        if (action->Category() == QStringLiteral("Консоль") && !action->icon().isNull())
            consoleBar->ItemLinks().Add(button(action));
    // The active document window's menus stand in the main menu before "Окна".
    m_menuMerge = new TMdiMenuMerge(
        menuBar(),
        [this]() -> QAction* {
            // The link is looked up each time the merge asks, not stored, because loading or
            // customising the bars can replace links. The menu may be linked elsewhere too, so the
            // container is compared with the menu bar.
            if (!m_windowMenu) return nullptr;
            for (TBarItemLink* link : m_windowMenu->Links())
                if (link->Container() == menuBar()) return link;
            return nullptr;
        },
        this);

    // The work space's popup: the window commands and the bars' customizing.
    m_mainFormPopup = new TBarPopupMenu(this);
    m_mainFormPopup->setObjectName(MainFormPopupName);
    for (TQzConsoleAction* action : consoleActions)
        if (action->Category() == QStringLiteral("Окна")) m_mainFormPopup->ItemLinks().Add(button(action));

    // The window bar's popups: over a window's button (its window becomes the active one first),
    // and over the rest of the bar.
    m_appBarButtonPopup = new TBarPopupMenu(this);
    m_appBarButtonPopup->setObjectName(QStringLiteral("Popup_BtnOnAppBar"));
    m_appBarPopup = new TBarPopupMenu(this);
    m_appBarPopup->setObjectName(QStringLiteral("Popup_OnAppBar"));
    // Gives nullptr for a code missing from the table, while the button helper reads the action's
    // name. Each code listed below must therefore exist among the console actions.
    const auto codeAction = [&consoleActions](TConsoleAction code) -> QAction* {
        for (TQzConsoleAction* action : consoleActions)
            if (action->ConsoleAction() == code) return action;
        return nullptr;
    };
    for (const TConsoleAction code : {actAddToFavorities, actClose, actCloseAll})
        m_appBarButtonPopup->ItemLinks().Add(button(codeAction(code)));
    // Index 1 is actClose, so a separator sets the favourites command apart from the two closing
    // ones.
    if (TBarItemLink* afterFirst = m_appBarButtonPopup->ItemLinks().Items(1)) afterFirst->SetBeginGroup(true);
    for (const TConsoleAction code : {actWinHorArrange, actWinVertArrange, actWinCascade, actCloseAll})
        m_appBarPopup->ItemLinks().Add(button(codeAction(code)));
    // With the default policy the main window would show its own menu of tool bars; this one makes
    // the tool bar emit the signal connected below.
    appToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(appToolBar, &QToolBar::customContextMenuRequested, this,
            [this, appToolBar](const QPoint& position) { ShowAppBarPopup(appToolBar, position); });
}

void TCockpit::ShowAppBarPopup(QToolBar* bar, const QPoint& position) {
    const auto* link = qobject_cast<TBarItemLink*>(bar->actionAt(position));
    // The action under the mouse leads to its link, the link to its item and the item to a window
    // in the history. Empty space, or a button that belongs to no window, gives -1 and so the
    // bar's general popup.
    const int index = link ? m_history->IndexOfButton(qobject_cast<TBarButton*>(link->Item())) : -1;
    TBarPopupMenu* popup = m_appBarPopup;
    if (index >= 0) {
        // Comes before the popup opens, because the popup's commands act on the current window,
        // which need not be the one under the mouse.
        m_history->Activate(index);
        popup = m_appBarButtonPopup;
    }
    popup->Menu()->popup(bar->mapToGlobal(position));
}

void TCockpit::CreateContentsPane() {
    // The pane makes the catalog services and publishes them; it shows itself on an empty desktop.
    m_contentsPane = new TfrmContents(this, m_history.get());
    // Its tree frame outlives the console: the hook holds the console weakly.
    m_contentsPane->OnDragAppRun = [console = QPointer<TCockpit>(this)](TCustomQzDocumentNode* node) {
        if (console) console->DragAppRun(node);
    };
    // The favourites pages name and place their entries through the console's own dialogs.
    FavoritesDialogs().documentProps = [](const QString& caption, QString& title, QString& file,
                                          const QString& filter) {
        // Execute takes the filter before the file, while the hook receives them the other way
        // round.
        return TfrmDocNodeProps::Execute(caption, title, filter, file);
    };
    FavoritesDialogs().addToFavorites = [](const QString& title, TCustomQzContents& catalog,
                                           const TClassInfo& nodeClass, TCustomQzNode* focused) {
        return TfrmAddToFavorities::Execute(title, catalog, &nodeClass, focused);
    };
    // The console keeps its own reference to the catalog services, which the destructor releases
    // after the pane is deleted.
    m_contents = m_contentsPane->Contents();
    m_history->OnReopenContents = [this] {
        if (m_contentsPane) m_contentsPane->ShowOnEmptyDesktop();
    };
}

TCockpit::~TCockpit() {
    // Set first: with it UpdateConnectionStatus and ConnectionLost leave the captions alone and
    // show no message while the window is being taken apart.
    m_destroying = true;
    // Nothing not loaded yet loads while the console goes.
    if (m_ini) {
        SetPendingPackagesLoader(nullptr);
    }
    // This hook and the two below are process-wide. They are emptied before the pane and the help
    // owner go, so no other code can reach this console through them.
    FavoritesDialogs() = TFavoritesDialogs();
    SetApplicationHelp(nullptr);
    THelpViewer::SetOwner(nullptr);
    // Deleted by hand, ahead of the pane and the actions it refers to, instead of waiting for the
    // QObject parent to do it.
    delete m_setupItem;
    m_setupItem = nullptr;
    // A console that ends before LoadLayout finished has just its defaults, and saving those would
    // overwrite the user's stored layout.
    if (m_layoutLoaded) {
        NotifySettingsEvent(sekBeforeSaveSettings);
        if (m_contentsPane->IsShown()) m_contentsPane->ShowOrHide(false);
        // A destructor must not let an exception out, so a failed save is logged and the clean-up
        // goes on.
        try {
            SaveLayout();
        } catch (const std::exception& e) {
            qWarning("Сохранение настроек консоли: %s", e.what());
        }
        NotifySettingsEvent(sekAfterSaveSettings);
    }
    // Deleting sub-windows below makes the area emit activation signals, whose handlers would work
    // with parts that are already gone.
    disconnect(m_area, nullptr, this, nullptr);
    InitializeGlobalBeforeConnectEvent(nullptr);
    InitializeGlobalDisconnectEvent(nullptr);
    if (m_history) {
        // Emptying the history would otherwise bring the pane back through OnReopenContents, right
        // before it is deleted.
        m_history->SetReopenContents(false);
        m_history->Clear();
    }
    delete m_contentsPane.data();
    m_contents.reset();
    // Windows of plug-in modules go before the plug-ins' libraries do.
    for (QMdiSubWindow* subWindow : m_area->subWindowList())
        delete subWindow;
    // The ini is optional throughout, since the console can run without one. Plug-ins and runners
    // go first; the packages follow after the module runners and the dictionaries are released.
    if (m_ini) {
        m_ini->UnloadPlugins();
        m_ini->UnloadRunners();
    }
    FreeModuleRunners();
    DoneScriptDictionaries();
    DoneMDDictionaries();
    if (m_ini) m_ini->UnLoadPackages();
    m_ini.reset();
    m_contents.reset();
    ConsoleInterface.reset();
    ConsoleModulesInterface.reset();
    m_services.reset();
    m_connection = Variant::Null();
    m_history.reset();
}

QString TCockpit::LayoutFileName() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile));
}

// Runs once, from the event loop. The saved placement is loaded before show, so the window opens
// where it belongs instead of jumping there.
void TCockpit::Start() {
    if (m_started) return;
    m_started = true;
    {
        // The scope ends before ConnectAtStart, because ConnectToServer sets and clears the busy
        // state for itself.
        TBusyScope busy(m_services.get());
        LoadLayout();
        RegisterHttpNameSpace(this, m_ini && m_ini->RegisterNameSpace());
        show();
        raise();
        if (m_splash) {
            // The console is painted and its pending events handled before the splash is hidden,
            // so the user does not see an empty frame in between.
            repaint();
            QCoreApplication::processEvents();
            // It stays, hidden, to gather the packages that fail until they are all loaded.
            m_splash->hide();
        }
        m_contentsPane->ShowOnEmptyDesktop();
    }
    ConnectAtStart();
    // After the connection: its waits run event loops of their own, and the packages are what
    // a shown, connected console can do without for a moment.
    QMetaObject::invokeMethod(this, &TCockpit::LoadPendingPackages, Qt::QueuedConnection);
}

// Loads the console ini's lists up to the given kind, once. It can be reached from
// LoadPendingPackages or earlier, from a registry that needs the packages, so it returns at once
// when nothing is pending.
void TCockpit::LoadPackageLists(TPackageListKind last) {
    if (!m_ini || !m_ini->Pending(last)) return;
    const auto snapshot = [](const std::shared_ptr<TCustomActionsService>& service) {
        return service ? service->Hookers().Snapshot() : std::vector<IInterfacePtr>();
    };
    // Taken before loading, to tell afterwards which listeners the packages added. The catalog
    // services may be missing, which gives an empty list.
    const std::vector<IInterfacePtr> console = snapshot(m_services), contents = snapshot(m_contents);
    m_ini->LoadPending(last);
    // Before the layout is loaded they hear its settings events with the others.
    if (!m_layoutLoaded) return;
    // Keeps what is in the second list but not in the first: with A and B before and A, B and C
    // after, C is late. The references are weak, so a listener released before the replay is not
    // kept alive by this list.
    const auto keepNew = [](const std::vector<IInterfacePtr>& before, const std::vector<IInterfacePtr>& now,
                            std::vector<std::weak_ptr<IInterface>>& late) {
        for (const IInterfacePtr& hooker : now)
            if (std::find(before.cbegin(), before.cend(), hooker) == before.cend()) late.push_back(hooker);
    };
    keepNew(console, snapshot(m_services), m_lateConsoleHookers);
    keepNew(contents, snapshot(m_contents), m_lateContentsHookers);
}

void TCockpit::LoadPendingPackages() {
    // A console the user closed already goes without them.
    if (m_destroying || m_closeAccepted) return;
    LoadPackageLists(plkPlugins);
    // Turns the weak list into strong references that hold the listeners through the replay, and
    // empties it so that no listener gets the events twice.
    const auto alive = [](std::vector<std::weak_ptr<IInterface>>& late) {
        std::vector<IInterfacePtr> hookers;
        for (const std::weak_ptr<IInterface>& hooker : late)
            if (IInterfacePtr live = hooker.lock()) hookers.push_back(std::move(live));
        late.clear();
        return hookers;
    };
    const std::vector<IInterfacePtr> console = alive(m_lateConsoleHookers);
    const std::vector<IInterfacePtr> contents = alive(m_lateContentsHookers);
    if (!console.empty() || !contents.empty()) {
        // What the packages' listeners missed by coming after LoadLayout, in its order.
        TBusyScope busy(m_services.get());
        // The events go to the late listeners alone; the others heard them in LoadLayout.
        TCustomActionsService::NotifySettingsEvent(sekBeforeLoadSettings, console);
        TCustomActionsService::NotifySettingsEvent(sekBeforeLoadSettings, contents);
        ReloadBarLayout();
        TCustomActionsService::NotifySettingsEvent(sekAfterLoadSettings, console);
        TCustomActionsService::NotifySettingsEvent(sekAfterLoadSettings, contents);
    }
    // A session's catalog built before the packages came is built again, with their groups,
    // pages and document kinds.
    if (std::exchange(m_catalogMissesPackages, false) && IsConnected() && m_contents) {
        // Reached once at most per catalog that was built too early, as the flag is cleared by the
        // test itself. RestoreLastState runs again, but AutoRunContents does not, so the start
        // modules are not opened a second time.
        TBusyScope busy(m_contents.get());
        RebuildCatalogGroups();
        m_contentsPane->AfterConnect();
        RunShowingError([this] { m_contents->RestoreLastState(); });
    }
    m_services->UpdateActionsState(nullptr);
    ReleaseStartPool();
    if (m_splash) {
        // The splash has gathered the failures by now, so it asks before it is destroyed; the
        // answer is acted on after it is gone.
        const bool closeConsole = m_splash->AskToClose();
        m_splash.reset();
        if (closeConsole) QCoreApplication::quit();
    }
}

// Fills in links and shortcuts that the first load could not match because their items came with
// the late packages. It relies on LoadLayout having given m_actionShortcuts its file name.
void TCockpit::ReloadBarLayout() {
    {
        TMemIniFile layout(LayoutFileName());
        LoadBarManagerLinks(layout, objectName(), *m_bars);
    }
    m_actionShortcuts->Load();
    m_contentsPane->LoadMissedBarLinks();
}

void TCockpit::LoadLayout() {
    LoginDialogHelpContext1 = LoginDialogHelpContext;
    LoginDialogHelpContext2 = LoginDialogHelpContext;
    // The console ini's lists load after the window shows (LoadPendingPackages).
    InitScriptDictionaries();
    InitMDDictionaries();
    NotifySettingsEvent(sekBeforeLoadSettings);
    {
        TMemIniFile layout(LayoutFileName());
        LoadWindowPlacement(layout, MainConsoleSection, *this);
        const TBarManagerLayout bars = LoadBarManager(layout, objectName(), *m_bars, this);
        // Kept here and put on the bars in showEvent, when the window appears.
        m_barStyle = bars.style;
        m_saveLoadInitialDir = bars.saveLoadInitialDir;
    }
    m_actionShortcuts->SetIniFilename(LayoutFileName());
    m_actionShortcuts->Load();
    // Connected after the placement and the bars are loaded, so window activations do not touch
    // half-loaded bars. The unique connection keeps a repeated call from doubling the handler.
    connect(m_area, &QMdiArea::subWindowActivated, this, &TCockpit::ActiveFormChanged, Qt::UniqueConnection);
    m_contentsPane->LoadLayout();
    // Made only when no item has this name yet, so the layout's reference to it finds one item and
    // not two.
    if (!m_bars->ItemByName(CustomizePopupItemName)) {
        auto* customize = new TBarButton(m_bars, this);
        customize->SetName(CustomizePopupItemName);
        customize->SetCaption(QStringLiteral("Настройка..."));
        customize->OnClick = [this](TBarButton*) { m_bars->SetCustomizing(!m_bars->Customizing()); };
    }
    TBarItem* customize = m_bars->ItemByName(CustomizePopupItemName);
    // The popup may already hold the link, so it is searched first; otherwise the command would
    // appear twice.
    const TBarItemLinks popupLinks = m_mainFormPopup->ItemLinks();
    bool linked = false;
    for (int i = 0; i < popupLinks.Count(); ++i)
        linked = linked || popupLinks.Items(i)->Item() == customize;
    if (!linked)
        if (TBarItemLink* link = m_mainFormPopup->ItemLinks().Add(customize)) link->SetBeginGroup(true);
    // From here on LoadPackageLists records new listeners as late, and the destructor is allowed
    // to save. It is set before the closing event, so packages loaded by a listener of that event
    // are counted as late as well.
    m_layoutLoaded = true;
    NotifySettingsEvent(sekAfterLoadSettings);
}

void TCockpit::SaveLayout() {
    TMemIniFile layout(LayoutFileName());
    SaveWindowPlacement(layout, MainConsoleSection, *this);
    SaveBarManager(layout, objectName(), *m_bars, {m_barStyle, m_saveLoadInitialDir}, this);
    // The folder may not exist on a first run, and the file could not be written without it.
    QDir().mkpath(QFileInfo(LayoutFileName()).absolutePath());
    layout.UpdateFile();
    // The shortcuts go into the same file, so they are written after the in-memory copy above is
    // flushed. Flushing it afterwards would put older contents back over them.
    m_actionShortcuts->SaveToFile(LayoutFileName());
    m_contentsPane->SaveLayout();
}

// The first application-run item found serves as the pattern for the drag. What is to be run is
// stored on the new link and not on the item, so one item can stand on the bars for many
// documents. Gives nullptr without a node or an item.
TBarItemLink* TCockpit::DragAppRun(TCustomQzDocumentNode* node) {
    if (!node) return nullptr;
    TQzBarAppRun* item = nullptr;
    for (int i = 0; i < m_bars->ItemCount() && !item; ++i)
        item = qobject_cast<TQzBarAppRun*>(m_bars->Items(i));
    if (!item) return nullptr;
    return m_bars->DragItem(item, this, [node](TBarItemLink* link) { UpdateBarAppRunParams(link, node); });
}

void TCockpit::NotifySettingsEvent(TSettingsEventKind kind) {
    // Console listeners hear an event before catalog listeners; LoadPendingPackages keeps the same
    // order when it replays the events.
    if (m_services) m_services->NotifySettingsEvent(kind);
    if (m_contents) m_contents->NotifySettingsEvent(kind);
}

void TCockpit::ActiveFormChanged() {
    // Qt's own entries of a document window's system menu carry keys (Ctrl+F4 closes): the
    // console's window commands answer those keys, and two owners of one key cancel each other.
    for (QMdiSubWindow* window : m_area->subWindowList())
        if (QMenu* menu = window->systemMenu())
            for (QAction* entry : menu->actions())
                if (!entry->shortcut().isEmpty()) entry->setShortcut(QKeySequence());
    // Installing the same filter again does not double it, so going through all windows on each
    // activation simply picks up the new ones.
    for (QMdiSubWindow* window : m_area->subWindowList())
        window->installEventFilter(this);
    QMdiSubWindow* child = m_area->activeSubWindow();
    if (child) {
        // The flag is taken and cleared in one step, so it affects one activation. When no window
        // is active it stays set for the next one.
        if (std::exchange(m_maximizeNextActive, false) && !child->isMaximized()) child->showMaximized();
        if (m_history && child->widget()) m_history->ActivateWindow(child->widget());
    }
    QWidget* active = child ? child->widget() : nullptr;
    // Merging is skipped when the form's menus already stand in the bar, which spares the menu a
    // rebuild at each activation signal.
    if (m_menuMerge && m_menuMerge->MergedForm() != active) m_menuMerge->Merge(active);
    if (m_services) m_services->UpdateActionsState(nullptr);
}

void TCockpit::CustomizingChanged(bool customizing) {
    auto* progress = m_bars->ItemByNameAs<TBarProgress>(ProgressItemName);
    if (customizing) {
        // Noted before the listeners are told, so that the pane can be put back as it was, shown
        // or hidden, when customising ends.
        m_contentsVisibleBeforeCustomizing = IsContentsVisible();
        // The window buttons come and go with the open windows, so they are taken off while the
        // user arranges the lasting items.
        m_history->SetButtonsShown(false);
        if (progress) {
            progress->SetCaption(QStringLiteral("Прогресс"));
            progress->SetVisible(ivAlways);
        }
        m_services->NotifyCustomizingForm(nullptr, true);
        m_services->UpdateActionsState(nullptr);
        return;
    }
    SetContentsVisible(m_contentsVisibleBeforeCustomizing);
    m_history->SetButtonsShown(true);
    if (progress) {
        progress->SetVisible(ivInCustomizing);
        progress->SetCaption(QString());
    }
    // Declared before the notification, so the actions are refreshed even when a listener throws.
    const auto update = qScopeGuard([this] { m_services->UpdateActionsState(nullptr); });
    m_services->NotifyCustomizingForm(nullptr, false);
}

QMdiSubWindow* TCockpit::CurrentWindow() const {
    // While a menu or another window of the console has the focus, the area has no active window:
    // its current one is the window the user worked in last.
    QMdiSubWindow* child = m_area->currentSubWindow();
    return child && child->isVisible() ? child : nullptr;
}

void TCockpit::UpdateCurrentWindowCommands() {
    QMdiSubWindow* child = CurrentWindow();
    // The state is watched because maximising or minimising a window does not activate another
    // one. The method runs many times for the same window, hence the unique connection.
    if (child)
        connect(child, &QMdiSubWindow::windowStateChanged, this, &TCockpit::UpdateCurrentWindowCommands,
                Qt::UniqueConnection);
    const bool minimized = child && child->isMinimized();
    const bool maximized = child && child->isMaximized();
    // For a maximised window this leaves minimise, restore and close enabled and maximise
    // disabled. Without a window both states are false, so restore is disabled along with the
    // rest.
    for (TBarButton* command : m_currentWindowCommands) {
        bool enabled = child != nullptr;
        if (command->Tag() == cwMinimize) enabled = enabled && !minimized;
        if (command->Tag() == cwMaximize) enabled = enabled && !maximized;
        if (command->Tag() == cwRestore) enabled = minimized || maximized;
        command->SetEnabled(enabled);
    }
}

void TCockpit::CurrentWindowCommand(int command) {
    QMdiSubWindow* child = CurrentWindow();
    if (!child) return;
    switch (command) {
    case cwMinimize:
        child->showMinimized();
        break;
    case cwMaximize:
        child->showMaximized();
        break;
    case cwRestore:
        child->showNormal();
        break;
    case cwClose:
        child->close();
        break;
    default:
        break;
    }
}

void TCockpit::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_bars->SetStyle(m_barStyle);
    if (m_services && m_contentsPane) m_services->ApplyBarStyle(m_contentsPane);
}

bool TCockpit::eventFilter(QObject* watched, QEvent* event) {
    // A spontaneous hide comes from the window system, for example when the whole console is
    // minimised, and is not a document going away. Of the others, just the area's current,
    // maximised window matters here.
    if (event->type() == QEvent::Hide && !event->spontaneous())
        if (auto* child = qobject_cast<QMdiSubWindow*>(watched); child && child->mdiArea() == m_area &&
                                                                 child->isMaximized() &&
                                                                 child == m_area->currentSubWindow()) {
            // A window that stays takes the place, maximised; the last one leaves none to take it.
            const QList<QMdiSubWindow*> windows = m_area->subWindowList();
            // With a maximised window and another visible one, hiding the first sets the flag and
            // ActiveFormChanged maximises the second. When the remaining windows are all hidden it
            // stays false.
            m_maximizeNextActive =
                std::any_of(windows.cbegin(), windows.cend(), [child](const QMdiSubWindow* window) {
                    return window != child && window->isVisible();
                });
            m_hiddenMaximized = child;
        }
    // Qt hides a window for a moment while it maximises or restores it: one that shows again did
    // not go, and no other window is to take its place maximised.
    if (event->type() == QEvent::Show && !event->spontaneous() && m_hiddenMaximized &&
        watched == m_hiddenMaximized.data()) {
        // Undoes what the hide above noted, before an activation can act on it.
        m_maximizeNextActive = false;
        m_hiddenMaximized = nullptr;
    }
    if (watched == m_area->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            m_mainFormPopup->Menu()->popup(mouse->globalPosition().toPoint());
            // The release is consumed, so the area does not handle the same click as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TCockpit::ConnectAtStart() {
    const TStartupConnect start = ChooseStartupConnect(m_arguments, m_ini ? m_ini->AutoConnect() : QString());
    // A connection the user has to take part in reports its failure in a message; a silent one,
    // below, does not.
    if (!start.Silent()) {
        try {
            ConnectToServer(start.serverName);
        } catch (const std::exception& e) {
            ErrorMsg(ExceptionText(e));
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
    // Connecting can run event loops of its own, for the login dialog for example, so a second
    // request may arrive in the middle of the first and is dropped.
    if (m_connecting) return;
    const QString previousCaption = m_appServer->Caption();
    TBusyScope busy(m_services.get());
    // Besides guarding against re-entry, this flag tells BeforeGlobalConnect that the broker is
    // connecting on the console's behalf, so the attempt is let through.
    m_connecting = true;
    const auto done = qScopeGuard([this] { m_connecting = false; });
    ShowStatusText(ConnectingText);
    if (IsConnected() && HasDocumentWindows()) {
        WarningMsg(CloseWindowsFirstText);
        return;
    }
    try {
        // The old session's catalog state is saved while that session still exists; the next line
        // gives it up.
        if (IsConnected() && m_contents) m_contents->SaveLastState();
        m_connection = Variant::Null();
        m_connection = DoConnect(!HasDocumentWindows(), name, QString());
        UpdateConnectionStatus(IsConnected());
        // DoConnect can come back without a session and without an exception, so the result is
        // tested before the loss handler is installed and the catalog is built.
        if (IsConnected()) {
            InitializeAbnormalDisconnectEvent([this](TObject*) { ConnectionLost(); },
                                              AbnormalDisconnectPeriodMs);
            AfterConnect();
        }
    } catch (...) {
        UpdateConnectionStatus(false);
        m_appServer->SetCaption(previousCaption);
        ShowStatusText(QString());
        // Passed on after the console is back in its offline state, so that each caller decides
        // whether the user sees the error.
        throw;
    }
    ShowStatusText(QString());
}

void TCockpit::AfterConnect() {
    if (!IsConnected() || !m_contents) return;
    TBusyScope busy(m_contents.get());
    RebuildCatalogGroups();
    // Read after the rebuild, because building the groups can itself trigger the loading of
    // pending lists. If some are still pending, LoadPendingPackages will build the catalog once
    // more.
    m_catalogMissesPackages = m_ini && m_ini->Pending();
    m_contentsPane->AfterConnect();
    // Restoring and auto-running share one step: if the restore fails, the start modules are not
    // run, but the global parameters below are still asked for.
    RunShowingError([this] {
        m_contents->RestoreLastState();
        m_contents->AutoRunContents();
    });
    RunShowingError([this] { ExecuteGlobalParams(); });
    m_services->UpdateActionsState(nullptr);
}

void TCockpit::RebuildCatalogGroups() {
    // One step for both: when the groups fail, the dictionaries are not refreshed and the error is
    // shown once.
    RunShowingError([this] {
        m_contents->RebuildGroups();
        DictionaryList()->RefreshDictionaries();
    });
}

void TCockpit::ExecuteGlobalParams() {
    // No parameter, nothing to ask or to restore: the dialog is made when there is one.
    if (GlobalUserParams().Count() == 0) return;
    // Made once and kept. It is given the layout file and the main section for its stored values,
    // the same file the window's placement is in.
    if (!m_paramsDialog) {
        m_paramsDialog = new TDCEnterParamsDlg(this);
        m_paramsDialog->setObjectName(QStringLiteral("dlgEnterParams"));
        m_paramsDialog->SetCaption(GlobalParamsDialogCaption);
        m_paramsDialog->SetIniFileName(LayoutFileName());
        m_paramsDialog->SetSectionName(MainConsoleSection);
    }
    // Handed over on each call, since the set of parameters can differ between sessions. The
    // dialog's values return to the global ones on OK; cancelling leaves those unchanged.
    m_paramsDialog->SetParams(GlobalUserParams());
    if (m_paramsDialog->Execute(this) == mrOk) GlobalUserParams().AssignValues(m_paramsDialog->Params());
}

// The catalog pane can be in the history's list as well, and it does not count: with the pane
// alone the answer is false, so it does not stand in the way of a new connection.
bool TCockpit::HasDocumentWindows() const {
    if (!m_history) return false;
    for (int i = 0; i < m_history->Count(); ++i)
        if (m_history->Windows(i) != m_contentsPane) return true;
    return false;
}

// Expects m_connection to be set already when called with true; with false it drops the session
// itself. It can be called repeatedly for the same state.
void TCockpit::UpdateConnectionStatus(bool connected) {
    QIcon icon;
    // "Автономная работа" is ticked exactly while the console is offline.
    if (QAction* offline = m_services ? m_services->GetAction(actDisconnect) : nullptr)
        offline->setChecked(!connected);
    if (connected) {
        m_appServer->SetCaption(GetGlobalAppServerName());
        m_contentsPane->SetServerCaption(GetGlobalAppServerName());
        GetQzImagesIcon(QStringLiteral("Qz_CONNECTED"), icon);
        m_appServer->SetIcon(icon);
        m_appServer->SetHint(QString());
        // The watch runs only between this start and the stop below, that is, while a session is
        // shown as live.
        m_connectionWatch->start();
        return;
    }
    m_connectionWatch->stop();
    if (!m_connection.IsNull()) m_connection = Variant::Null();
    // The session is given up even during destruction, but the captions and icons are then left
    // alone.
    if (m_destroying) return;
    m_appServer->SetCaption(OfflineCaption);
    m_contentsPane->SetServerCaption(OfflineCaption);
    GetQzImagesIcon(QStringLiteral("Qz_DISCONNECTED"), icon);
    m_appServer->SetIcon(icon);
    m_appServer->SetHint(QString());
}

void TCockpit::ServerDisconnected() {
    if (HasDocumentWindows()) WarningMsg(ConnectionLostText);
    UpdateConnectionStatus(false);
    if (m_services) m_services->UpdateActionsState(nullptr);
}

void TCockpit::ConnectionLost() {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    // The reason and its origin are read before the session is dropped below. The log line also
    // precedes the status change, because the caption still shows the server's name at that point.
    const QString reason = broker->LostReason();
    const bool byServer = broker->LostByServer();
    qCWarning(lcCockpit, "Соединение с сервером приложений \"%s\" разорвано: %s",
              qUtf8Printable(m_appServer->Caption()), qUtf8Printable(reason));
    UpdateConnectionStatus(false);
    if (!m_destroying && !reason.isEmpty()) {
        const QString caption = (byServer ? SessionEndedCaption : LostConnectionCaption).arg(reason);
        // Comes after UpdateConnectionStatus, which writes the plain offline caption and clears
        // the hint; the other way round the reason would be lost.
        m_appServer->SetCaption(caption);
        m_appServer->SetHint(caption);
    }
    if (m_services) m_services->UpdateActionsState(nullptr);
    // The server's own words are told once, whatever windows are open.
    if (byServer) {
        if (!m_destroying) WarningMsg(reason);
    } else if (HasDocumentWindows()) {
        WarningMsg(ConnectionLostText);
    }
}

void TCockpit::BeforeGlobalConnect(bool& allow) {
    // While the console itself is connecting, or a session exists, the attempt is allowed as it
    // is. Any other one is refused here and replaced by the console's own connection, so that the
    // status, the catalog and the loss handler are set up with it.
    if (m_connecting || IsConnected()) return;
    allow = false;
    // Queued because this runs inside the broker's own connection attempt, which has to return
    // with the refusal before a new one starts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                ConnectToServer(QString());
            } catch (const std::exception& e) {
                ErrorMsg(ExceptionText(e));
            }
        },
        Qt::QueuedConnection);
}

bool TCockpit::CloseQuery() {
    if (m_history->Count() > 0 && !YesNoMsg(CloseQuestionText, btNo)) return false;
    // A window with unsaved work asks before it goes with the console.
    if (!m_history->SettleUnsavedWork()) return false;
    // Otherwise clearing the list below would bring the catalog pane back on the emptied desktop.
    // The guard turns reopening on again on the way out.
    m_history->SetReopenContents(false);
    const auto reopen = qScopeGuard([this] { m_history->SetReopenContents(true); });
    try {
        // Counts down, because releasing a module may take its window out of the list: with three
        // windows the order is 2, 1, 0, and a removal does not shift those still to come.
        for (int i = m_history->Count() - 1; i >= 0; --i)
            if (auto* form = qobject_cast<TfmConsoleFormBase*>(m_history->Windows(i))) form->ReleaseModule();
        m_history->Clear();
        Variant params = Variant::Null();
        // Goes through the action and not straight to Disconnect, so it takes the same path as the
        // user's own command.
        m_services->ExecuteAction(actDisconnect, params);
        DeskClientSettings().Save();
    } catch (const std::exception& e) {
        // The console closes all the same; the session or the settings may be left behind.
        qWarning("Завершение работы консоли: %s", e.what());
    }
    return true;
}

void TCockpit::closeEvent(QCloseEvent* event) {
    // Once closing is accepted, a further close event is not questioned again. LoadPendingPackages
    // reads the same flag and then loads nothing.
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

// An empty variant counts as no session here, just like a null one, while IsConnectionNull below
// answers true for null alone.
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
    // The guard puts the console offline after DoDisconnect, and does so when that throws too, so
    // a failed call does not leave a dead session shown as live.
    const auto offline = qScopeGuard([this] { UpdateConnectionStatus(false); });
    DoDisconnect();
}

bool TCockpit::ChangePassword(QString& error) {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    // Cleared first, so after a success the caller does not find an old message; on failure it
    // holds the broker's last server error.
    error.clear();
    if (broker->ChangePassword()) return true;
    error = broker->GetLastServerError();
    return false;
}

bool TCockpit::IsContentsVisible() {
    return m_contentsPane->IsShown();
}

bool TCockpit::ContentsHoldsFocus() {
    return m_contentsPane->HoldsFocus();
}

void TCockpit::SetContentsVisible(bool visible) {
    m_contentsPane->ShowOrHide(visible);
}

void TCockpit::GetHomeNode(QString& nodeID, QString& contentsID) {
    // The item is the node and the page is the catalog root above it, the two values the settings
    // page stores together.
    nodeID = ContentsFormSettings().GetStringOption(csoStartItem);
    contentsID = ContentsFormSettings().GetStringOption(csoStartPage);
}

void TCockpit::AddToFavorites(TCustomQzNode* node) {
    m_contentsPane->AddToFavorites(node);
}

void TCockpit::CloseActiveChild() {
    if (QMdiSubWindow* child = CurrentWindow()) child->close();
}

void TCockpit::ArrangeWindows(TWindowArrangement arrangement) {
    // The pane is passed along when it sits in the work area as a sub-window. When it is placed
    // elsewhere the cast gives nullptr and there is just the documents to arrange.
    ArrangeWorkArea(m_area, arrangement,
                    m_contentsPane ? qobject_cast<QMdiSubWindow*>(m_contentsPane->parentWidget()) : nullptr);
}

QString TCockpit::HelpFolder() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::HelpDir));
}

QWidget* TCockpit::ActiveForm() const {
    QWidget* active = QApplication::activeWindow();
    // A separate active window, such as a dialog, comes before the documents. When the console
    // itself is active, its active document is meant; without one the answer is the console, or
    // nullptr when no window of the application is active.
    if (active && active != this) return active;
    QMdiSubWindow* child = m_area->activeSubWindow();
    return child ? child->widget() : active;
}

void TCockpit::ShowHelpIndex() {
    THelpSession session;
    session.connected = IsConnected();
    // The broker is asked about the role just when there is a session; offline both the role and
    // the application's help file keep their defaults.
    session.administrator = session.connected && GetBrokerEntry()->GetIsAdmin();
    if (session.connected && m_contents) session.applicationHelpFile = m_contents->ApplicationHelpFile();
    ApplicationHelpCommand(SessionHelpFile(session, HelpFolder(), m_helpFile), HelpIndexCommand, 0);
}

bool TCockpit::ExecuteOpenDialog(const QString& filter, QString& location) {
    // One dialog for the session, so that its recent locations stay.
    if (!m_openDialog) m_openDialog = new TfrmOpenUrlDialog(filter, this);
    // Cancelling leaves the caller's location unchanged.
    if (m_openDialog->exec() != QDialog::Accepted) return false;
    location = m_openDialog->Location();
    return true;
}

bool TCockpit::ShowSettingsDialog(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) {
    TfrmSettings dialog(this);
    m_settingsDialog = &dialog;
    // The dialog lives on the stack, so the member must not outlast this call. The guard is
    // declared after the dialog and therefore runs before it is destroyed.
    const auto forget = qScopeGuard([this] { m_settingsDialog = nullptr; });
    return dialog.Execute(item, pageIndex);
}

TObject* TCockpit::SettingsDialog() {
    return m_settingsDialog.data();
}

void TCockpit::EnableSettingsApply() {
    // Without an open settings dialog there is no button to enable, and a change reported then is
    // ignored.
    if (m_settingsDialog) m_settingsDialog->EnableApply();
}
