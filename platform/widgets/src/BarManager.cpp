/*
 * Shows shared bar items in toolbars, menu bars and menus: an item may stand in several
 * containers, in each as a separate link, which is a Qt action with its own separator action
 * before it. Setters of an item end in Update, which has its links copy the item's state in
 * Refresh; a click goes the other way, from the link's triggered signal to the item's Click. The
 * order of links is kept only in the container's action list, so index lookups read it anew. The
 * manager lists items and bars, holds back painting between BeginUpdate and EndUpdate, and carries
 * a drag from DragItem through the bar's event filter to Drop.
 */
#include "widgets/BarManager.h"

#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolBar>
#include <algorithm>
#include <utility>

namespace {

// The width a progress bar takes in a bar.
constexpr int ProgressBarWidth = 200;

// Empty: Qt's own drag loop.
TBarDragRunner& DragRunner() {
    static TBarDragRunner runner;
    return runner;
}

} // namespace

// --- TBarItemLink ---

TBarItemLink::TBarItemLink(TBarItem* item, QWidget* container)
    : QWidgetAction(container), m_item(item), m_container(container), m_separator(new QAction(this)) {
    // The separator is a child of the link and goes when the link does. It stays hidden until
    // Refresh or SetBeginGroup finds both a visible link and a group start, so a hidden item
    // leaves no stray line.
    m_separator->setSeparator(true);
    m_separator->setVisible(false);
    // The item learns the link at once; the click runs once the triggering event is done, as it
    // may free this link.
    connect(this, &QAction::triggered, item, [this] {
        if (m_item) m_item->m_clickItemLink = this;
    });
    // Queued with the item as receiver: if the item is destroyed before the event loop gets here,
    // Qt drops the call.
    connect(this, &QAction::triggered, item, &TBarItem::Click, Qt::QueuedConnection);
}

TBarItemLink::~TBarItemLink() = default;

void TBarItemLink::SetBeginGroup(bool value) {
    m_beginGroup = value;
    m_separator->setVisible(value && isVisible());
}

void TBarItemLink::SetUserCaption(const QString& value) {
    if (value == m_userCaption) return;
    m_userCaption = value;
    Refresh();
}

// Copies the whole state of the item into this action and its widgets. It is run by Insert for a
// new link and by TBarItem::Update afterwards, so a value set directly on the action lasts only
// until the next refresh.
void TBarItemLink::Refresh() {
    if (!m_item) return;
    setText(m_userCaption.isEmpty() ? m_item->Caption() : m_userCaption);
    const QString hint = m_item->LinkHint(this);
    setToolTip(hint);
    setStatusTip(hint);
    setIcon(m_item->Icon());
    setEnabled(m_item->Enabled());
    setCheckable(m_item->IsCheckable());
    // This emits toggled, not triggered, so a refresh cannot start a click.
    setChecked(m_item->IsDown());
    // The shortcut may be the one of a QAction bound to the button. With a window-wide context
    // both actions would claim the same keys and Qt would report them as ambiguous.
    setShortcutContext(Qt::WidgetShortcut);
    setShortcut(m_item->ShortCut());
    if (QMenu* menu = m_item->LinkMenu(); menu && this->menu<QMenu*>() != menu) setMenu(menu);
    const bool shown = m_item->IsShown();
    setVisible(shown);
    m_separator->setVisible(shown && m_beginGroup);
    for (QWidget* widget : createdWidgets())
        m_item->UpdateLinkWidget(widget);
}

// Each line is "name=value", the name compared ignoring case. The "=" belongs to the prefix, so
// "Width" does not match "WidthMax=5". After SetLineValue("Width", "120"), LineValue("width")
// gives "120". A missing line and an empty value both read as an empty string.
QString TBarItemLink::LineValue(const QString& name) const {
    const QString prefix = name + u'=';
    for (const QString& line : m_lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) return line.mid(prefix.size());
    return {};
}

// Replaces the first line of that name, taking over the caller's spelling of it, or appends a new
// one. Line order is otherwise kept.
void TBarItemLink::SetLineValue(const QString& name, const QString& value) {
    const QString prefix = name + u'=';
    for (QString& line : m_lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + value;
            return;
        }
    m_lines.append(prefix + value);
}

