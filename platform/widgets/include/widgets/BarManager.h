#pragma once
// The bars of a window over Qt's menus and tool bars: a bar manager with its categories, items,
// bars and popup menus. An item (a button, a sub-menu, a static text, a progress bar) shows
// through links, one per place it stands in: a bar, a sub-menu or a popup menu. A link is a
// QAction of that place's widget; it shows its item (caption, hint, picture, state) unless it has
// a caption of its own, a link that begins a group has a separator before it, and triggering it
// clicks the item. A button bound to an action shows that action and triggers it.
//
// Whether an item shows: ivNever, ivInCustomizing (only while the user customizes the bars) or
// ivAlways; a button bound to an action shows only while the action is visible too.
//
// Items belong to the owner they are made with; a bar manager only lists them. Links belong to
// their place's widget and go with their item. Main thread only.
//
// The user may carry an item onto a bar with the mouse (TBarManager::DragItem): the bars of its
// own manager take the drop and give the item a new link where it fell.

#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWidgetAction>
#include <Qt>
#include <functional>
#include <memory>
#include <vector>

class QDrag;
class QDropEvent;
class QMenu;
class QMenuBar;
class QToolBar;
class TBarItem;
class TBarManager;

enum TBarItemVisible { ivNever, ivInCustomizing, ivAlways };
// Bits of a link's UserDefine: which of its own settings override the item's (udLinkParams:
// its Lines say what it stands for).
enum TBarUserDefine { udCaption = 1, udGlyph = 2, udPaintStyle = 4, udWidth = 8, udLinkParams = 16 };
enum TBarButtonStyle { bsDefault, bsChecked };

class TBarItemLink : public QWidgetAction {
    Q_OBJECT
public:
    ~TBarItemLink() override;

    TBarItem* Item() const { return m_item; }
    // The menu, tool bar or menu bar that shows the link.
    QWidget* Container() const { return m_container; }
    bool BeginGroup() const noexcept { return m_beginGroup; }
    void SetBeginGroup(bool value);
    // A marker its maker gives the link, to tell its links apart.
    int Data() const noexcept { return m_data; }
    void SetData(int value) { m_data = value; }
    // Shown instead of the item's caption when not empty.
    const QString& UserCaption() const noexcept { return m_userCaption; }
    void SetUserCaption(const QString& value);
    // Flags of the link's own settings that its item or the user changed (see TBarUserDefine).
    int UserDefine() const noexcept { return m_userDefine; }
    void SetUserDefine(int value) { m_userDefine = value; }
    // "name=value" lines an item keeps per link (what a document button stands for).
    QStringList& Lines() noexcept { return m_lines; }
    const QStringList& Lines() const noexcept { return m_lines; }
    // The value of the line `name=` (names compared ignoring case); empty when none.
    QString LineValue(const QString& name) const;
    void SetLineValue(const QString& name, const QString& value);

    // Brings the link up to its item.
    void Refresh();
    // Paints every widget that shows the link at once.
    void Repaint();

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    friend class TBar;
    friend class TBarItemLinks;
    TBarItemLink(TBarItem* item, QWidget* container);

    QPointer<TBarItem> m_item;
    QWidget* m_container;
    QAction* m_separator; // a child of the link, in the container right before it
    bool m_beginGroup = false;
    int m_data = 0;
    QString m_userCaption;
    int m_userDefine = 0;
    QStringList m_lines;
};

// The links of one place (a menu, a tool bar, a menu bar), in their order there.
class TBarItemLinks {
public:
    explicit TBarItemLinks(QWidget* container = nullptr) : m_container(container) {}

    int Count() const;
    TBarItemLink* Items(int index) const;
    // A new link to `item` at the end or at `index`; nullptr without a place or an item.
    TBarItemLink* Add(TBarItem* item);
    TBarItemLink* Insert(int index, TBarItem* item);
    // Frees every link of the place.
    void Clear();
    // Whether one link shows at least.
    bool HasVisibleLinks() const;

private:
    std::vector<TBarItemLink*> Links() const;

    QPointer<QWidget> m_container;
};

