#pragma once
// The actions service that the console and its catalog pane publish (IActionsIntf): a list of
// named actions whose position is the action's code, the buttons of the actions registered at
// run time, the listeners (hookers), and which codes are enabled and visible.
//
// Codes are bytes: the first names are the fixed ones a service loads (InitActionNames), names
// registered later get the next codes, 256 at most. An action of the service's own class carries
// its code (as console action or as catalog action); whenever the state is refreshed every such
// action of the action list takes its enabled and visible state from the two sets.
//
// Busy brackets (SetBusy true ... false) nest; while one is open no refresh runs, and the last
// one to close refreshes. Main thread only.

#include <widgets/BarManager.h>

#include <corelib/ConsoleIntf.h>

#include <coreui/QzAction.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TActionList;

// The class of the actions a service makes and drives: its name, a maker, and whether an action
// is of it.
struct TConsoleActionClass {
    QString name;
    std::function<TCustomQzConsoleAction*(QObject* owner)> create;
    std::function<bool(const QAction* action)> isInstance;
};

template <class T> TConsoleActionClass ConsoleActionClassOf(const QString& name) {
    return {name, [](QObject* owner) -> TCustomQzConsoleAction* { return new T(owner); },
            [](const QAction* action) { return dynamic_cast<const T*>(action) != nullptr; }};
}

// The code of a console or catalog action; -1 for any other action.
int ConsoleActionCode(const QAction* action);

// The execute event of every action a service makes.
using TActionExecuteHandler = std::function<void(QObject* sender)>;

// Which listener call a settings event makes (each to every ICommonEvents listener).
enum TSettingsEventKind {
    sekAfterLoadSettings,     // AfterLoadSettings
    sekAfterSaveSettings,     // AfterSaveSettings
    sekBeforeLoadSettings,    // BeforeLoadSettings
    sekBeforeSaveSettings,    // BeforeSaveSettings
    sekNotifySettingsChanged, // NotifySettingsChanged with 0 and Null
};

class TCustomActionsService : public TObject,
                              public virtual IActionsIntf,
                              public std::enable_shared_from_this<TCustomActionsService> {
public:
    // A service is made through Create, which loads its fixed names.
    template <class T, class... Args> static std::shared_ptr<T> Create(Args&&... args) {
        const std::shared_ptr<T> service = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<TCustomActionsService&>(*service).InitActionNames();
        return service;
    }

    // Actions it registers live in `actionList` (owned by the list's owner), their buttons in
    // `barManager`; both may be null.
    TCustomActionsService(TBarManager* barManager, TActionExecuteHandler executeHandler, QObject* form,
                          TConsoleActionClass actionClass, TActionList* actionList);
    ~TCustomActionsService() override;
    TCustomActionsService(const TCustomActionsService&) = delete;
    TCustomActionsService& operator=(const TCustomActionsService&) = delete;

    // IActionsIntf
    // A name already listed (ignoring case) answers its code; a new one gets an action of the
    // service's class and a button, linked into every sub-menu of its category (caption without
    // "&", ignoring case) or of `menuName` (component name); without one, a sub-menu named
    // `menuName` is made for it when a menu name is given, which shows only while one of its
    // items shows. The action is one of the service's window's actions, so its key works there. Raises
    // "Invalid class type %s!" for an action class that is neither console nor catalog action, and an error
    // when every code is taken.
    int RegisterAction(const QString& name, const QString& caption, const QString& hint,
                       const QString& category, int shortCut, const QImage& bitmap,
                       const QString& menuName) override;
    int IndexOfActionName(const QString& name) override;
    QString GetActionName(TConsoleAction action) override;
    QAction* GetAction(TConsoleAction action) override;
    QAction* FindActionByName(const QString& name) override;
    // The first listener that handles it, then DoExecuteAction; the listeners' after-notice in
    // any case.
    bool ExecuteAction(TConsoleAction action, Variant& params) override;
    QObject* AddActionToBar(const QString& itemName, const QString& subItemName, const QString& barName,
                            bool atFirst) override;
    void AddHooker(const IInterfacePtr& listener) override;
    void RemoveHooker(const IInterfacePtr& listener) override;
    // Refreshes unless busy.
    void UpdateActionsState(TObject* sender) override;
    void NotifySettingsChanged(int kind, const Variant& value) override;
    bool IsBusy() override { return m_busyCount > 0; }
    // The count of open brackets never goes below 0; at 0 the state is refreshed.
    void SetBusy(bool busy) override;

    void NotifySettingsEvent(TSettingsEventKind kind);
    // The same to these listeners only.
    static void NotifySettingsEvent(TSettingsEventKind kind, const std::vector<IInterfacePtr>& listeners);

    int ActionNamesCount() const { return static_cast<int>(m_actionNames.size()); }
    const TConsoleActions& EnabledActions() const noexcept { return m_enabledActions; }
    const TConsoleActions& VisibleActions() const noexcept { return m_visibleActions; }
    TBarManager* BarManager() const { return m_barManager; }
    TActionList* ActionList() const { return m_actionList; }
    TInterfaceList& Hookers() { return m_hookers; }

protected:
    // The fixed names, in code order (nothing here).
    virtual void InitActionNames() {}
    // The service's own command for a code nobody handled yet (nothing here).
    virtual void DoExecuteAction(TConsoleAction action, Variant& params, bool& handled);
    // The service's own rules over the sets (nothing here).
    virtual void DoUpdateActionsState() {}
    // Under a bar update lock: every known code enabled and visible, the service's rules, the
    // listeners' rules, and the result given to the actions.
    virtual void RefreshActions();

    // Appends a fixed name without action.
    void AddActionName(const QString& name);
    void SetActionsState(const TConsoleActions& codes, bool enable, bool hide);
    TConsoleActions& EnabledSet() noexcept { return m_enabledActions; }
    TConsoleActions& VisibleSet() noexcept { return m_visibleActions; }
    QObject* Form() const { return m_form; }

    bool NotifyActionExecute(TConsoleAction action, Variant& params);
    void NotifyAfterActionExecute(TConsoleAction action, const Variant& params);
    void NotifyUpdateActionsState();

private:
    struct TActionName {
        QString name;
        QPointer<TCustomQzConsoleAction> action;
    };

    // Links `button` into the sub-menus of its category or menu; false when none took it.
    bool LinkIntoSubMenus(TBarButton* button, const QString& category, const QString& menuName);

    TConsoleActionClass m_actionClass;
    std::vector<TActionName> m_actionNames;
    QPointer<TActionList> m_actionList;
    QPointer<TBarManager> m_barManager;
    TActionExecuteHandler m_executeHandler;
    QPointer<QObject> m_form;
    TInterfaceList m_hookers;
    int m_busyCount = 0;
    TConsoleActions m_enabledActions;
    TConsoleActions m_visibleActions;
    // The sub-menus made for registered actions: each shows only while one of its items does.
    std::vector<QPointer<TBarSubItem>> m_registeredMenus;
};

// A busy bracket of a service for the length of a scope; nothing without a service.
class TBusyBracket {
public:
    explicit TBusyBracket(const std::shared_ptr<IActionsIntf>& service);
    ~TBusyBracket();
    TBusyBracket(const TBusyBracket&) = delete;
    TBusyBracket& operator=(const TBusyBracket&) = delete;

private:
    std::shared_ptr<IActionsIntf> m_service;
};
