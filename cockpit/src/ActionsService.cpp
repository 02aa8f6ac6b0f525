/*
 * Keeps a numbered list of named actions, runs an action by its code and works out which codes are
 * enabled and visible. A name's index in m_actionNames is its code, so entries are appended and
 * never moved or removed. ExecuteAction takes a code through the hookers and then DoExecuteAction.
 * RefreshActions rebuilds the two state sets, lets DoUpdateActionsState and the hookers adjust
 * them, and copies the result onto the actions. A refresh asked for through UpdateActionsState
 * while the busy count is above zero is dropped, and the last SetBusy(false) makes up for it.
 */
#include "ActionsService.h"

#include "ConsoleActionsState.h"

#include <coreui/ActnList.h>
#include <coreui/ImgList.h>
#include <coreui/QzImageList.h>

#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QKeySequence>
#include <QWidget>
#include <QtDebug>

namespace {

// Codes are bytes.
constexpr int MaxActionCodes = 256;

// A caption as it reads without its hot-key marker ("&Файл" reads "Файл", "&&" reads "&").
QString WithoutHotKey(const QString& caption) {
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The character after a marker is copied without being tested, so in "A&&B" the second "&"
        // is kept and not taken for another marker: the result is "A&B". A lone "&" at the very
        // end has nothing to mark and stays.
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        result += caption[i];
    }
    return result;
}

} // namespace

// The two classes hold their code in different properties, so each is tried in turn. A null action
// fails both casts and gives -1 too.
int ConsoleActionCode(const QAction* action) {
    if (const auto* console = qobject_cast<const TQzConsoleAction*>(action)) return console->ConsoleAction();
    if (const auto* contents = qobject_cast<const TQzContentsAction*>(action))
        return contents->ContentsAction();
    return -1;
}

// Leaves the name list empty. InitActionNames is virtual, and a call from here would not reach the
// override of a derived class, so Create calls it once the object is complete.
TCustomActionsService::TCustomActionsService(TBarManager* barManager, TActionExecuteHandler executeHandler,
                                             QObject* form, TConsoleActionClass actionClass,
                                             TActionList* actionList)
    : m_actionClass(std::move(actionClass)), m_actionList(actionList), m_barManager(barManager),
      m_executeHandler(std::move(executeHandler)), m_form(form) {}

TCustomActionsService::~TCustomActionsService() = default;

// The order of the calls decides the codes: a fixed name put in between others shifts the code of
// each name after it.
void TCustomActionsService::AddActionName(const QString& name) {
    m_actionNames.push_back({name, nullptr});
}

