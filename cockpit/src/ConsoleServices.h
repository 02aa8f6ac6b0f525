#pragma once
// The console's services (IConsoleIntf), published as ConsoleInterface: the actions service of
// the console's own action names (codes 0 to 62; actions registered at run time get 63 on), the
// road of a console action (listeners first, then, except for closing a window, the active
// window's module, and only then the console's own command), the enabled and visible state of
// every action, progress and status text, the bar style of forms, user events by name, and the
// settings dialog.
//
// The services drive items of the main window by their names (below): the status text, the
// progress bar, the user and profile texts, the sub-menus of the main menu and the session
// parameters action; an item the window lacks is skipped. What else they need of the window
// goes through IConsoleHost; the window history is the one the window made first.
//
// The main window makes the services after its window history and clears ConsoleInterface
// before either goes. Main thread only.

#include "ActionsService.h"
#include "ConsoleActionsState.h"
#include "ConsoleHost.h"
#include "HistoryList.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

inline const QString StatusTextItemName = QStringLiteral("dxbStatusText");
inline const QString ProgressItemName = QStringLiteral("dxbProgress");
inline const QString CurrentUserItemName = QStringLiteral("Menu_CurrentUser");
inline const QString CurrentRoleItemName = QStringLiteral("Menu_CurrentRole");
inline const QString DataMenuName = QStringLiteral("Menu_Data");
inline const QString WindowMenuName = QStringLiteral("Menu_Window");
inline const QString GotoMenuName = QStringLiteral("Menu_Goto");
inline const QString ExportMenuName = QStringLiteral("Menu_Export");
inline const QString FilterMenuName = QStringLiteral("Menu_Filter");
inline const QString GlobalParamsActionName = QStringLiteral("Action_GlobalParams");
// The user's own menus "Меню пользователя", "Меню пользователя 1" ... "4": "Menu_UserCustomize",
// "Menu_UserCustomize1" ... "Menu_UserCustomize4", each shown only while it holds a visible item.
inline constexpr int UserMenuCount = 5;
// A progress paints its bar and text at once (its work holds the event loop) only once its work
// has lasted this long, and then at most this often: short work is not slowed by paints nobody
// sees; the event loop shows what stands at the end.
inline constexpr qint64 ProgressPaintPeriodMs = 100;
inline const QString UserMenuCaption = QStringLiteral("Меню пользователя");
inline QString UserMenuName(int index) {
    return QStringLiteral("Menu_UserCustomize") + (index == 0 ? QString() : QString::number(index));
}

class TConsoleServices : public TCustomActionsService, public virtual IConsoleIntf {
public:
    // Made with the console's action names and published as ConsoleInterface. `host` and
    // `history` outlive it.
    static std::shared_ptr<TConsoleServices> Create(IConsoleHost& host, THistoryList* history,
                                                    TBarManager* barManager,
                                                    TActionExecuteHandler executeHandler, QObject* form,
                                                    TActionList* actionList);

    TConsoleServices(IConsoleHost& host, THistoryList* history, TBarManager* barManager,
                     TActionExecuteHandler executeHandler, QObject* form, TActionList* actionList);

    // While the settings dialog is open only its own notices count: the dialog itself (after
    // Apply) tells the listeners that settings changed, a settings page enables Apply.
    void UpdateActionsState(TObject* sender) override;

    // IConsoleIntf
    // Progress brackets nest: each begin marks the console busy until its end; every end hides
    // the progress bar. A status text outside a progress paints at once.
    void BeginProgress(int max, const QString& text) override;
    void SetProgress(int position) override;
    void SetStatusText(const QString& text) override;
    // The period of a progress's paints (ProgressPaintPeriodMs unless set).
    void SetProgressPaintPeriod(qint64 ms) { m_progressPaintPeriodMs = ms; }
    void EndProgress() override;
    // A form with a bar manager of its own (other than the main window) takes the console's bar
    // style, loses quick customizing, and shows its main menu bar unless it is an MDI child
    // (left as it is while shown modally).
    void ApplyBarStyle(QWidget* form) override;
    void UpdateWindowCaption(QWidget* form) override;
    quint32 RegisterUserEvent(const QString& name) override;
    // The first listener that handles it, else the running modules.
    bool SendUserEvent(TObject* sender, quint32 event, Variant& params) override;
    bool ShowSettings(const std::shared_ptr<IConsoleSetupItem>& item, int pageIndex) override;

    // The bars' customizing starts or ends: listeners first, then the running modules.
    void NotifyCustomizingForm(TObject* sender, bool customizing);

    int ProgressDepth() const noexcept { return m_progressDepth; }
    // What the open dialog confirmed last.
    const QString& LastOpenedLocation() const noexcept { return m_lastOpened; }
    // The state the console's rules start from, as the session, bars and history stand now.
    TConsoleActionsInput WindowState() const;

protected:
    void InitActionNames() override;
    // The active module (not for closing a window), then the console's own command.
    void DoExecuteAction(TConsoleAction action, Variant& params, bool& handled) override;
    // The console's rules, the main window's status items, then the active module's rules.
    void DoUpdateActionsState() override;
    // The base refresh and the main menu's sub-menus, under one bar update lock.
    void RefreshActions() override;

private:
    // The module of the active window, unless the pane beside the work area holds the focus.
    TCustomQzModuleIntf* ActiveDocumentModule() const;
    void ExecuteConsoleCommand(TConsoleAction action, Variant& params, bool& handled);
    void ShowContents(const Variant& params);
    void OpenLocation();
    void CloseAllWindows(bool& handled);
    void SaveAllData(Variant& params, bool& handled);
    void DisconnectSession();
    void OpenSettingsPage(const Variant& params);
    void ChangePassword();
    void RunHomeNode();
    void UpdateStatusItems(const TConsoleActionsInput& input);
    void UpdateMenusVisibility(const TConsoleActionsInput& input);
    TBarItem* Item(const QString& name) const;
    // Outside a progress the changed item paints at once; in one, the status and progress items
    // paint together when their period is due.
    void PaintProgressItems(TBarItem* changed);

    IConsoleHost& m_host;
    QPointer<THistoryList> m_history;
    int m_progressDepth = 0;
    // Since the outer progress began or its items last painted.
    QElapsedTimer m_progressPaintClock;
    qint64 m_progressPaintPeriodMs = ProgressPaintPeriodMs;
    bool m_progressPainted = false;
    QString m_lastOpened;
    QStringList m_userEvents;
};
