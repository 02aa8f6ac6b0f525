/*
 * Builds the editor's command bar and add-document sub-menu on the catalog pane, and lets that
 * sub-menu trade places with the pane's add-file button. Install comes first: until the sub-menu
 * exists, the calls that move links or enable it do nothing. A trade moves links only, so both
 * items stay alive and one routine serves both directions. The pane may destroy its children
 * before this object goes, hence the QPointers.
 */
#include "CatalogEditBars.h"

#include "catalogedit/plgCatalogEdit.h"

#include <catalogui/ContentsClasses.h>
#include <corelib/ContentsIntf.h>
#include <widgets/BarManager.h>

#include <QAction>
#include <QBoxLayout>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>
#include <algorithm>

namespace {

// Every link of `from`, last first, gives its place to a link of `to`: the same position among
// the links of its menu or bar, the same group mark.
void MoveLinks(TBarItem* from, TBarItem* to) {
    if (!from || !to) return;
    // The list is copied because the loop deletes links while walking it.
    const std::vector<TBarItemLink*> links = from->Links();
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        TBarItemLink* link = *it;
        TBarItemLinks place(link->Container());
        int index = 0;
        // The position is looked up anew for each link, since an earlier move may have changed the
        // same container. With links A, X, B the search for X stops at 1, and the new link
        // inserted at 1 again stands between A and B.
        while (index < place.Count() && place.Items(index) != link)
            ++index;
        // Must be read before the delete, after which the link is gone.
        const bool beginGroup = link->BeginGroup();
        delete link;
        if (TBarItemLink* moved = place.Insert(index, to)) moved->SetBeginGroup(beginGroup);
    }
}

