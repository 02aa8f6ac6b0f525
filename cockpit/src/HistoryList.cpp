/*
 * Keeps the list of open windows and mirrors it in the window menu, the window bar and the back
 * and forward popups. AddEntry builds an entry with its button and links, numbers it and activates
 * it; Delete takes it out again, also when the window is destroyed. Position in m_entries is the
 * common key: captions, button tags and popups are derived from it, so a change of the list is
 * followed by UpdateItems or UpdateItem and RebuildLists. Listeners are called synchronously in
 * the middle of these steps and may change the list themselves.
 */
#include "HistoryList.h"

#include "HistoryCaptions.h"

#include <modkit/FormHost.h>
#include <modkit/fmFormBase.h>

#include <variant/Exceptions.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QtDebug>
#include <algorithm>

namespace {

const QString RSNoUnitOrForm = QStringLiteral("Unit name or Form not specified!");
const QString RSNoForm = QStringLiteral("Форма не определена!");

// Whether the window is the one the user works in now: the active sub-window of its MDI area,
// else the application's active window.
bool IsActiveForm(QWidget* window) {
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        if (QMdiArea* area = subWindow->mdiArea()) return area->activeSubWindow() == subWindow;
    return QApplication::activeWindow() == window;
}

// Keeps a document form from reporting its own caption changes while the history makes them.
class TCaptionNoticesOff {
public:
    // For a window that is not a console form the cast gives null and the guard does nothing.
    explicit TCaptionNoticesOff(QWidget* window) : m_form(qobject_cast<TfmConsoleFormBase*>(window)) {
        if (!m_form) return;
        // The former value is kept rather than assumed false, because guards nest:
        // UpdateWindowCaption holds one while ApplyDuplicateNumber makes another, and the inner
        // one must not switch the notices on again early.
        m_was = m_form->SuppressCaptionUpdate();
        m_form->SetSuppressCaptionUpdate(true);
    }
    ~TCaptionNoticesOff() {
        if (m_form) m_form->SetSuppressCaptionUpdate(m_was);
    }
    TCaptionNoticesOff(const TCaptionNoticesOff&) = delete;
    TCaptionNoticesOff& operator=(const TCaptionNoticesOff&) = delete;

private:
    // A QPointer, so a form destroyed while the guard stands is not touched by the destructor.
    QPointer<TfmConsoleFormBase> m_form;
    bool m_was = false;
};

} // namespace

// --- TDummyModule ---

std::shared_ptr<TDummyModule> TDummyModule::Make(QWidget* window) {
    // The static cast holds only as long as the class handed to Create is that of TDummyModule.
    // The title read here is the one at listing time; the later one comes from m_window.
    const std::shared_ptr<TDummyModule> module = std::static_pointer_cast<TDummyModule>(
        TCustomQzModule::Create(ModuleClassOf<TDummyModule>(QStringLiteral("TDummyModule")),
                                QString::fromLatin1(window->metaObject()->className()), window->windowTitle(),
                                drmMDIChild, nullptr));
    module->m_window = window;
    module->SetForm(window);
    return module;
}

QString TDummyModule::GetModuleCaption() {
    return m_window ? m_window->windowTitle() : TCustomQzModule::GetModuleCaption();
}

// --- THistoryListItem ---

THistoryListItem::THistoryListItem(std::shared_ptr<IConsoleModule> module, QWidget* window,
                                   TBarButton* button)
    : m_module(std::move(module)), m_window(window), m_button(button) {}

THistoryListItem::~THistoryListItem() {
    // The watch goes first, so a window that outlives its entry no longer calls WindowDestroyed
    // for it. The button is held by a QPointer: if its bar manager has already destroyed it, the
    // delete below gets null and does nothing.
    QObject::disconnect(m_windowWatch);
    delete m_button.data();
    m_module.SetModule(nullptr);
}

// --- THistoryList ---

THistoryList::THistoryList(TBarSubItem* windowMenu, TBar* windowBar, TBarPopupMenu* backPopup,
                           TBarPopupMenu* forwardPopup, QObject* owner)
    : QObject(owner), m_windowMenu(windowMenu), m_windowBar(windowBar), m_backPopup(backPopup),
      m_forwardPopup(forwardPopup) {}

