#pragma once
// The console's window history: every document window the console opens, and every form that
// registers itself, is an entry. The entries are the window menu's list, the window buttons of
// the window bar, and the back and forward lists; the history knows the active entry, each
// window's module and catalog node, and tells the listeners of ConsoleModulesHookers when windows
// come (mnAdded), go (mnRemoving), activate (mnActivating) or change caption (mnChanged). It is
// published as ConsoleModulesInterface.
//
// Each entry keeps the caption its window had when it was listed. Windows of one caption are told
// apart by numbers: the first keeps its caption, the next show "[1]", "[2]" ... after it. Each
// entry has a check button (group 3) with one link per place, told apart by their markers: the
// window menu ("&1 caption", "&2 caption" ... up to "&Z"), the back and forward lists (the same
// captions), and the window bar (the caption, shortened beyond 28 characters). Clicking a button
// activates its window; with Shift held it closes the window.
//
// A window that goes away without leaving the history leaves it when it is destroyed. Main
// thread only; BeginUpdate and EndUpdate bracket a series of changes under the history's lock.

#include <widgets/BarManager.h>
#include "QzModuleIntf.h"

#include <corelib/ConsoleIntf.h>
#include <modkit/ConsoleModules.h>

#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

enum THistoryLinkMarker { hlmWindowMenu, hlmBackList, hlmForwardList, hlmWindowBar };

// The button group of the entries' buttons.
inline constexpr int HistoryButtonGroup = 3;

// The module of a window listed as a plain form: named by the window's class, captioned by the
// window's current caption (its caption at listing once the window is gone).
class TDummyModule : public TCustomQzModule {
public:
    static std::shared_ptr<TDummyModule> Make(QWidget* window);

    QString GetModuleCaption() override;

private:
    QPointer<QWidget> m_window;
};

// One entry: the module (wrapped), the window, its button and its number among the windows of
// its caption (-1 until it is given one).
class THistoryListItem {
public:
    THistoryListItem(std::shared_ptr<IConsoleModule> module, QWidget* window, TBarButton* button);
    // Frees the button (and so its links).
    ~THistoryListItem();
    THistoryListItem(const THistoryListItem&) = delete;
    THistoryListItem& operator=(const THistoryListItem&) = delete;

    TCustomQzModuleIntf& Module() noexcept { return m_module; }
    const TCustomQzModuleIntf& Module() const noexcept { return m_module; }
    QWidget* Window() const { return m_window; }
    TBarButton* Button() const { return m_button; }
    int DuplicateNumber() const noexcept { return m_duplicateNumber; }
    void SetDuplicateNumber(int value) { m_duplicateNumber = value; }
    void SetWindowWatch(QMetaObject::Connection watch) { m_windowWatch = watch; }

private:
    TCustomQzModuleIntf m_module;
    QPointer<QWidget> m_window;
    QPointer<TBarButton> m_button;
    int m_duplicateNumber = -1;
    QMetaObject::Connection m_windowWatch;
};

class THistoryList : public QObject, public TNoRefCountInterfacedObject, public virtual IConsoleModules {
    Q_OBJECT
public:
    // Any of the places may be nullptr; the buttons are made in the bar manager of the window
    // menu, else of the window bar.
    THistoryList(TBarSubItem* windowMenu, TBar* windowBar, TBarPopupMenu* backPopup,
                 TBarPopupMenu* forwardPopup, QObject* owner = nullptr);
    // Deletes every entry.
    ~THistoryList() override;
    THistoryList(const THistoryList&) = delete;
    THistoryList& operator=(const THistoryList&) = delete;

    // IConsoleModules
    int GetCount() override { return Count(); }
    std::shared_ptr<IConsoleModule> GetModule(int index) override;
    std::shared_ptr<IConsoleModule> GetActiveModule() override;
    void EnumModules(const TEnumModulesProc& callback) override;
    // Lists a plain form with a TDummyModule (-1 when it is an entry already); raises
    // "Форма не определена!" for nullptr. The console's action state is refreshed afterwards.
    int AddForm(QWidget* form) override;
    // Deletes the form's entry; then, with ReopenContents set, the catalog pane may open itself.
    void RemoveForm(QWidget* form) override;
    void RemoveModule(const std::shared_ptr<IConsoleModule>& module) override;