// Keeps a place (or a bar manager's bars) from painting while changes are made; it paints once
// at the end of the outermost lock.
class TBarUpdateLock {
public:
    explicit TBarUpdateLock(QWidget* widget);
    explicit TBarUpdateLock(TBarManager* manager);
    ~TBarUpdateLock();
    TBarUpdateLock(const TBarUpdateLock&) = delete;
    TBarUpdateLock& operator=(const TBarUpdateLock&) = delete;

private:
    QPointer<QWidget> m_widget;
    bool m_wasEnabled = true;
    QPointer<TBarManager> m_manager;
};

class TBarItem : public QObject {
    Q_OBJECT
public:
    // Listed by `manager` (may be nullptr) while it lives; `owner` owns it.
    TBarItem(TBarManager* manager, QObject* owner);
    // Frees the item's links.
    ~TBarItem() override;

    TBarManager* BarManager() const { return m_manager; }
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    // Index into the bar manager's categories.
    int Category() const noexcept { return m_category; }
    void SetCategory(int value) { m_category = value; }
    virtual QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    virtual QString Hint() const { return m_hint; }
    void SetHint(const QString& value);
    virtual QIcon Icon() const { return m_icon; }
    void SetIcon(const QIcon& value);
    virtual bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    TBarItemVisible Visible() const noexcept { return m_visible; }
    void SetVisible(TBarItemVisible value);
    // Whether the item shows now.
    virtual bool IsShown() const;
    // Whether its links show as pressed (checkable and checked).
    virtual bool IsCheckable() const { return false; }
    virtual bool IsDown() const { return false; }
    // The key its links show in a menu (they leave the key itself to the action).
    virtual QKeySequence ShortCut() const { return {}; }

    std::vector<TBarItemLink*> Links() const;
    // The link through which the item was last clicked; nullptr before any click or once that
    // link is gone.
    TBarItemLink* ClickItemLink() const { return m_clickItemLink; }
    // Brings every link up to the item.
    void Update();
    // Paints every widget that shows the item at once, also while the event loop is not running.
    void Repaint();
    // What a triggered link does; a link runs it once the event that triggered it is done, so
    // the click may free links (and the item itself).
    virtual void Click() {}

protected:
    friend class TBarItemLink;
    friend class TBarItemLinks;
    // The widget a link shows in a tool bar or menu; nullptr for an ordinary button.
    virtual QWidget* CreateLinkWidget(QWidget* /*parent*/) { return nullptr; }
    // What the item shows in one of those widgets.
    virtual void UpdateLinkWidget(QWidget* /*widget*/) {}
    // A sub-menu opens its menu from its links.
    virtual QMenu* LinkMenu() const { return nullptr; }
    // A new link of the item, before it first shows.
    virtual void LinkCreated(TBarItemLink* /*link*/) {}
    // The hint one link shows.
    virtual QString LinkHint(const TBarItemLink* /*link*/) const { return Hint(); }

private:
    QPointer<TBarManager> m_manager;
    int m_category = 0;
    QString m_caption;
    QString m_hint;
    QIcon m_icon;
    bool m_enabled = true;
    TBarItemVisible m_visible = ivAlways;
    std::vector<QPointer<TBarItemLink>> m_links;
    QPointer<TBarItemLink> m_clickItemLink;
};

class TBarButton : public TBarItem {
    Q_OBJECT
public:
    using TBarItem::TBarItem;

    // Bound to an action, the button shows the action (caption, hint, picture, state) and a
    // click triggers it.
    QAction* Action() const { return m_action; }
    void SetAction(QAction* action);
    TBarButtonStyle ButtonStyle() const noexcept { return m_buttonStyle; }
    void SetButtonStyle(TBarButtonStyle value);
    // Of the checked buttons of one bar manager with the same non-zero group, one is down.
    int GroupIndex() const noexcept { return m_groupIndex; }
    void SetGroupIndex(int value) { m_groupIndex = value; }
    bool Down() const noexcept { return m_down; }
    void SetDown(bool value);
    int Tag() const noexcept { return m_tag; }
    void SetTag(int value) { m_tag = value; }