// Paints at once instead of waiting for the event loop, so a change shows even while the caller
// keeps the thread busy. Controls whose updates are disabled stay unpainted.
void TBarItemLink::Repaint() {
    for (QObject* object : associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object)) widget->repaint();
    for (QWidget* widget : createdWidgets())
        widget->repaint();
}

// Qt calls this when the action is put into a container. The new widget is not among
// createdWidgets() yet, so a Refresh would miss it and it is filled here. With nullptr the
// container shows the action in its ordinary form.
QWidget* TBarItemLink::createWidget(QWidget* parent) {
    if (!m_item) return nullptr;
    QWidget* widget = m_item->CreateLinkWidget(parent);
    if (widget) m_item->UpdateLinkWidget(widget);
    return widget;
}

// --- TBarItemLinks ---

std::vector<TBarItemLink*> TBarItemLinks::Links() const {
    std::vector<TBarItemLink*> links;
    if (!m_container) return links;
    // Separators and actions that are not links are skipped, so an index counts links only, hidden
    // ones included. The result is a snapshot: Clear can delete links, which leave the container's
    // list as they go, while walking it.
    for (QAction* action : m_container->actions())
        if (auto* link = qobject_cast<TBarItemLink*>(action)) links.push_back(link);
    return links;
}

int TBarItemLinks::Count() const {
    return static_cast<int>(Links().size());
}

TBarItemLink* TBarItemLinks::Items(int index) const {
    const std::vector<TBarItemLink*> links = Links();
    return index >= 0 && index < static_cast<int>(links.size()) ? links[static_cast<size_t>(index)] : nullptr;
}

TBarItemLink* TBarItemLinks::Add(TBarItem* item) {
    return Insert(Count(), item);
}

// An index outside the links appends, as there is no next link and insertAction takes a null
// "before" as the end. Example: with actions sepA, A, sepB, B, inserting C at 1 finds B and puts
// sepC and C before sepB, giving sepA, A, sepC, C, sepB, B. The container is the parent of the
// link and frees it; the item only keeps a guarded pointer.
TBarItemLink* TBarItemLinks::Insert(int index, TBarItem* item) {
    if (!m_container || !item) return nullptr;
    // Each link has its separator right before it: a new link goes before the separator of the
    // link now at `index`.
    TBarItemLink* next = Items(index);
    QAction* before = next ? next->m_separator : nullptr;
    auto* link = new TBarItemLink(item, m_container);
    m_container->insertAction(before, link->m_separator);
    m_container->insertAction(before, link);
    item->m_links.emplace_back(link);
    item->LinkCreated(link);
    link->Refresh();
    return link;
}

void TBarItemLinks::Clear() {
    for (TBarItemLink* link : Links())
        delete link;
}

bool TBarItemLinks::HasVisibleLinks() const {
    const std::vector<TBarItemLink*> links = Links();
    return std::any_of(links.begin(), links.end(),
                       [](const TBarItemLink* link) { return link->isVisible(); });
}

// --- TBarUpdateLock ---

namespace {

// Whether the widget itself lets updates through: what a lock gives back. updatesEnabled() also
// says no while an ancestor is locked (a sub-window of the work area changing its state), and
// giving that back would keep the widget blank for good once the ancestor lets go.
bool OwnUpdatesEnabled(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_ForceUpdatesDisabled);
}

} // namespace

// Locks on one widget may nest: the inner one finds updates already off and gives back "off", so
// only the outermost turns them on again.
TBarUpdateLock::TBarUpdateLock(QWidget* widget) : m_widget(widget) {
    if (!widget) return;
    m_wasEnabled = OwnUpdatesEnabled(widget);
    widget->setUpdatesEnabled(false);
}

TBarUpdateLock::TBarUpdateLock(TBarManager* manager) : m_manager(manager) {
    if (manager) manager->BeginUpdate();
}

TBarUpdateLock::~TBarUpdateLock() {
    if (m_widget) m_widget->setUpdatesEnabled(m_wasEnabled);
    if (m_manager) m_manager->EndUpdate();
}

// --- TBarItem ---