int TCustomActionsService::RegisterAction(const QString& name, const QString& caption, const QString& hint,
                                          const QString& category, int shortCut, const QImage& bitmap,
                                          const QString& menuName) {
    // A repeated registration changes nothing: the new caption, key, picture and menu are ignored.
    if (const int found = IndexOfActionName(name); found >= 0) return found;
    // With 256 names the codes 0 to 255 are all in use, and the next one, 256, would not fit in a
    // byte.
    if (ActionNamesCount() >= MaxActionCodes)
        throw Exception(
            Format(QStringLiteral("Действие \"%s\" не зарегистрировано: заняты все %d кодов действий"),
                   {Variant::FromString(name), MaxActionCodes}));

    QObject* owner = m_actionList ? m_actionList->parent() : nullptr;
    TCustomQzConsoleAction* action = m_actionClass.create(owner);
    auto* consoleAction = qobject_cast<TQzConsoleAction*>(action);
    auto* contentsAction = qobject_cast<TQzContentsAction*>(action);
    // Checked before the name is listed: a refused class leaves nothing behind.
    if (!consoleAction && !contentsAction) {
        delete action;
        throw Exception(
            Format(QStringLiteral("Invalid class type %s!"), {Variant::FromString(m_actionClass.name)}));
    }

    // Read before the name is appended, so it equals the index the name is about to get: with 40
    // names listed the new code is 40.
    const int code = ActionNamesCount();
    m_actionNames.push_back({name, action});
    action->SetActionList(m_actionList);
    action->setObjectName(GetActionObjectName(name));
    action->setText(caption);
    action->SetHint(hint);
    action->SetCategory(category);
    // The number holds key and modifiers together, in the form of Qt's combined key codes; 0 means
    // no shortcut.
    if (shortCut != 0) action->setShortcut(QKeySequence(QKeyCombination::fromCombined(shortCut)));
    // Its key works in the window of the service, as the keys of the window's own actions do.
    if (auto* window = qobject_cast<QWidget*>(owner)) window->addAction(action);
    action->OnExecute = m_executeHandler;
    // Its picture is its own, never the one of the console's table for its code.
    action->SetImageUpdatesSuspended(true);
    // Stays -1, for no picture, when there is no bitmap, no action list or no image list to put it
    // in.
    int imageIndex = -1;
    if (!bitmap.isNull() && m_actionList && m_actionList->Images())
        imageIndex = AddBitmapToImageList(*m_actionList->Images(), bitmap);
    action->SetImageIndex(imageIndex);
    if (consoleAction)
        consoleAction->SetConsoleAction(static_cast<TConsoleAction>(code));
    else
        contentsAction->SetContentsAction(code);

    // Without a bar manager the action is still registered and can be run by its code; it just has
    // no button.
    if (m_barManager) {
        auto* button = new TBarButton(m_barManager, m_barManager->Owner());
        button->SetName(GetMenuItemName(name));
        button->SetAction(action);
        button->SetCategory(m_barManager->AddCategory(category));
        // The linking runs first, whatever the menu name is, and a new sub-menu is made only if no
        // existing one took the button. The next action registered with the same menuName finds
        // that sub-menu by its name and joins it.
        if (!LinkIntoSubMenus(button, category, menuName) && !menuName.isEmpty()) {
            auto* subItem = new TBarSubItem(m_barManager, m_barManager->Owner());
            subItem->SetName(menuName);
            subItem->SetCategory(0);
            subItem->SetCaption(category);
            subItem->ItemLinks().Add(button);
            // Remembered so that RefreshActions can show and hide it. Sub-menus that were there
            // before are not listed, and their visibility is left alone.
            m_registeredMenus.emplace_back(subItem);
        }
    }
    return code;
}

bool TCustomActionsService::LinkIntoSubMenus(TBarButton* button, const QString& category,
                                             const QString& menuName) {
    bool linked = false;
    // Goes on after a match, since several sub-menus may carry the same category. One that matches
    // by both caption and name still gets a single link.
    for (int i = 0; i < m_barManager->ItemCount(); ++i) {
        auto* subItem = qobject_cast<TBarSubItem*>(m_barManager->Items(i));
        if (!subItem) continue;
        const bool ofCategory = !category.isEmpty() &&
                                WithoutHotKey(subItem->Caption()).compare(category, Qt::CaseInsensitive) == 0;
        const bool ofMenu =
            !menuName.isEmpty() && subItem->Name().compare(menuName, Qt::CaseInsensitive) == 0;
        if (!ofCategory && !ofMenu) continue;
        subItem->ItemLinks().Add(button);
        linked = true;
    }
    return linked;
}