THistoryList::~THistoryList() {
    // Listeners hear of every window that leaves, while the history still answers them.
    try {
        // An exception leaving a destructor would end the program, so a failure is only logged.
        Clear();
    } catch (const std::exception& e) {
        qWarning("Список окон не очищен: %s", e.what());
    }
}

std::shared_ptr<IConsoleModule> THistoryList::GetModule(int index) {
    TCustomQzModuleIntf* module = Modules(index);
    return module ? module->Module() : nullptr;
}

std::shared_ptr<IConsoleModule> THistoryList::GetActiveModule() {
    return GetModule(m_activeIndex);
}

void THistoryList::EnumModules(const TEnumModulesProc& callback) {
    if (!callback) return;
    bool stop = false;
    // Count is read again at each step, so the loop stays in range when the callback adds or
    // removes entries.
    for (int i = 0; i < Count() && !stop; ++i)
        callback(GetModule(i), stop);
}

int THistoryList::Add(const std::shared_ptr<IConsoleModule>& module) {
    return AddEntry(module, false);
}

int THistoryList::AddForm(QWidget* form) {
    if (!form) throw Exception(RSNoForm);
    if (IndexOfWindow(form) >= 0) return -1;
    return AddEntry(TDummyModule::Make(form), true);
}

// Both checks come before anything is made, so a refused module leaves no button or link behind.
// The entry must be in m_entries before it is numbered and named, as those steps find it by index,
// and both come before UpdateItem, which copies the finished window title to the button and its
// links.
int THistoryList::AddEntry(const std::shared_ptr<IConsoleModule>& module, bool formEntry) {
    QWidget* window = module ? module->GetForm() : nullptr;
    if (!window || module->GetModuleName().isEmpty()) throw Exception(RSNoUnitOrForm);

    TBarButton* button = MakeButton();
    button->SetCaption(window->windowTitle());
    if (m_windowMenu)
        if (TBarItemLink* link = m_windowMenu->ItemLinks().Add(button)) {
            // The marker has to be set before UpdateItem runs: UpdateLink chooses the form of the
            // caption by it. The caption given here is provisional and gets its accelerator there.
            link->SetData(hlmWindowMenu);
            link->SetUserCaption(button->Caption());
        }
    if (m_windowBar) {
        TBarUpdateLock lock(m_windowBar->BarManager());
        if (TBarItemLink* link = m_windowBar->ItemLinks().Add(button)) {
            link->SetData(hlmWindowBar);
            link->SetBeginGroup(true);
        }
    }

    auto item = std::make_unique<THistoryListItem>(module, window, button);
    // The entry lives on the heap, so its address stays the same when the vector grows or shifts.
    // The lambda keeps it only to compare it, never to read through it.
    const THistoryListItem* watched = item.get();
    item->SetWindowWatch(
        connect(window, &QObject::destroyed, this, [this, watched] { WindowDestroyed(watched); }));
    // The title is stored before a number is added to it, so windows are compared by their bare
    // captions.
    m_entries.push_back({window->windowTitle(), std::move(item)});
    const int index = Count() - 1;
    ApplyDuplicateNumber(index);
    ApplyUniqueName(index);
    UpdateItem(index);
    if (formEntry) {
        Notify(module, mnAdded);
        Activate(index);
        if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface)
            console->UpdateActionsState(dynamic_cast<TObject*>(window));
    } else {
        Activate(index);
        Notify(module, mnAdded);
    }
    return index;
}

TBarButton* THistoryList::MakeButton() {
    TBarManager* manager = m_windowMenu ? m_windowMenu->BarManager() : nullptr;
    if (!manager && m_windowBar) manager = m_windowBar->BarManager();
    auto* button = new TBarButton(manager, this);
    button->SetButtonStyle(bsChecked);
    button->SetGroupIndex(HistoryButtonGroup);
    button->SetVisible(m_buttonsShown ? ivAlways : ivNever);
    // The index is looked up at the click, not captured, because deleting an earlier entry shifts
    // the later ones.
    button->OnClick = [this](TBarButton* sender) {
        ButtonClick(IndexOfButton(sender), QGuiApplication::keyboardModifiers());
    };
    return button;
}