TBarItem::TBarItem(TBarManager* manager, QObject* owner) : QObject(owner), m_manager(manager) {
    // The manager gets the item while only its TBarItem part is built: virtual calls made from
    // there reach the base versions, and a cast to a derived class fails.
    if (manager) manager->ItemCreated(this);
}

// Deleting the links takes them out of the bars and menus that show them. Links already freed with
// their container read as null here, and deleting null does nothing.
TBarItem::~TBarItem() {
    for (const QPointer<TBarItemLink>& link : m_links)
        delete link.data();
    if (m_manager) m_manager->ItemDestroyed(this);
}

void TBarItem::SetCaption(const QString& value) {
    if (value == m_caption) return;
    m_caption = value;
    Update();
}

void TBarItem::SetHint(const QString& value) {
    if (value == m_hint) return;
    m_hint = value;
    Update();
}

// There is no check for an unchanged value, since QIcon has no equality comparison; each call
// refreshes the links.
void TBarItem::SetIcon(const QIcon& value) {
    m_icon = value;
    Update();
}

void TBarItem::SetEnabled(bool value) {
    if (value == m_enabled) return;
    m_enabled = value;
    Update();
}

void TBarItem::SetVisible(TBarItemVisible value) {
    if (value == m_visible) return;
    m_visible = value;
    Update();
}

bool TBarItem::IsShown() const {
    return m_visible == ivAlways || (m_visible == ivInCustomizing && m_manager && m_manager->Customizing());
}

std::vector<TBarItemLink*> TBarItem::Links() const {
    std::vector<TBarItemLink*> links;
    for (const QPointer<TBarItemLink>& link : m_links)
        if (link) links.push_back(link);
    return links;
}

void TBarItem::Update() {
    // Links freed with their container leave null pointers behind, which are dropped here so that
    // the list does not grow with reopened containers.
    std::erase_if(m_links, [](const QPointer<TBarItemLink>& link) { return link.isNull(); });
    for (TBarItemLink* link : Links())
        link->Refresh();
}

void TBarItem::Repaint() {
    for (TBarItemLink* link : Links())
        link->Repaint();
}

// --- TBarButton ---

void TBarButton::SetAction(QAction* action) {
    if (action == m_action) return;
    // Only one action is watched at a time; without this the former action's changes would go on
    // refreshing the button.
    disconnect(m_actionWatch);
    m_action = action;
    if (action) m_actionWatch = connect(action, &QAction::changed, this, &TBarItem::Update);
    Update();
}

void TBarButton::SetButtonStyle(TBarButtonStyle value) {
    if (value == m_buttonStyle) return;
    m_buttonStyle = value;
    Update();
}

// Pressing a button of a nonzero group first releases the other pressed buttons of that group,
// looked up through the manager's items; without a manager there is no such exclusion. Example:
// with A and B in group 1 and A down, SetDown(true) on B clears A, then sets B. Releasing a button
// leaves the others as they are.
void TBarButton::SetDown(bool value) {
    if (value && m_groupIndex != 0 && BarManager()) {
        TBarManager* manager = BarManager();
        for (int i = 0; i < manager->ItemCount(); ++i) {
            auto* other = qobject_cast<TBarButton*>(manager->Items(i));
            if (other && other != this && other->m_groupIndex == m_groupIndex && other->m_down) {
                other->m_down = false;
                other->Update();
            }
        }
    }
    if (value == m_down) return;
    m_down = value;
    Update();
}

QString TBarButton::Caption() const {
    return m_action ? m_action->text() : TBarItem::Caption();
}

QString TBarButton::Hint() const {
    return m_action ? m_action->toolTip() : TBarItem::Hint();
}

QIcon TBarButton::Icon() const {
    return m_action ? m_action->icon() : TBarItem::Icon();
}

// A bound action decides alone: the value given to SetEnabled is kept but not consulted until the
// action is taken away. Caption, hint and icon follow the same rule, while IsShown needs the
// consent of both.
bool TBarButton::Enabled() const {
    return m_action ? m_action->isEnabled() : TBarItem::Enabled();
}

bool TBarButton::IsShown() const {
    return TBarItem::IsShown() && (!m_action || m_action->isVisible());
}

bool TBarButton::IsCheckable() const {
    return m_buttonStyle == bsChecked || (m_action && m_action->isCheckable());
}