// The index found is the action's code, so callers may cast any result that is not negative to
// TConsoleAction.
int TCustomActionsService::IndexOfActionName(const QString& name) {
    for (size_t i = 0; i < m_actionNames.size(); ++i)
        if (m_actionNames[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QString TCustomActionsService::GetActionName(TConsoleAction action) {
    return action < m_actionNames.size() ? m_actionNames[action].name : QString();
}

// Searches the action list and not m_actionNames, because fixed names are listed there with a null
// action. If two actions carry the same code, the one earlier in the list is returned.
QAction* TCustomActionsService::GetAction(TConsoleAction action) {
    if (!m_actionList) return nullptr;
    for (int i = 0; i < m_actionList->ActionCount(); ++i)
        if (ConsoleActionCode(m_actionList->Actions(i)) == action) return m_actionList->Actions(i);
    return nullptr;
}

// Null has two causes: the name is not listed, or it is listed but no action in the action list
// carries its code.
QAction* TCustomActionsService::FindActionByName(const QString& name) {
    const int code = IndexOfActionName(name);
    return code < 0 ? nullptr : GetAction(static_cast<TConsoleAction>(code));
}

bool TCustomActionsService::ExecuteAction(TConsoleAction action, Variant& params) {
    bool handled = NotifyActionExecute(action, params);
    try {
        // Called even when a listener has already handled the action; an override has to look at
        // `handled` to avoid doing the work twice.
        DoExecuteAction(action, params, handled);
    } catch (...) {
        // Listeners may have begun something in ActionExecute that they end in the after-notice,
        // so a failing command sends it too before the exception goes on.
        NotifyAfterActionExecute(action, params);
        throw;
    }
    NotifyAfterActionExecute(action, params);
    return handled;
}

void TCustomActionsService::DoExecuteAction(TConsoleAction, Variant&, bool&) {}

QObject* TCustomActionsService::AddActionToBar(const QString& itemName, const QString& subItemName,
                                               const QString& barName, bool atFirst) {
    if (!m_barManager) return nullptr;
    TBarItem* item = m_barManager->ItemByName(itemName);
    if (!item) return nullptr;
    // Shared by both targets below, the bar itself and a sub-menu on it: position 0 puts the item
    // in front, otherwise it goes to the end.
    const auto put = [item, atFirst](TBarItemLinks links) {
        return atFirst ? links.Insert(0, item) : links.Add(item);
    };
    QObject* result = nullptr;
    TBarUpdateLock lock(m_barManager);
    for (int i = 0; i < m_barManager->BarCount(); ++i) {
        TBar* bar = m_barManager->Bars(i);
        // A bar is named by its caption, or by its own name (the scripts' ConsoleBar… constants),
        // which stays whatever language its caption is in.
        if (!barName.isEmpty() && bar->Caption() != barName && bar->Name() != barName) continue;
        const TBarItemLinks barLinks = bar->ItemLinks();
        if (subItemName.isEmpty()) {
            result = put(barLinks);
            continue;
        }
        // Looks at the direct links of the bar; a sub-menu nested inside another one is not found.
        for (int j = 0; j < barLinks.Count(); ++j) {
            auto* subItem = qobject_cast<TBarSubItem*>(barLinks.Items(j)->Item());
            if (subItem && subItem->Name().compare(subItemName, Qt::CaseInsensitive) == 0)
                put(subItem->ItemLinks());
        }
    }
    return result;
}

void TCustomActionsService::AddHooker(const IInterfacePtr& listener) {
    // A listener added twice is kept once, so it is not called twice for one event.
    if (listener && m_hookers.IndexOf(listener) < 0) m_hookers.Add(listener);
}

void TCustomActionsService::RemoveHooker(const IInterfacePtr& listener) {
    m_hookers.Remove(listener);
}

void TCustomActionsService::UpdateActionsState(TObject*) {
    // Nothing is queued while busy, because closing the last bracket refreshes in any case.
    if (!IsBusy()) RefreshActions();
}

void TCustomActionsService::NotifySettingsChanged(int kind, const Variant& value) {
    // One list holds listeners of different interfaces. Each notification asks for the interface
    // it needs and passes over those without it.
    for (const IInterfacePtr& hooker : m_hookers.Snapshot())
        if (const auto listener = Supports<ICommonEvents>(hooker))
            listener->NotifySettingsChanged(kind, value);
}

void TCustomActionsService::SetBusy(bool busy) {
    if (busy) {
        ++m_busyCount;
        return;
    }
    // Two nested brackets count 1, 2, 1, 0, and the refresh comes at the final 0. A surplus false
    // leaves the count at 0 and refreshes again.
    if (m_busyCount > 0) --m_busyCount;
    if (m_busyCount == 0) RefreshActions();
}

void TCustomActionsService::NotifySettingsEvent(TSettingsEventKind kind) {
    NotifySettingsEvent(kind, m_hookers.Snapshot());
}

void TCustomActionsService::NotifySettingsEvent(TSettingsEventKind kind, const std::vector<IInterfacePtr>& listeners) {
    for (const IInterfacePtr& hooker : listeners) {
        const auto listener = Supports<ICommonEvents>(hooker);
        if (!listener) continue;
        switch (kind) {
        case sekAfterLoadSettings:
            listener->AfterLoadSettings();
            break;
        case sekAfterSaveSettings:
            listener->AfterSaveSettings();
            break;
        case sekBeforeLoadSettings:
            listener->BeforeLoadSettings();
            break;
        case sekBeforeSaveSettings:
            listener->BeforeSaveSettings();
            break;
        case sekNotifySettingsChanged:
            listener->NotifySettingsChanged(0, Variant::Null());
            break;
        }
    }
}

void TCustomActionsService::RefreshActions() {
    TBarUpdateLock lock(m_barManager);
    // Each refresh starts from scratch, so a rule has to be applied anew every time. With 40 names
    // the codes 0 to 39 start enabled and visible, the rest off.
    m_enabledActions.reset();
    for (int code = 0; code < ActionNamesCount(); ++code)
        m_enabledActions.set(static_cast<size_t>(code));
    m_visibleActions = m_enabledActions;
    DoUpdateActionsState();
    NotifyUpdateActionsState();
    if (!m_actionList) return;
    for (int i = 0; i < m_actionList->ActionCount(); ++i) {
        TCustomAction* action = m_actionList->Actions(i);
        // Actions of other classes may share the list; their state is left to whoever drives them.
        if (!m_actionClass.isInstance(action)) continue;
        const int code = ConsoleActionCode(action);
        // Cast to size_t, -1 would become a huge index into the sets.
        if (code < 0) continue;
        action->setEnabled(m_enabledActions.test(static_cast<size_t>(code)));
        action->setVisible(m_visibleActions.test(static_cast<size_t>(code)));
    }
    // A menu made for registered actions shows while one of them does (always while the bars are
    // customized, so that items can be put into it).
    const bool customizing = m_barManager && m_barManager->Customizing();
    // The bar manager's owner may destroy a menu at any time, which turns its QPointer null; such
    // entries go before the loop below dereferences them.
    std::erase_if(m_registeredMenus, [](const QPointer<TBarSubItem>& menu) { return menu.isNull(); });
    // Comes after the loop over the actions, so that the links are asked once the actions have
    // their new visibility.
    for (const QPointer<TBarSubItem>& menu : m_registeredMenus)
        menu->SetVisible(customizing || menu->ItemLinks().HasVisibleLinks() ? ivAlways : ivNever);
}

void TCustomActionsService::SetActionsState(const TConsoleActions& codes, bool enable, bool hide) {
    ::SetActionsState(codes, enable, hide, m_enabledActions, m_visibleActions);
}

bool TCustomActionsService::NotifyActionExecute(TConsoleAction action, Variant& params) {
    bool handled = false;
    for (const IInterfacePtr& hooker : m_hookers.Snapshot()) {
        const auto listener = Supports<IActionsEvents>(hooker);
        if (!listener) continue;
        listener->ActionExecute(action, params, handled);
        // The first listener to handle the action ends the round; those after it do not see
        // ActionExecute.
        if (handled) break;
    }
    return handled;
}

// Goes to all IActionsEvents listeners, also those that ActionExecute did not reach because an
// earlier one handled the action.
void TCustomActionsService::NotifyAfterActionExecute(TConsoleAction action, const Variant& params) {
    for (const IInterfacePtr& hooker : m_hookers.Snapshot())
        if (const auto listener = Supports<IActionsEvents>(hooker))
            listener->AfterActionExecute(action, params);
}

void TCustomActionsService::NotifyUpdateActionsState() {
    for (const IInterfacePtr& hooker : m_hookers.Snapshot())
        if (const auto listener = Supports<IActionsEvents>(hooker))
            listener->UpdateActionsState(m_enabledActions, m_visibleActions);
}

// --- TBusyBracket ---

TBusyBracket::TBusyBracket(const std::shared_ptr<IActionsIntf>& service) : m_service(service) {
    if (m_service) m_service->SetBusy(true);
}

// The member m_service shares ownership, so the service is still alive here even if its other
// owners have let go of it.
TBusyBracket::~TBusyBracket() {
    if (!m_service) return;
    // The refresh at the end of the last bracket must not escape a destructor.
    try {
        // For an inner bracket this just lowers the count; for the outermost one it runs the whole
        // refresh, with listener code that may throw.
        m_service->SetBusy(false);
    } catch (const std::exception& e) {
        qWarning("Обновление состояния действий не выполнено: %s", e.what());
    }
}