    std::function<void(TBarButton* sender)> OnClick;

    QString Caption() const override;
    QString Hint() const override;
    QIcon Icon() const override;
    bool Enabled() const override;
    bool IsShown() const override;
    bool IsCheckable() const override;
    bool IsDown() const override;
    QKeySequence ShortCut() const override;
    // A checked button goes down (in a group) or flips (alone); then OnClick, or the action.
    void Click() override;

private:
    QPointer<QAction> m_action;
    QMetaObject::Connection m_actionWatch;
    TBarButtonStyle m_buttonStyle = bsDefault;
    int m_groupIndex = 0;
    bool m_down = false;
    int m_tag = 0;
};

// A sub-menu: its links open its menu, which holds links of its own.
class TBarSubItem : public TBarItem {
    Q_OBJECT
public:
    TBarSubItem(TBarManager* manager, QObject* owner);
    ~TBarSubItem() override;

    QMenu* Menu() const { return m_menu.get(); }
    TBarItemLinks ItemLinks() const;

protected:
    QMenu* LinkMenu() const override { return m_menu.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
};

// A text in a bar, such as the status text.
class TBarStatic : public TBarItem {
    Q_OBJECT
public:
    using TBarItem::TBarItem;

    // What a click on one of its links does; nothing without a handler.
    std::function<void(TBarStatic* sender)> OnClick;
    void Click() override {
        if (OnClick) OnClick(this);
    }
};

class TBarProgress : public TBarItem {
    Q_OBJECT
public:
    using TBarItem::TBarItem;

    int Min() const noexcept { return m_min; }
    void SetMin(int value);
    int Max() const noexcept { return m_max; }
    void SetMax(int value);
    int Position() const noexcept { return m_position; }
    void SetPosition(int value);
    // Whether the bar shows its caption over the progress.
    bool ShowCaption() const noexcept { return m_showCaption; }
    void SetShowCaption(bool value);

protected:
    QWidget* CreateLinkWidget(QWidget* parent) override;
    void UpdateLinkWidget(QWidget* widget) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    bool m_showCaption = false;
};

// A popup menu of links, shown where the user clicks.
class TBarPopupMenu : public QObject {
    Q_OBJECT
public:
    explicit TBarPopupMenu(QObject* owner = nullptr);
    ~TBarPopupMenu() override;

    QMenu* Menu() const { return m_menu.get(); }
    TBarItemLinks ItemLinks() const;

private:
    std::unique_ptr<QMenu> m_menu;
};

// A tool bar, or the main menu bar of a window.
class TBar : public QObject {
    Q_OBJECT
public:
    TBar(TBarManager* manager, QToolBar* control);
    TBar(TBarManager* manager, QMenuBar* control);

    TBarManager* BarManager() const { return m_manager; }
    QWidget* Control() const { return m_control; }
    QString Caption() const;
    void SetCaption(const QString& value);
    QString Name() const { return objectName(); }
    bool IsMainMenu() const noexcept { return m_isMainMenu; }
    bool Visible() const;
    void SetVisible(bool value);
    // Whether the user may show or hide buttons of the bar from its own drop-down.
    bool AllowQuickCustomizing() const noexcept { return m_allowQuickCustomizing; }
    void SetAllowQuickCustomizing(bool value) { m_allowQuickCustomizing = value; }
    TBarItemLinks ItemLinks() const { return TBarItemLinks(m_control); }
    // Where among its links an item dropped at `position` (in the control's coordinates) goes:
    // before the link under it when it falls on that link's first half, else after it; at the
    // end when it falls on no link.
    int DropIndex(const QPoint& position) const;

protected:
    // The control takes the drops of the item its manager is dragging.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AcceptDrops();

    QPointer<TBarManager> m_manager;
    QPointer<QWidget> m_control;
    bool m_isMainMenu;
    bool m_allowQuickCustomizing = true;
};

class TBarManager : public QObject {
    Q_OBJECT
public:
    // `owner` owns the manager; the items made for it (buttons of registered actions) belong
    // to that owner as well.
    explicit TBarManager(QObject* owner = nullptr);
    ~TBarManager() override;