QIcon IconOf(const QImage& image) {
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

TCatalogEditBars::~TCatalogEditBars() {
    Free();
}

TBarItem* TCatalogEditBars::AddFileItem() const {
    if (!m_bars) return nullptr;
    if (TBarItem* named = m_bars->ItemByName(QStringLiteral("Menu_AddFile"))) return named;
    // The pane names its buttons after its actions: the add-file button is the one of the
    // catalog action "add document".
    QAction* addFile = ContentsInterface ? ContentsInterface->GetAction(actAddFile) : nullptr;
    if (!addFile) return nullptr;
    for (int i = 0; i < m_bars->ItemCount(); ++i)
        if (auto* button = qobject_cast<TBarButton*>(m_bars->Items(i)); button && button->Action() == addFile)
            return button;
    return nullptr;
}

void TCatalogEditBars::Install(const QString& barName, const QString& caption, const QString& subMenu) {
    QWidget* pane = ContentsInterface ? ContentsInterface->GetContentsForm() : nullptr;
    m_bars = pane ? pane->findChild<TBarManager*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // Without the pane's bar manager nothing is built, and the later calls return early on the
    // null sub-menu.
    if (!m_bars) return;
    TBarUpdateLock lock(m_bars);
    bool hasBar = false;
    for (int i = 0; i < m_bars->BarCount(); ++i)
        hasBar = hasBar || m_bars->Bars(i)->Name() == barName;
    if (!hasBar && ConsoleInterface) {
        m_toolBar = new QToolBar(caption, pane);
        m_toolBar->setObjectName(barName);
        // Index 1 puts the bar right after the layout's first entry; for an empty layout min gives
        // 0.
        if (auto* layout = qobject_cast<QBoxLayout*>(pane->layout()))
            layout->insertWidget(std::min(1, layout->count()), m_toolBar);
        m_bar = m_bars->AddBar(m_toolBar);
        m_bar->setObjectName(barName);
        m_bar->SetCaption(caption);
        // The editor's commands, as the console's sub-menu of the editor holds them.
        for (int i = 0; i < m_plugin.Commands().Count(); ++i) {
            const TQzPluginCommand* command = m_plugin.Commands().GetItem(i);
            if (command->ActionKind() != cakConsole ||
                command->SubMenuName.compare(subMenu, Qt::CaseInsensitive) != 0)
                continue;
            QAction* action = ConsoleInterface->GetAction(TConsoleAction(command->ActionID()));
            if (!action) continue;
            auto* button = new TBarButton(m_bars, pane);
            button->SetName(GetMenuItemName(command->Name));
            button->SetAction(action);
            m_bar->ItemLinks().Add(button);
            m_commandButtons.emplace_back(button);
        }
        m_bar->SetVisible(true);
    }
    CreateAddDocItemsPopup();
}

void TCatalogEditBars::CreateAddDocItemsPopup() {
    // A sub-menu that still exists is kept, so a repeated Install makes no second one.
    if (!m_bars || m_subItem) return;
    TBarUpdateLock lock(m_bars);
    QObject* owner = m_bars->Owner();
    m_subItem = new TBarSubItem(m_bars, owner);
    m_subItem->SetName(QStringLiteral("SubItem_CatalogEditAddDoc"));
    if (TBarItem* addFile = AddFileItem()) {
        m_subItem->SetCaption(addFile->Caption().remove(QStringLiteral("...")));
        m_subItem->SetIcon(addFile->Icon());
    }
    const std::shared_ptr<IAddDocMenuItems>& items = AddDocMenuItems();
    for (int i = 0; items && i < items->GetCount(); ++i) {
        const std::shared_ptr<IAddDocMenuItem> item = items->GetItem(i);
        if (!item) continue;
        auto* button = new TBarButton(m_bars, owner);
        button->SetName(QStringLiteral("Menu_CatalogEditAddDoc%1").arg(i));
        button->SetCaption(item->GetCaption());
        button->SetHint(item->GetHint());
        if (const QImage glyph = item->GetGlyph(); !glyph.isNull()) button->SetIcon(IconOf(glyph));
        // The item is looked up again at the click: the button keeps no reference to an object
        // of another package.
        button->SetTag(i);
        // The handler holds the plug-in's address, so the plug-in must outlive the button;
        // FreeAddDocMenu deletes the buttons.
        button->OnClick = [plugin = &m_plugin](TBarButton* sender) { plugin->ExecuteAddDocItem(sender->Tag()); };
        m_subItem->ItemLinks().Add(button);
        m_addDocButtons.emplace_back(button);
    }
}

void TCatalogEditBars::MoveAddFileLinks() {
    if (!m_subItem) return;
    TBarUpdateLock lock(m_bars);
    MoveLinks(AddFileItem(), m_subItem);
}

void TCatalogEditBars::RestoreAddFileItem() {
    if (!m_subItem) return;
    TBarUpdateLock lock(m_bars);
    MoveLinks(m_subItem, AddFileItem());
}

void TCatalogEditBars::SetAddDocEnabled(bool enabled) {
    if (m_subItem) m_subItem->SetEnabled(enabled);
}

void TCatalogEditBars::SetBarShown(bool shown) {
    // isVisibleTo the parent gives the bar's own state even while the whole pane is hidden, when
    // isVisible would answer false.
    if (m_toolBar && m_toolBar->isVisibleTo(m_toolBar->parentWidget()) != shown) m_toolBar->setVisible(shown);
}

void TCatalogEditBars::LinkIntoMainMenu(QWidget* console, const QString& subMenu) {
    // The console's bar manager is the one that made the sub-menu for the registered commands.
    auto* menu = console ? console->findChild<TBarSubItem*>(subMenu) : nullptr;
    TBarManager* bars = menu ? menu->BarManager() : nullptr;
    TBar* mainMenu = bars ? bars->MainMenuBar() : nullptr;
    // A sub-menu that already has a link stays where it is, so a repeated call adds no second
    // entry.
    if (!mainMenu || !menu->Links().empty()) return;
    TBarItemLinks links = mainMenu->ItemLinks();
    int index = 0;
    // Stops at the help menu or at a link without an item; with neither, index ends at Count and
    // the sub-menu goes last. With help at 4, the sub-menu takes 4 and help moves to 5.
    while (index < links.Count() && links.Items(index)->Item() &&
           links.Items(index)->Item()->Name().compare(QStringLiteral("Menu_Help"), Qt::CaseInsensitive) != 0)
        ++index;
    TBarUpdateLock lock(bars);
    links.Insert(index, menu);
}

void TCatalogEditBars::FreeAddDocMenu() {
    // Must precede the deletes: the places to give back are found through the sub-menu's own
    // links.
    RestoreAddFileItem();
    for (const QPointer<TBarButton>& button : m_addDocButtons)
        delete button.data();
    m_addDocButtons.clear();
    // Deleting it clears the QPointer, so a second Free finds nothing to delete and a later
    // CreateAddDocItemsPopup can build a new sub-menu.
    delete m_subItem.data();
}

void TCatalogEditBars::Free() {
    FreeAddDocMenu();
    for (const QPointer<TBarButton>& button : m_commandButtons)
        delete button.data();
    m_commandButtons.clear();
    delete m_bar.data();
    delete m_toolBar.data();
}
