#pragma once
// The console's main window: the MDI desktop with its main menu, bars, status bar and the
// catalog pane's docks. It makes and publishes the console's services (window history first,
// then the console services, then the catalog services), starts itself once the event loop runs
// (the window, the first connection, then the packages), opens and closes the session with its
// status, and shuts down in the order that frees every plug-in object before the plug-in's
// library goes.
//
// Main thread only. One connection attempt at a time: while the console connects, a form or
// dataset that asks the broker to log in is refused and the console's own connect runs instead.

#include "ActionsService.h"
#include "ConsoleHost.h"
#include "ContentsPane.h"
#include "Splash.h"
#include "StartupSwitches.h"

#include <clientkit/ClientIni.h>
#include <variant/Variant.h>

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolBar;
class TActionList;
class TAppListSetupItem;
class TfrmSettings;
class TQzActionShortcuts;
class TBar;
class TBarButton;
class TBarItemLink;
class TBarManager;
class TMdiMenuMerge;
class TBarPopupMenu;
class TBarStatic;
class TBarSubItem;
class TConsoleServices;
class TCustomQzDocumentNode;
class TDCEnterParamsDlg;
class TContentsServices;
class THistoryList;
class TfrmOpenUrlDialog;
class TStandardEditActions;

inline const QString DefaultApplicationTitle = QStringLiteral("VORNA Консоль");
inline const QString GlobalParamsCaption = QStringLiteral("Параметры сессии...");
inline const QString GlobalParamsDialogCaption = QStringLiteral("Введите параметры");
inline const QString MainFormPopupName = QStringLiteral("Popup_MainForm");
inline const QString CustomizePopupItemName = QStringLiteral("Menu_CustomizePopup");
inline const QString AppServerItemName = QStringLiteral("Status_AppServer");
inline const QString MainMenuBarName = QStringLiteral("MainMenu");
// The run button a catalog document becomes on a bar.
inline const QString AppRunItemName = QStringLiteral("dxbAppRun");
inline const QString AppRunCaption = QStringLiteral("Запуск документа");
inline const QString OfflineCaption = QStringLiteral("Автономная работа");
inline const QString ConnectingText = QStringLiteral("Подключение к серверу ...");
inline const QString CloseWindowsFirstText =
    QStringLiteral("Закройте все окна прежде чем завершить текущий сеанс");
inline const QString ConnectionLostText = QStringLiteral("Внимание! Соединение с Сервером было разорвано");
// The server's caption of a session the broker lost, with the reason.
inline const QString LostConnectionCaption =
    QStringLiteral("Автономная работа: соединение с сервером разорвано (%1)");
// The same for a session the server ended, with the server's words.
inline const QString SessionEndedCaption = QStringLiteral("Автономная работа: %1");
// How often the console looks whether the session's transport still stands (ms): a server that
// drops the client shows at once, not at the next keep-alive call.
constexpr int ConnectionWatchPeriodMs = 1000;
inline const QString CloseQuestionText =
    QStringLiteral("Вы действительно хотите завершить работу в VORNA Консоль?");
constexpr int AbnormalDisconnectPeriodMs = 60000;
constexpr int ConsoleHelpContext = 15;
// The tags of the active document window's commands.
enum TCurrentWindowCommand { cwMinimize = 1, cwMaximize = 2, cwRestore = 3, cwClose = 4 };
// The application help's command that shows the index of the help file (data 0).
constexpr int HelpIndexCommand = 3;
constexpr int LoginDialogHelpContext = 2;

class TCockpit : public QMainWindow, public IConsoleHost {
    Q_OBJECT
public:
    // `ini` (the console ini, its packages not loaded yet) is the window's from now on; it is
    // freed after its packages are unloaded, and until then its lists load when a registry first
    // asks for them (PackageDemand.h). `arguments` is the command line with the program's name
    // first. The splash, when given, goes once the packages are loaded. Start runs once the
    // event loop runs.
    TCockpit(std::unique_ptr<TDeskClientIni> ini, const QStringList& arguments,
             std::unique_ptr<TfrmSplash> splash = nullptr, QWidget* parent = nullptr);
    // Settings are told, plug-ins unloaded before runners, runner objects freed, then the
    // base packages; the published services are cleared last.
    ~TCockpit() override;