    // Lists a running module's window as the active entry and answers its index; raises "Unit
    // name or Form not specified!" for a module without name or form.
    int Add(const std::shared_ptr<IConsoleModule>& module);
    void Delete(int index);
    // Deletes every entry, the last first.
    void Clear();
    // Lets each listed form settle its unsaved work (TfmConsoleFormBase::SettleUnsavedWork), the
    // last first; false as soon as one keeps the user where he is.
    bool SettleUnsavedWork();

    int Count() const { return static_cast<int>(m_entries.size()); }
    // The caption stored with the entry.
    QString Captions(int index) const;
    // Out-of-range indexes answer nullptr (or -1).
    QWidget* Windows(int index) const;
    TCustomQzModuleIntf* Modules(int index) const;
    TBarButton* Buttons(int index) const;
    int DuplicateNumbers(int index) const;
    int IndexOfWindow(const QWidget* window) const;
    int IndexOfModule(const TObject* module) const;
    int IndexOfNode(const TGUID& nodeID) const;
    int IndexOfButton(const TBarButton* button) const;

    int ActiveIndex() const noexcept { return m_activeIndex; }
    QWidget* ActiveWindow() const { return Windows(m_activeIndex); }
    TCustomQzModuleIntf* ActiveModule() const { return Modules(m_activeIndex); }
    // Makes the entry active (ignored out of range): its button goes down, the lists are made
    // anew, listeners hear mnActivating, and its window is shown unless it is the active one.
    void Activate(int index);
    void ActivateWindow(QWidget* window);
    void Back();
    void Forward();

    // The window's caption changed: the entry takes it (and a new number), listeners hear
    // mnChanged.
    void UpdateWindowCaption(QWidget* window);

    // Whether the entries' buttons show (not while the bars are customized).
    bool ButtonsShown() const noexcept { return m_buttonsShown; }
    void SetButtonsShown(bool value);
    // Whether removing a window lets the catalog pane open itself on an empty desktop.
    bool ReopenContents() const noexcept { return m_reopenContents; }
    void SetReopenContents(bool value) { m_reopenContents = value; }
    // What lets the catalog pane open itself; set by the console once the pane exists.
    std::function<void()> OnReopenContents;

    // A click on the entry's button; Shift closes the window instead of activating it.
    void ButtonClick(int index, Qt::KeyboardModifiers modifiers);

    TBarPopupMenu* BackPopup() const { return m_backPopup; }
    TBarPopupMenu* ForwardPopup() const { return m_forwardPopup; }

    void BeginUpdate() { m_lock.lock(); }
    void EndUpdate() { m_lock.unlock(); }

private:
    struct TEntry {
        QString caption;
        std::unique_ptr<THistoryListItem> item;
    };

    // Lists the window of `module`; `formEntry`: a plain form (listeners hear mnAdded before it
    // is activated, and the console refreshes its actions).
    int AddEntry(const std::shared_ptr<IConsoleModule>& module, bool formEntry);
    TBarButton* MakeButton();
    void ApplyDuplicateNumber(int index);
    void ApplyUniqueName(int index);
    void UpdateItem(int index);
    void UpdateItems();
    void UpdateLink(TBarItemLink* link, int index, const QString& caption);
    void RebuildLists();
    void Notify(const std::shared_ptr<IConsoleModule>& module, TQzModuleNotification notification);
    void WindowDestroyed(const THistoryListItem* item);

    QPointer<TBarSubItem> m_windowMenu;
    QPointer<TBar> m_windowBar;
    QPointer<TBarPopupMenu> m_backPopup;
    QPointer<TBarPopupMenu> m_forwardPopup;
    std::vector<TEntry> m_entries;
    int m_activeIndex = -1;
    bool m_buttonsShown = true;
    bool m_reopenContents = true;
    bool m_activating = false;
    QRecursiveMutex m_lock;
};