// With a checkable action bound, its checked state counts and m_down is ignored.
bool TBarButton::IsDown() const {
    return m_action && m_action->isCheckable() ? m_action->isChecked() : m_down;
}

QKeySequence TBarButton::ShortCut() const {
    return m_action ? m_action->shortcut() : QKeySequence();
}

void TBarButton::Click() {
    // The state changes before the handlers run, so they read the new one. Outside a group (index
    // 0) a click toggles; within a group it always asks for "down".
    if (m_buttonStyle == bsChecked) SetDown(m_groupIndex != 0 || !m_down);
    // Either may free the button: nothing of it is touched afterwards.
    const QPointer<QAction> action = m_action;
    const std::function<void(TBarButton*)> onClick = OnClick;
    if (action) action->trigger();
    if (onClick) onClick(this);
}

// --- TBarSubItem ---

TBarSubItem::TBarSubItem(TBarManager* manager, QObject* owner)
    : TBarItem(manager, owner), m_menu(std::make_unique<QMenu>()) {}

TBarSubItem::~TBarSubItem() = default;

// The answer is just a view of the menu's action list, so views taken at different times show the
// same links.
TBarItemLinks TBarSubItem::ItemLinks() const {
    return TBarItemLinks(m_menu.get());
}

// --- TBarProgress ---

void TBarProgress::SetMin(int value) {
    m_min = value;
    Update();
}

void TBarProgress::SetMax(int value) {
    m_max = value;
    Update();
}

void TBarProgress::SetPosition(int value) {
    m_position = value;
    Update();
}

void TBarProgress::SetShowCaption(bool value) {
    m_showCaption = value;
    Update();
}

QWidget* TBarProgress::CreateLinkWidget(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setFixedWidth(ProgressBarWidth);
    return bar;
}

void TBarProgress::UpdateLinkWidget(QWidget* widget) {
    auto* bar = qobject_cast<QProgressBar*>(widget);
    if (!bar) return;
    // A maximum below the minimum is raised to it, as std::clamp needs ordered bounds. Example:
    // minimum 10, maximum 5 and position 7 give the range 10 to 10 and the value 10.
    bar->setRange(m_min, std::max(m_min, m_max));
    bar->setValue(std::clamp(m_position, m_min, std::max(m_min, m_max)));
    bar->setTextVisible(m_showCaption);
    // The caption serves as the progress bar's format, so Qt replaces %p, %v and %m in it with the
    // percentage, the value and the number of steps.
    bar->setFormat(Caption());
}

// --- TBarPopupMenu ---

TBarPopupMenu::TBarPopupMenu(QObject* owner) : QObject(owner), m_menu(std::make_unique<QMenu>()) {}

TBarPopupMenu::~TBarPopupMenu() = default;

TBarItemLinks TBarPopupMenu::ItemLinks() const {
    return TBarItemLinks(m_menu.get());
}

// --- TBar ---

TBar::TBar(TBarManager* manager, QToolBar* control)
    : QObject(manager), m_manager(manager), m_control(control), m_isMainMenu(false) {
    AcceptDrops();
}

TBar::TBar(TBarManager* manager, QMenuBar* control)
    : QObject(manager), m_manager(manager), m_control(control), m_isMainMenu(true) {
    AcceptDrops();
}

// Drops reach the control, not this object, hence the event filter; without setAcceptDrops Qt
// would not deliver drag events to the control at all.
void TBar::AcceptDrops() {
    if (!m_control) return;
    m_control->setAcceptDrops(true);
    m_control->installEventFilter(this);
}

// Turns a point of the control into an index for Insert. A separator stands for the place before
// its link; a link gives its own index in its first half and the next one in its second. Example:
// the link at index 2 covers x 100 to 139, its centre is 119, so x 119 gives 2 and x 120 gives 3.
// A point over no link gives the count, which appends.
int TBar::DropIndex(const QPoint& position) const {
    QAction* at = nullptr;
    QRect place;
    bool vertical = false;
    if (auto* toolBar = qobject_cast<QToolBar*>(m_control.data())) {
        at = toolBar->actionAt(position);
        if (at) place = toolBar->actionGeometry(at);
        vertical = toolBar->orientation() == Qt::Vertical;
    } else if (auto* menuBar = qobject_cast<QMenuBar*>(m_control.data())) {
        at = menuBar->actionAt(position);
        if (at) place = menuBar->actionGeometry(at);
    }
    const TBarItemLinks links = ItemLinks();
    const int count = links.Count();
    for (int i = 0; at && i < count; ++i) {
        const TBarItemLink* link = links.Items(i);
        if (at == link->m_separator) return i;
        if (at != link) continue;
        const bool secondHalf =
            vertical ? position.y() > place.center().y() : position.x() > place.center().x();
        return secondHalf ? i + 1 : i;
    }
    return count;
}