    // The deferred start: the layout (the settings of the bars), the window shown, the splash
    // hidden, the first connection (the switch, AutoConnect, else the login dialog); then, from
    // the event loop, LoadPendingPackages.
    void Start();
    bool Started() const noexcept { return m_started; }
    // The console ini's lists not loaded yet ("Packages", "Runners", "Plugins", in order), with
    // what their packages missed by coming after the start: the settings events and the bars'
    // layout for their commands, and, on a live session, the catalog's groups and pages again
    // for their producers. A registry asked earlier loaded its lists then (PackageDemand.h).
    // The splash goes at the end: when a package failed the user may choose to close the
    // console.
    void LoadPendingPackages();
    // Whether some list of the console ini is still to be loaded.
    bool PackagesPending() const { return m_ini && m_ini->Pending(); }

    // Opens a session on the server description `name` (empty: the user chooses). Refused with
    // a warning while a document window is open on a live session; a failure shows the offline
    // status, keeps the previous server caption, and is raised.
    void ConnectToServer(const QString& name) override;
    // Windows other than the catalog pane are open.
    bool HasDocumentWindows() const;
    void UpdateConnectionStatus(bool connected);
    // The session ended on the server's side (after a logout).
    void ServerDisconnected();
    // The broker lost the session (the server dropped it, or its transport broke): the offline
    // status with the broker's reason in the status bar and the log.
    void ConnectionLost();
    // The broker is asked to connect by someone other than the console: refused, and the
    // console's own connect is run instead once control returns to the event loop.
    void BeforeGlobalConnect(bool& allow);
    // Asks whether to close when any window is listed, releases the windows, closes the session
    // and saves the desktop settings: false when the user (or a form) keeps the console open.
    bool CloseQuery();
    // The session parameter dialog over the global user parameters: their values change on OK
    // (with no parameter to ask it answers OK at once).
    void ExecuteGlobalParams();
    // The commands of the work area's current window (TCurrentWindowCommand); nothing without
    // one. Each is enabled only where it changes something.
    void CurrentWindowCommand(int command);
    // The layout file (common path 2) and the main window's section of it.
    static QString LayoutFileName();
    // The folder a file was last loaded from or saved to, kept in the layout file.
    const QString& SaveLoadInitialDir() const noexcept { return m_saveLoadInitialDir; }
    void SetSaveLoadInitialDir(const QString& folder) { m_saveLoadInitialDir = folder; }

    // IConsoleHost
    bool IsConnected() override;
    bool IsConnectionNull() override;
    QString ServerDescriptionName() override;
    QString ActiveUserName() override;
    QString ActiveProfileString() override;
    void Disconnect() override;
    bool ChangePassword(QString& error) override;
    bool IsContentsVisible() override;
    bool ContentsHoldsFocus() override;
    void SetContentsVisible(bool visible) override;
    void GetHomeNode(QString& nodeID, QString& contentsID) override;
    void AddToFavorites(TCustomQzNode* node) override;
    QWidget* MainForm() override { return this; }
    void CloseActiveChild() override;
    void ArrangeWindows(TWindowArrangement arrangement) override;
    void CloseMainForm() override { close(); }
    void ShowHelpIndex() override;
    bool ExecuteOpenDialog(const QString& filter, QString& location) override;
    bool ShowSettingsDialog(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) override;
    TObject* SettingsDialog() override;
    void EnableSettingsApply() override;