    QObject* Owner() const { return parent(); }

    const QStringList& Categories() const noexcept { return m_categories; }
    // The index of the category of that name (exactly so written), -1 when none.
    int CategoryIndex(const QString& name) const { return m_categories.indexOf(name); }
    // The index of the category, added at the end when missing.
    int AddCategory(const QString& name);

    int ItemCount() const { return static_cast<int>(m_items.size()); }
    TBarItem* Items(int index) const { return m_items.at(static_cast<size_t>(index)); }
    // The item of that component name, ignoring case; nullptr when none.
    TBarItem* ItemByName(const QString& name) const;
    template <class T> T* ItemByNameAs(const QString& name) const {
        return qobject_cast<T*>(ItemByName(name));
    }

    // The bars, in the order they were added; each is a child of the manager.
    TBar* AddBar(QToolBar* control);
    TBar* AddMainMenuBar(QMenuBar* control);
    int BarCount() const { return static_cast<int>(m_bars.size()); }
    TBar* Bars(int index) const { return m_bars.at(static_cast<size_t>(index)); }
    TBar* MainMenuBar() const;

    int Style() const noexcept { return m_style; }
    void SetStyle(int value);

    // While the user customizes the bars; every item shows anew when it changes.
    bool Customizing() const noexcept { return m_customizing; }
    void SetCustomizing(bool value);

    // Nesting brackets that keep every bar from painting; the outermost end paints them.
    void BeginUpdate();
    void EndUpdate();

    // Lets the user carry `item` onto one of the manager's bars with the mouse, in a drag from
    // `source`. A drop gives the item a new link there, which `linkAdded` hears before the drag
    // ends; answers that link, or nullptr when the item fell nowhere (or a drag already runs).
    TBarItemLink* DragItem(TBarItem* item, QObject* source,
                           const std::function<void(TBarItemLink* link)>& linkAdded = {});
    // The item of a drag that DragItem runs, nullptr outside one.
    TBarItem* DraggedItem() const { return m_dragged; }

Q_SIGNALS:
    void StyleChanged();
    void CustomizingChanged(bool customizing);

private:
    friend class TBarItem;
    friend class TBar;
    // A drop on `bar` of the item being dragged: true when it made a link.
    bool AcceptsDrop(const QDropEvent& event) const;
    bool Drop(TBar* bar, QDropEvent& event);
    void ItemCreated(TBarItem* item) { m_items.push_back(item); }
    void ItemDestroyed(TBarItem* item);
    TBar* Listed(TBar* bar);
    void BarDestroyed(TBar* bar);

    QStringList m_categories;
    std::vector<TBarItem*> m_items;
    std::vector<TBar*> m_bars;
    int m_style = 0;
    bool m_customizing = false;
    int m_updateCount = 0;
    std::vector<std::pair<QPointer<QWidget>, bool>> m_lockedControls;
    QPointer<TBarItem> m_dragged;
    std::function<void(TBarItemLink*)> m_linkAdded;
    QPointer<TBarItemLink> m_droppedLink;
};

// The data a bar item's drag carries: the item's name.
inline const QString BarItemMimeType = QStringLiteral("application/x-vorna-bar-item");
// How a drag runs: Qt's own drag loop until replaced (a test plays the drop itself). Answers the
// runner it replaces; an empty runner puts Qt's back.
using TBarDragRunner = std::function<Qt::DropAction(QDrag& drag)>;
TBarDragRunner SetBarDragRunner(TBarDragRunner runner);

// The item classes a user may place through bar customisation besides the standard ones: a
// library registers its classes when it loads and unregisters them when it unloads.
struct TBarItemClass {
    QString ClassName;
    std::function<TBarItem*(TBarManager* manager, QObject* owner)> Create;
};
// Registering a class name again replaces its entry.
void RegisterBarItemClass(const TBarItemClass& itemClass);
void UnregisterBarItemClass(const QString& className);
// The registered classes in the order they were registered.
std::vector<TBarItemClass> BarItemClasses();