bool TBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_control || !m_manager) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        // False lets the control handle a foreign drag in its own way.
        if (!m_manager->AcceptsDrop(*move)) return false;
        move->setDropAction(Qt::CopyAction);
        move->accept();
        return true;
    }
    case QEvent::Drop:
        return m_manager->Drop(this, *static_cast<QDropEvent*>(event));
    default:
        return QObject::eventFilter(watched, event);
    }
}

QString TBar::Caption() const {
    return m_control ? m_control->windowTitle() : QString();
}

void TBar::SetCaption(const QString& value) {
    if (m_control) m_control->setWindowTitle(value);
}

bool TBar::Visible() const {
    return m_control && !m_control->isHidden();
}

void TBar::SetVisible(bool value) {
    if (m_control) m_control->setVisible(value);
}

// --- TBarManager ---

TBarManager::TBarManager(QObject* owner) : QObject(owner) {}

TBarManager::~TBarManager() {
    // The items belong to the owner and outlive the manager's list.
    m_items.clear();
}

// Adding a name that is already known returns its index, so callers may repeat the call.
int TBarManager::AddCategory(const QString& name) {
    const int index = CategoryIndex(name);
    if (index >= 0) return index;
    m_categories.append(name);
    return static_cast<int>(m_categories.size()) - 1;
}

TBarItem* TBarManager::ItemByName(const QString& name) const {
    // Unnamed items have an empty object name; without this test an empty name would find the
    // first of them.
    if (name.isEmpty()) return nullptr;
    for (TBarItem* item : m_items)
        if (item->objectName().compare(name, Qt::CaseInsensitive) == 0) return item;
    return nullptr;
}

TBar* TBarManager::AddBar(QToolBar* control) {
    return Listed(new TBar(this, control));
}

TBar* TBarManager::AddMainMenuBar(QMenuBar* control) {
    return Listed(new TBar(this, control));
}

// The bar takes itself off the list when destroyed. By the time destroyed is emitted its TBar part
// is gone, so the pointer may only be compared, as BarDestroyed does.
TBar* TBarManager::Listed(TBar* bar) {
    m_bars.push_back(bar);
    connect(bar, &QObject::destroyed, this, [this, bar] { BarDestroyed(bar); });
    return bar;
}

TBar* TBarManager::MainMenuBar() const {
    for (TBar* bar : m_bars)
        if (bar->IsMainMenu()) return bar;
    return nullptr;
}

void TBarManager::SetStyle(int value) {
    if (value == m_style) return;
    m_style = value;
    Q_EMIT StyleChanged();
}

void TBarManager::SetCustomizing(bool value) {
    if (value == m_customizing) return;
    // Set before the items update, because IsShown asks the manager for it. The block ends the
    // lock before the signal, so listeners find the bars refreshed and painting again.
    m_customizing = value;
    {
        TBarUpdateLock lock(this);
        for (TBarItem* item : m_items)
            item->Update();
    }
    Q_EMIT CustomizingChanged(value);
}

// Only the outermost call acts: after two BeginUpdate calls the first EndUpdate just lowers the
// count to 1, and the second restores the controls. Each control's own setting is remembered, so
// one that was locked beforehand stays locked. A bar added in between is not held back.
void TBarManager::BeginUpdate() {
    if (m_updateCount++ > 0) return;
    m_lockedControls.clear();
    for (TBar* bar : m_bars)
        if (QWidget* control = bar->Control()) {
            m_lockedControls.emplace_back(control, OwnUpdatesEnabled(control));
            control->setUpdatesEnabled(false);
        }
}