// Listeners hear mnRemoving while the entry is still in the list and can be asked for its window
// and module. Only then is it taken out, and the index is not used after the call, since a
// listener may have moved or deleted entries. An index out of range is ignored, so callers may
// pass on the -1 of a failed search.
void THistoryList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    const THistoryListItem* item = m_entries[static_cast<size_t>(index)].item.get();
    Notify(item->Module().Module(), mnRemoving);
    // The listeners may have changed the list meanwhile: the entry is found again.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [item](const TEntry& entry) { return entry.item.get() == item; });
    if (found == m_entries.end()) return;
    const int position = static_cast<int>(found - m_entries.begin());
    // The entry is moved out and destroyed only after the list and the active index agree again,
    // so whatever reacts to the end of its button finds a consistent history. With entry 3 active,
    // deleting entry 1 makes the active index 2, the same window as before.
    TEntry entry = std::move(*found);
    m_entries.erase(found);
    // The active window stays the active entry; the active entry itself leaves no active one.
    if (position < m_activeIndex)
        --m_activeIndex;
    else if (position == m_activeIndex)
        m_activeIndex = -1;
    entry.item.reset();
    // The entries behind the gap have moved up by one, so their tags and accelerators are made
    // anew: "&3" becomes "&2".
    UpdateItems();
    RebuildLists();
}

void THistoryList::Clear() {
    // Taking the last entry moves no other one. Count is asked each time because listeners may
    // remove entries too.
    while (Count() > 0)
        Delete(Count() - 1);
}

// Going down means that a form leaving the list while it settles does not make the loop skip
// another. Should the list shrink further, Windows answers nullptr for the missing index and the
// step is passed over. Windows that are not console forms have no say.
bool THistoryList::SettleUnsavedWork() {
    for (int i = Count() - 1; i >= 0; --i) {
        auto* form = qobject_cast<TfmConsoleFormBase*>(Windows(i));
        if (form && !form->SettleUnsavedWork()) return false;
    }
    return true;
}

void THistoryList::RemoveForm(QWidget* form) {
    // A form that is not listed gives -1, which Delete ignores; the catalog callback below runs in
    // either case.
    Delete(IndexOfWindow(form));
    if (m_reopenContents && OnReopenContents) OnReopenContents();
}

void THistoryList::RemoveModule(const std::shared_ptr<IConsoleModule>& module) {
    if (module) Delete(IndexOfModule(module->GetObjectInstance()));
}

// Searches by entry and not by window: when destroyed is emitted, the QPointers to the window are
// already null, so IndexOfWindow could no longer find it.
void THistoryList::WindowDestroyed(const THistoryListItem* item) {
    for (int i = 0; i < Count(); ++i)
        if (m_entries[static_cast<size_t>(i)].item.get() == item) {
            Delete(i);
            return;
        }
}

QString THistoryList::Captions(int index) const {
    return index >= 0 && index < Count() ? m_entries[static_cast<size_t>(index)].caption : QString();
}

// Also nullptr for a valid index whose window has been destroyed, so callers have to test the
// result even inside the range.
QWidget* THistoryList::Windows(int index) const {
    return index >= 0 && index < Count() ? m_entries[static_cast<size_t>(index)].item->Window() : nullptr;
}

TCustomQzModuleIntf* THistoryList::Modules(int index) const {
    return index >= 0 && index < Count() ? &m_entries[static_cast<size_t>(index)].item->Module() : nullptr;
}

TBarButton* THistoryList::Buttons(int index) const {
    return index >= 0 && index < Count() ? m_entries[static_cast<size_t>(index)].item->Button() : nullptr;
}

int THistoryList::DuplicateNumbers(int index) const {
    return index >= 0 && index < Count() ? m_entries[static_cast<size_t>(index)].item->DuplicateNumber() : -1;
}

int THistoryList::IndexOfWindow(const QWidget* window) const {
    if (!window) return -1;
    for (int i = 0; i < Count(); ++i)
        if (Windows(i) == window) return i;
    return -1;
}

// Compares the object behind the interface, so the module is found whichever interface pointer the
// caller holds.
int THistoryList::IndexOfModule(const TObject* module) const {
    if (!module) return -1;
    for (int i = 0; i < Count(); ++i)
        if (Modules(i)->GetObjectInstance() == module) return i;
    return -1;
}

