/*
 * Shows the registered component classes as a palette toolbar and tells the designer which class
 * to insert next. Prepare creates the pointer button, a group per page and a button per class
 * once; CreatePaletteBar then builds the toolbar and links those items into it. UnPrepare removes
 * just the toolbar, so the palette can be built again from the same items. Clicks go through
 * ClickItem, which sets the insert class and recognizes double clicks with a timer shared by all
 * wrappers of the process. CMObjInsert returns the choice to the pointer unless the selection is
 * permanent.
 */
#include "ctrlkit/PaletteWrap.h"

#include <script/ScriptDesign.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

const QString TPaletteWrapper::BarName = QStringLiteral("DsgnCompsPalette");
const QString TPaletteWrapper::BarCaption = QStringLiteral("Палитра компонентов");
const QString TPaletteWrapper::PointerName = QStringLiteral("dxbInternalMousePointer");
const QString TPaletteWrapper::ComponentsCategory = QStringLiteral("Components");
const QString TPaletteWrapper::GroupsCategory = QStringLiteral("Groups");

namespace {

// The one double-click timer of the process and the item it runs for.
struct TPaletteClick {
    QPointer<QTimer> timer;
    QPointer<TBarItem> item;
};

TPaletteClick& LastClick() {
    static TPaletteClick click;
    // Created on first use and again if the application that owns it has taken it away.
    if (!click.timer) {
        click.timer = new QTimer(QCoreApplication::instance());
        click.timer->setSingleShot(true);
        // Once the interval has passed the item is forgotten, so a later click on it counts as a
        // first click.
        QObject::connect(click.timer, &QTimer::timeout, [] { LastClick().item = nullptr; });
    }
    return click;
}

// The caption of a page's group: the system's own page by its Russian name, any other as it was
// registered.
QString PageCaption(const QString& page) {
    return page == QLatin1String("designdesk") ? QStringLiteral("Компоненты") : page;
}

bool SystemPage(const QString& page) {
    return page.contains(QStringLiteral("Dream"), Qt::CaseSensitive);
}

TBarManager* BarManagerOf(QWidget* window) {
    // Only direct children are searched, so a bar manager belonging to a nested window is not
    // picked up.
    return window ? window->findChild<TBarManager*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

// Every character except Latin letters and digits becomes an underscore: "My Page-1" gives
// "DsgnCompsSI_My_Page_1". Two pages may end up with the same name, which is why PageGroup looks
// groups up by the page itself.
QString TPaletteWrapper::GroupName(const QString& page) {
    QString name = page;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool latinOrDigit = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        if (!latinOrDigit) c = u'_';
    }
    return QStringLiteral("DsgnCompsSI_") + name;
}

TPaletteWrapper::TPaletteWrapper(QWidget* owner, QWidget* mainWindow, IPaletteDesigner* designer)
    : QObject(owner), m_designer(designer) {
    // The owner's own bar manager is preferred to the main window's. If neither has one, m_bars
    // stays null and preparing, building and removing the palette do nothing.
    m_itemsOwner = BarManagerOf(owner) ? owner : mainWindow;
    m_bars = BarManagerOf(m_itemsOwner);
}

TPaletteWrapper::~TPaletteWrapper() {
    // The timer outlives this object, so a click still pending on one of its items is dropped
    // first.
    StopTimer();
    delete m_bar.data();
    delete m_toolBar.data();
    // Groups and items may already be gone with the window that owns them; their pointers are null
    // then, and deleting null does nothing.
    for (auto& [page, group] : m_pages) delete group.data();
    for (const QPointer<TBarItem>& item : m_items) delete item.data();
}

void TPaletteWrapper::StopTimer() {
    TPaletteClick& click = LastClick();
    click.timer->stop();
    click.item = nullptr;
}

void TPaletteWrapper::Prepare() {
    if (!m_bars || m_prepared) return;
    // UnPrepare does not reset this, so the items are created once in the wrapper's life.
    m_prepared = true;
    TBarUpdateLock lock(m_bars);
    const int components = m_bars->AddCategory(ComponentsCategory);
    const int groups = m_bars->AddCategory(GroupsCategory);
    QObject* owner = m_itemsOwner;

    m_pointer = new TBarButton(m_bars, owner);
    m_pointer->SetName(PointerName);
    m_pointer->SetCategory(components);
    m_pointer->SetButtonStyle(bsChecked);
    // The pointer shares its group index with all class buttons; CMObjInsert relies on this, as it
    // presses the pointer without raising the others itself.
    m_pointer->SetGroupIndex(PaletteGroupIndex);
    m_pointer->SetIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowUp));
    m_pointer->SetHint(QStringLiteral("Выбор"));
    m_pointer->SetDown(true);
    m_pointer->OnClick = [this](TBarButton* b) { ClickItem(b, QGuiApplication::queryKeyboardModifiers()); };
    m_items.emplace_back(m_pointer);

    for (const TPalettePage& page : DesignPalette()) {
        if (SystemPage(page.page)) continue;
        // A page that appears twice in the palette gets one group, which then takes the classes of
        // both.
        TBarSubItem* group = PageGroup(page.page);
        if (!group) {
            group = new TBarSubItem(m_bars, owner);
            group->SetName(GroupName(page.page));
            group->SetCaption(PageCaption(page.page));
            group->SetCategory(groups);
            m_pages.emplace_back(page.page, group);
        }
        for (const QString& className : page.classes) {
            auto* button = new TBarButton(m_bars, owner);
            // The class name serves twice: ClassButton finds the button by its name, and ClickItem
            // sends its caption to the designer as the class to insert. Translating the caption
            // would break insertion.
            button->SetName(className);
            button->SetCaption(className);
            button->SetHint(className);
            button->SetCategory(components);
            button->SetButtonStyle(bsChecked);
            button->SetGroupIndex(PaletteGroupIndex);
            button->OnClick = [this](TBarButton* b) { ClickItem(b, QGuiApplication::queryKeyboardModifiers()); };
            m_items.emplace_back(button);
        }
    }
}