    QMdiArea* Desktop() const noexcept { return m_area; }
    TfrmContents* ContentsPane() const noexcept { return m_contentsPane; }
    THistoryList* History() const noexcept { return m_history.get(); }
    TConsoleServices* Services() const noexcept { return m_services.get(); }
    TDeskClientIni* Ini() const noexcept { return m_ini.get(); }
    TBarManager* Bars() const noexcept { return m_bars; }
    // The status texts: the session's server (or "Автономная работа") and the passing text.
    QString AppServerCaption() const;
    QString StatusText() const;
    // The console's own help file: the help folder, the program's name with ".html".
    const QString& HelpFile() const noexcept { return m_helpFile; }
    static QString HelpFolder();
    // Alt-drag of a catalog document: the user carries the bars' first document button onto one
    // of the bars; the link the drop makes runs `node` (its caption, catalog and node). Answers
    // that link, nullptr when the drop made none.
    TBarItemLink* DragAppRun(TCustomQzDocumentNode* node);
    // The window the user works in: a window over the console, else the active document window.
    QWidget* ActiveForm() const;
    TBarPopupMenu* MainFormPopup() const noexcept { return m_mainFormPopup; }
    // The user's shortcuts of the main window's actions and the console's own settings pages.
    TQzActionShortcuts* ActionShortcuts() const noexcept { return m_actionShortcuts; }
    // The standard edit actions of the menu "Правка", on the focused widget.
    TStandardEditActions* EditActions() const noexcept { return m_editActions; }
    TAppListSetupItem* SetupItem() const { return m_setupItem; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateBars();
    // The catalog pane in its dock, with the catalog services it publishes.
    void CreateContentsPane();
    // The console ini's lists up to `last` that are still to load (PackageDemand.h), keeping
    // the listeners their packages bring once the layout is loaded.
    void LoadPackageLists(TPackageListKind last);
    void LoadLayout();
    // The bars' links and the user's shortcuts again from the layout file, for commands that
    // came after LoadLayout.
    void ReloadBarLayout();
    void SaveLayout();
    void NotifySettingsEvent(TSettingsEventKind kind);
    // A window of the work area became the active one. The windows of the work area share one
    // maximised state: when the maximised window goes (closed or hidden), the one that takes its
    // place comes maximised.
    void ActiveFormChanged();
    // The window bar's popup at `position`: over a window's button that window is activated and
    // the button's popup shown, elsewhere the bar's.
    void ShowAppBarPopup(QToolBar* bar, const QPoint& position);
    // The bars' customizing starts or ends.
    void CustomizingChanged(bool customizing);
    void ConnectAtStart();
    void AfterConnect();
    // The session catalog's groups and the dictionaries, read again; a failure is shown.
    void RebuildCatalogGroups();
    void ShowStatusText(const QString& text);
    // The window of the work area the user worked in last, shown; nullptr without one.
    QMdiSubWindow* CurrentWindow() const;
    void UpdateCurrentWindowCommands();

    std::unique_ptr<TDeskClientIni> m_ini;
    // The listeners of the two services that came with packages loaded after LoadLayout: they
    // hear its settings events in LoadPendingPackages.
    std::vector<std::weak_ptr<IInterface>> m_lateConsoleHookers;
    std::vector<std::weak_ptr<IInterface>> m_lateContentsHookers;
    std::unique_ptr<TfrmSplash> m_splash;
    QStringList m_arguments;
    QMdiArea* m_area;
    bool m_maximizeNextActive = false;
    // The maximised window last hidden, until it shows again or another takes its place.
    QPointer<QMdiSubWindow> m_hiddenMaximized;
    QPointer<TfrmContents> m_contentsPane;
    TBarManager* m_bars = nullptr;
    TBarSubItem* m_windowMenu = nullptr;
    TMdiMenuMerge* m_menuMerge = nullptr;
    std::vector<TBarButton*> m_currentWindowCommands; // "Окна" → "Текущее окно"
    TBar* m_appBar = nullptr;
    TBarPopupMenu* m_backPopup = nullptr;
    TBarPopupMenu* m_forwardPopup = nullptr;
    TBarStatic* m_statusText = nullptr;
    TBarStatic* m_appServer = nullptr;
    TBarPopupMenu* m_mainFormPopup = nullptr;
    TBarPopupMenu* m_appBarButtonPopup = nullptr;
    TBarPopupMenu* m_appBarPopup = nullptr;
    TActionList* m_actions = nullptr;
    TDCEnterParamsDlg* m_paramsDialog = nullptr;
    std::unique_ptr<THistoryList> m_history;
    std::shared_ptr<TConsoleServices> m_services;
    std::shared_ptr<TContentsServices> m_contents;
    QPointer<TfrmOpenUrlDialog> m_openDialog;
    QTimer* m_connectionWatch = nullptr;
    TQzActionShortcuts* m_actionShortcuts = nullptr;
    TStandardEditActions* m_editActions = nullptr;
    TAppListSetupItem* m_setupItem = nullptr; // leaves the registry first at shut-down
    QPointer<TfrmSettings> m_settingsDialog;
    Variant m_connection;
    QString m_saveLoadInitialDir;
    QString m_helpFile;
    int m_barStyle = 0;
    bool m_layoutLoaded = false;
    // The session's catalog was built while some package list was still to load.
    bool m_catalogMissesPackages = false;
    bool m_contentsVisibleBeforeCustomizing = false;
    bool m_connecting = false;
    bool m_started = false;
    bool m_closeAccepted = false;
    bool m_destroying = false;
};