int THistoryList::IndexOfNode(const TGUID& nodeID) const {
    for (int i = 0; i < Count(); ++i) {
        const std::shared_ptr<IConsoleModule>& module = Modules(i)->Module();
        if (module && module->GetNodeID() == nodeID) return i;
    }
    return -1;
}

int THistoryList::IndexOfButton(const TBarButton* button) const {
    if (!button) return -1;
    for (int i = 0; i < Count(); ++i)
        if (Buttons(i) == button) return i;
    return -1;
}

// The index and the popups are brought up to date before listeners hear mnActivating, so they
// already see the new active entry; the window itself is shown last.
void THistoryList::Activate(int index) {
    if (index < 0 || index >= Count() || m_activating) return;
    // Showing the window makes the desktop report it active again: that report is this one.
    m_activating = true;
    // Clears the flag on a normal return and on an exception alike. Left set, it would make every
    // later Activate return at once.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_activating};
    m_activeIndex = index;
    THistoryListItem& item = *m_entries[static_cast<size_t>(index)].item;
    if (TBarButton* button = item.Button()) button->SetDown(true);
    RebuildLists();
    Notify(item.Module().Module(), mnActivating);
    if (QWidget* window = item.Window(); window && !IsActiveForm(window)) FormHost().ShowForm(window);
}

void THistoryList::ActivateWindow(QWidget* window) {
    Activate(IndexOfWindow(window));
}

// Steps to the neighbour in list order, not to the window used before: with entry 2 active, Back
// goes to 1 and Forward to 3, whatever was visited earlier. At either end nothing happens.
void THistoryList::Back() {
    if (m_activeIndex > 0) Activate(m_activeIndex - 1);
}

void THistoryList::Forward() {
    if (m_activeIndex >= 0 && m_activeIndex < Count() - 1) Activate(m_activeIndex + 1);
}

void THistoryList::UpdateWindowCaption(QWidget* window) {
    const int index = IndexOfWindow(window);
    if (index < 0) return;
    TEntry& entry = m_entries[static_cast<size_t>(index)];
    // ApplyDuplicateNumber may set the window title below; without the guard a console form would
    // report that as a caption change of its own.
    TCaptionNoticesOff noticesOff(window);
    // A new title drops the old number, and -1 makes ApplyDuplicateNumber choose one for the new
    // caption. If the title equals the stored caption the number stays: caption "A" with number 2
    // is shown as "A[2]" again.
    if (entry.caption != window->windowTitle()) {
        entry.caption = window->windowTitle();
        entry.item->SetDuplicateNumber(-1);
    }
    ApplyDuplicateNumber(index);
    ApplyUniqueName(index);
    Notify(entry.item->Module().Module(), mnChanged);
    UpdateItem(index);
    RebuildLists();
}

void THistoryList::SetButtonsShown(bool value) {
    if (value == m_buttonsShown) return;
    m_buttonsShown = value;
    UpdateItems();
    RebuildLists();
}

void THistoryList::ButtonClick(int index, Qt::KeyboardModifiers modifiers) {
    QWidget* window = Windows(index);
    if (!window) return;
    // The entry is not deleted here, since a window can refuse to close. It leaves through
    // RemoveForm, RemoveModule or WindowDestroyed once the window really goes.
    if (modifiers & Qt::ShiftModifier)
        window->close();
    else
        Activate(index);
}

// Chooses a number only while the entry has none (-1); otherwise it just puts the known one back
// into the title. The other entries are compared by stored caption, so a shown "[1]" does not
// disturb the match. With "Отчет" listed under 0 and 1, a third gets 2 and the title "Отчет[2]";
// number 0 leaves the title alone.
void THistoryList::ApplyDuplicateNumber(int index) {
    TEntry& entry = m_entries[static_cast<size_t>(index)];
    QWidget* window = entry.item->Window();
    if (!window) return;
    TCaptionNoticesOff noticesOff(window);
    int number = entry.item->DuplicateNumber();
    if (number < 0) {
        QStringList captions;
        std::vector<int> numbers;
        for (int i = 0; i < Count(); ++i)
            if (i != index) {
                captions.append(m_entries[static_cast<size_t>(i)].caption);
                numbers.push_back(m_entries[static_cast<size_t>(i)].item->DuplicateNumber());
            }
        number = NextDuplicateNumber(entry.caption, captions, numbers);
        entry.item->SetDuplicateNumber(number);
    }
    if (number > 0) window->setWindowTitle(NumberedCaption(entry.caption, number));
}