void TPaletteWrapper::CreatePaletteBar() {
    if (!m_bars) return;
    // Runs backwards, because deleting a bar shifts the indexes of those after it.
    for (int i = m_bars->BarCount() - 1; i >= 0; --i) {
        TBar* bar = m_bars->Bars(i);
        if (bar->Name() != BarName) continue;
        // The control is reached through the bar, so it has to be deleted before the bar.
        delete bar->Control();
        delete bar;
    }
    auto* window = qobject_cast<QMainWindow*>(m_itemsOwner.data());
    m_toolBar = new QToolBar(BarCaption, m_itemsOwner);
    m_toolBar->setObjectName(BarName);
    // A row of its own below the bars at the top; never floating, never at a side.
    m_toolBar->setFloatable(false);
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    // Outside a main window the toolbar is still created and registered, but not docked.
    if (window) {
        window->addToolBarBreak(Qt::TopToolBarArea);
        window->addToolBar(Qt::TopToolBarArea, m_toolBar);
    }
    m_bar = m_bars->AddBar(m_toolBar);
    m_bar->setObjectName(BarName);
    m_bar->SetCaption(BarCaption);

    TBarUpdateLock lock(m_toolBar);
    m_bar->ItemLinks().Clear();
    if (m_pointer) m_bar->ItemLinks().Add(m_pointer);
    for (auto& [page, group] : m_pages) {
        if (!group) continue;
        // The groups survive UnPrepare and may still hold links from an earlier toolbar; without
        // clearing, the classes would be listed twice.
        group->ItemLinks().Clear();
        m_bar->ItemLinks().Add(group);
    }
    for (const TPalettePage& page : DesignPalette()) {
        TBarSubItem* group = PageGroup(page.page);
        // Pages that Prepare left out have no group and are passed over here as well.
        if (!group) continue;
        for (const QString& className : page.classes)
            if (TBarButton* button = ClassButton(className)) group->ItemLinks().Add(button);
    }
}

void TPaletteWrapper::TogglePalette() {
    if (!m_bar) return;
    m_bar->SetVisible(!m_bar->Visible());
}

void TPaletteWrapper::UnPrepare() {
    if (!m_bars) return;
    TBarUpdateLock lock(m_bars);
    for (auto& [page, group] : m_pages)
        if (group) group->ItemLinks().Clear();
    delete m_bar.data();
    delete m_toolBar.data();
}

void TPaletteWrapper::SetPermanentSelection(bool value) {
    if (m_permanentSelection == value) return;
    m_permanentSelection = value;
    // A real change is reported together with the current insert class, which stays as it is.
    if (m_designer) m_designer->PaletteNotification(PaletteNotificationCode, m_designer->InsertClass(), value);
}

void TPaletteWrapper::ClickItem(TBarButton* item, Qt::KeyboardModifiers modifiers) {
    if (!item) return;
    TPaletteClick& click = LastClick();
    // A second click on the same item within the system's double-click interval sends just the
    // double-click notification; the insert class set by the first click remains. The timer is
    // stopped, so a third click starts over as a single one.
    if (click.item == item && click.timer->isActive()) {
        StopTimer();
        if (m_designer) m_designer->PaletteNotification(PaletteNotificationCode, item->Caption(), DoubleClickValue);
        return;
    }
    StopTimer();
    click.item = item;
    click.timer->start(QApplication::doubleClickInterval());
    item->SetDown(true);
    // The pointer stands for no class, and the empty name tells the designer to stop inserting.
    const QString insertClass = item == m_pointer ? QString() : item->Caption();
    if (m_designer) m_designer->SetInsertClass(insertClass);
    // Holding Shift keeps the class chosen after an insertion; the pointer cannot be made
    // permanent.
    m_permanentSelection = !insertClass.isEmpty() && modifiers.testFlag(Qt::ShiftModifier);
    if (m_designer) m_designer->PaletteNotification(PaletteNotificationCode, insertClass, m_permanentSelection);
}

void TPaletteWrapper::CMObjInsert() {
    // With a permanent selection the same class stays ready for the next insertion.
    if (m_permanentSelection) return;
    if (m_pointer) m_pointer->SetDown(true);
    if (m_designer) m_designer->SetInsertClass(QString());
}

TBarSubItem* TPaletteWrapper::PageGroup(const QString& page) const {
    for (const auto& [name, group] : m_pages)
        if (group && name == page) return group;
    return nullptr;
}

QStringList TPaletteWrapper::Pages() const {
    QStringList pages;
    for (const auto& [name, group] : m_pages) pages << name;
    return pages;
}

TBarButton* TPaletteWrapper::ClassButton(const QString& className) const {
    // The pointer is in the same list but is not a class, and items deleted elsewhere are skipped.
    for (const QPointer<TBarItem>& item : m_items)
        if (item && item != m_pointer && item->Name() == className) return qobject_cast<TBarButton*>(item.data());
    return nullptr;
}