void TBarManager::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the count cannot fall below zero.
    if (m_updateCount == 0 || --m_updateCount > 0) return;
    // A control may have been destroyed during the lock and then reads as null.
    for (const auto& [control, wasEnabled] : m_lockedControls)
        if (control) control->setUpdatesEnabled(wasEnabled);
    m_lockedControls.clear();
}

// Blocks until the drag ends and answers the link made by the drop, or nullptr if no bar of this
// manager took it. A second drag is refused while one is running. Drop does the insertion from
// within this call, so linkAdded runs before it returns.
TBarItemLink* TBarManager::DragItem(TBarItem* item, QObject* source,
                                    const std::function<void(TBarItemLink*)>& linkAdded) {
    if (!item || m_dragged) return nullptr;
    m_dragged = item;
    m_linkAdded = linkAdded;
    m_droppedLink = nullptr;
    // Clears the drag's state on every way out, an exception included. The dropped link is left
    // alone, as it is the result; the next drag resets it.
    const auto done = qScopeGuard([this] {
        m_dragged = nullptr;
        m_linkAdded = nullptr;
    });
    auto* data = new QMimeData;
    data->setData(BarItemMimeType, item->Name().toUtf8());
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    if (const TBarDragRunner& runner = DragRunner()) {
        runner(*drag);
        delete drag; // Qt never saw it
    } else {
        drag->exec(Qt::CopyAction); // Qt frees the drag once it is done with it
    }
    return m_droppedLink;
}

bool TBarManager::AcceptsDrop(const QDropEvent& event) const {
    const QMimeData* data = event.mimeData();
    // The data must carry the name of the item being dragged, and a drag must be running here, so
    // the same format coming from another manager or process is not enough. m_dragged is what gets
    // inserted; the data only confirms it.
    return m_dragged && data && data->hasFormat(BarItemMimeType) &&
           QString::fromUtf8(data->data(BarItemMimeType)) == m_dragged->Name();
}

bool TBarManager::Drop(TBar* bar, QDropEvent& event) {
    if (!AcceptsDrop(event)) return false;
    TBarItemLink* link = nullptr;
    {
        TBarUpdateLock lock(this);
        // The index is worked out before the insertion, while the layout is still the one the user
        // dropped on.
        link = bar->ItemLinks().Insert(bar->DropIndex(event.position().toPoint()), m_dragged);
    }
    if (!link) return false;
    // One drop ends the drag.
    m_dragged = nullptr;
    m_droppedLink = link;
    event.setDropAction(Qt::CopyAction);
    event.accept();
    // Called after the lock has ended and the event is accepted, so the callback works with a
    // finished link in a bar that paints again.
    if (m_linkAdded) m_linkAdded(link);
    return true;
}

void TBarManager::ItemDestroyed(TBarItem* item) {
    std::erase(m_items, item);
}

void TBarManager::BarDestroyed(TBar* bar) {
    std::erase(m_bars, bar);
}

// --- item classes of bar customisation ---

namespace {

std::vector<TBarItemClass>& ItemClasses() {
    // Created on first use, so classes may be registered from static initialisers of other source
    // files whatever their order.
    static std::vector<TBarItemClass> classes;
    return classes;
}

} // namespace

// A class registered again under the same name, letter case included, replaces the former entry in
// place and keeps its position in the list.
void RegisterBarItemClass(const TBarItemClass& itemClass) {
    std::vector<TBarItemClass>& classes = ItemClasses();
    for (TBarItemClass& known : classes)
        if (known.ClassName == itemClass.ClassName) {
            known = itemClass;
            return;
        }
    classes.push_back(itemClass);
}

void UnregisterBarItemClass(const QString& className) {
    std::erase_if(ItemClasses(), [&](const TBarItemClass& known) { return known.ClassName == className; });
}

// Hands back the former runner so that the caller can restore it; an empty one brings back Qt's
// own loop. The runner is shared by all managers of the process.
TBarDragRunner SetBarDragRunner(TBarDragRunner runner) {
    return std::exchange(DragRunner(), std::move(runner));
}

// A copy, so registering or removing classes does not disturb a caller going through the list.
std::vector<TBarItemClass> BarItemClasses() {
    return ItemClasses();
}