// The window's own name is in the list too, so a count of one means unique. If two listed windows
// are called "Form", the one given here becomes "Form1", or the next free suffix.
void THistoryList::ApplyUniqueName(int index) {
    QWidget* window = Windows(index);
    if (!window) return;
    QStringList names;
    for (int i = 0; i < Count(); ++i)
        if (QWidget* other = Windows(i)) names.append(other->objectName());
    window->setObjectName(UniqueComponentName(window->objectName(), names));
}

void THistoryList::UpdateItems() {
    for (int i = 0; i < Count(); ++i)
        UpdateItem(i);
}

void THistoryList::UpdateItem(int index) {
    THistoryListItem& item = *m_entries[static_cast<size_t>(index)].item;
    TBarButton* button = item.Button();
    if (!button) return;
    // The live title carries the number, the stored caption does not; the latter serves only when
    // the window is gone.
    const QString caption = item.Window() ? item.Window()->windowTitle() : Captions(index);
    button->SetCaption(caption);
    button->SetTag(index);
    button->SetVisible(m_buttonsShown ? ivAlways : ivNever);
    for (TBarItemLink* link : button->Links())
        UpdateLink(link, index, caption);
}

// Separators depend on the place: in the menu and the popups only entry 0 begins a group, on the
// window bar each link does. The hint belongs to the button that the links share, and keeps the
// full caption where the bar shows a shortened one.
void THistoryList::UpdateLink(TBarItemLink* link, int index, const QString& caption) {
    link->SetBeginGroup(index == 0);
    if (link->Data() == hlmWindowBar) {
        link->SetBeginGroup(true);
        link->Item()->SetHint(caption);
        link->SetUserCaption(WindowBarCaption(caption));
    } else {
        link->SetUserCaption(WindowMenuCaption(index, caption));
    }
}

// With entry 2 of 5 active, the back popup gets 1, 0 and the forward popup 3, 4. The links keep
// their accelerators from the whole list, so the back popup reads "&2", "&1". With no active
// entry, or without one of the popups, the method returns and leaves both as they are.
void THistoryList::RebuildLists() {
    if (!m_backPopup || !m_forwardPopup || m_activeIndex < 0 || m_activeIndex >= Count()) return;
    TBarUpdateLock lock(m_backPopup->Menu());
    TBarItemLinks back = m_backPopup->ItemLinks();
    TBarItemLinks forward = m_forwardPopup->ItemLinks();
    back.Clear();
    forward.Clear();
    const auto put = [this](TBarItemLinks& links, int index, THistoryLinkMarker marker) {
        if (TBarItemLink* link = links.Add(Buttons(index))) {
            // Set before UpdateLink, which reads the marker.
            link->SetData(marker);
            UpdateLink(link, index, Buttons(index)->Caption());
        }
    };
    for (const int index : BackEntries(m_activeIndex, Count()))
        put(back, index, hlmBackList);
    for (const int index : ForwardEntries(m_activeIndex, Count()))
        put(forward, index, hlmForwardList);
}

// Runs in the caller's flow: the next step of Delete or Activate waits until the last listener has
// returned. Hookers that do not offer IConsoleModulesEvents are passed over.
void THistoryList::Notify(const std::shared_ptr<IConsoleModule>& module, TQzModuleNotification notification) {
    for (const IInterfacePtr& hooker : ConsoleModulesHookers().Snapshot()) {
        const auto listener = Supports<IConsoleModulesEvents>(hooker);
        if (!listener) continue;
        // One listener that fails keeps none of the others from hearing of the window.
        try {
            listener->ModuleNotification(module, notification);
        } catch (const std::exception& e) {
            qWarning("Уведомление об окне (%d) не принято: %s", int(notification), e.what());
        }
    }
}
