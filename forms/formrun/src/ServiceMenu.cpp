/*
 * Turns the service items of a catalog node into actions, menu buttons and, when the node asks for
 * one, a links bar at the left or right side of the form. PrepareServiceMenu drives the work: it
 * adds pictures to the image list, creates an action per item, and puts a button and perhaps a
 * tree entry on top of that same action. AddServiceMenuItemLinks then hangs the buttons under a
 * submenu, so it has to run after PrepareServiceMenu. Menu and bar thus share one action per item,
 * and the bar's entries follow its changes.
 */
#include "formrun/ServiceMenu.h"

#include "PaneSplitter.h"

#include <catalog/ContentsImageList.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ActnList.h>
#include <coreui/ImgList.h>
#include <widgets/BarManager.h>

#include <QIcon>
#include <QPixmap>

namespace {

constexpr int NavBarWidth = 250;
constexpr int NavBarSplitterWidth = 9;
const QString NavBarSplitterName = LinksNavBarName + QStringLiteral("_Splitter");
constexpr int NameRole = Qt::UserRole;
constexpr int ActionRole = Qt::UserRole + 1;

// The bar is found again by object name, so a second call for the same form returns the existing
// bar, whatever parent or side it asks for.
TLinksNavBar* CreateLinksNavBar(QWidget* form, QWidget* parent, Qt::Edge side) {
    if (auto* existing = form->findChild<TLinksNavBar*>(LinksNavBarName)) return existing;
    if (!parent) parent = form;
    auto* navBar = new TLinksNavBar(parent);
    navBar->setObjectName(LinksNavBarName);
    navBar->setFixedWidth(NavBarWidth);
    auto* splitter = new TPaneSplitter(navBar, side, NavBarSplitterWidth, parent);
    splitter->setObjectName(NavBarSplitterName);
    PlaceSidePane(parent, nullptr, navBar, splitter, side);
    return navBar;
}

// The pictures the action of a service item shows (see ServiceMenu.h).
struct TImageOffsets {
    int DocTypes = 0;
    int Root = 0;
};

// Appends the type pictures and then the catalog root's pictures, and tells where both runs start.
// With 3 pictures already in the list and 10 types, DocTypes is 3 and Root is 13.
TImageOffsets AddServiceImages(TCustomImageList& images, const TCustomMDVisualNode& node) {
    TImageOffsets offsets;
    offsets.DocTypes = images.Count();
    const TConsoleDocTypes& types = ConsoleDocTypes();
    for (int i = 0; i < types.Count(); ++i) {
        const QImage bitmap = types.Bitmap(i);
        // A type without a bitmap still takes a blank slot, since the picture of type i is looked
        // up at DocTypes + i.
        if (bitmap.isNull())
            images.Add(QImage(images.Width(), images.Height(), QImage::Format_ARGB32_Premultiplied));
        else
            images.AddMasked(bitmap, bitmap.pixelColor(0, bitmap.height() - 1));
    }
    offsets.Root = images.Count();
    if (const TQzContentsRootNode* root = node.GetContentsRootNode())
        if (const TContentsImageList* rootImages = root->GetImages())
            for (int i = 0; i < rootImages->Count(); ++i) images.Add(rootImages->Image(i));
    return offsets;
}

} // namespace

TLinksNavBar::TLinksNavBar(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Trigger(item); });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Trigger(item); });
}

QTreeWidgetItem* TLinksNavBar::AddGroup(const QString& name, const QString& caption) {
    auto* group = new QTreeWidgetItem(this, QStringList{caption});
    group->setData(0, NameRole, name);
    QFont font = group->font(0);
    font.setBold(true);
    group->setFont(0, font);
    return group;
}

QTreeWidgetItem* TLinksNavBar::AddItem(QTreeWidgetItem* group, const QString& name, QAction* action) {
    auto* item = new QTreeWidgetItem(group, QStringList{action->text()});
    item->setData(0, NameRole, name);
    // Stored as QObject*, the type ActionOf asks the variant for; it casts back to QAction
    // afterwards.
    item->setData(0, ActionRole, QVariant::fromValue(static_cast<QObject*>(action)));
    item->setToolTip(0, action->toolTip());
    if (const auto* custom = qobject_cast<TCustomAction*>(action); custom && m_images) {
        const QImage image = m_images->Image(custom->ImageIndex());
        if (!image.isNull()) item->setIcon(0, QIcon(QPixmap::fromImage(image)));
    }
    // The entry follows its action's caption and state.
    const QPointer<QAction> watched(action);
    connect(action, &QAction::changed, this, [item, watched] {
        if (!watched) return;
        item->setText(0, watched->text());
        item->setDisabled(!watched->isEnabled());
        item->setHidden(!watched->isVisible());
    });
    return item;
}

QString TLinksNavBar::NameOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, NameRole).toString() : QString();
}

QAction* TLinksNavBar::ActionOf(const QTreeWidgetItem* item) {
    return item ? qobject_cast<QAction*>(item->data(0, ActionRole).value<QObject*>()) : nullptr;
}

// AddItem takes its icon from this list while adding, so set the list before the entries.
void TLinksNavBar::SetSmallImages(TCustomImageList* images) {
    m_images = images;
}

// Group rows carry no action, so a click on them ends here.
void TLinksNavBar::Trigger(QTreeWidgetItem* item) {
    if (QAction* action = ActionOf(item); action && action->isEnabled()) action->trigger();
}

TLinksNavBar* CreateLinksNavBarLeft(QWidget* form, QWidget* parent) {
    return CreateLinksNavBar(form, parent, Qt::LeftEdge);
}

TLinksNavBar* CreateLinksNavBarRight(QWidget* form, QWidget* parent) {
    return CreateLinksNavBar(form, parent, Qt::RightEdge);
}

QTreeWidgetItem* GetNavBarGroup(TLinksNavBar* navBar, const QString& caption) {
    if (!navBar) return nullptr;
    for (int i = 0; i < navBar->GroupCount(); ++i)
        if (QTreeWidgetItem* group = navBar->Group(i); group->text(0).compare(caption, Qt::CaseInsensitive) == 0)
            return group;
    return nullptr;
}

// The buttons array ends up with one slot per service item, in the node's order; a missing or
// hidden item leaves its slot null.
void PrepareServiceMenu(const TServiceMenuTarget& target, TCustomMDVisualNode& node, TDocumentRunMode runMode,
                        TBarButtonsArray& buttons) {
    if (!target.Form) return;
    // This return comes before the assign, so buttons keeps what the caller passed in.
    if (dynamic_cast<TMDTableNode*>(&node) && runMode == drmModal) return;
    QWidget* parent = target.Parent ? target.Parent : target.Form;
    const int count = node.GetAllServiceItemCount();
    buttons.assign(std::size_t(std::max(count, 0)), nullptr);
    TImageOffsets offsets;
    if (target.Images) offsets = AddServiceImages(*target.Images, node);
    int category = -1;
    if (target.BarManager) {
        category = target.BarManager->CategoryIndex(ServiceCategory);
        if (category < 0) category = target.BarManager->AddCategory(ServiceCategory);
    }
    TLinksNavBar* navBar = nullptr;
    for (int i = 0; i < count; ++i) {
        TMDLinkedItem* item = node.GetAllServiceItems(i);
        if (!item) continue;
        TCustomQzDocumentNode* linked = item->GetLinkNode();
        const QString group = item->GroupName().isEmpty() ? ServiceGroupDefault : item->GroupName();

        auto* action = new TAction(target.Form);
        action->setObjectName(QStringLiteral("actService") + QString::number(i));
        action->setText(item->Caption());
        if (linked) action->SetHint(linked->GetHint());
        // The index lets the execute handler find the item again from the action alone.
        action->setData(i);
        action->OnExecute = target.OnExecute;
        if (target.Actions) action->SetActionList(target.Actions);
        // The node's own picture index wins unless it is negative: index 2 with Root at 13 shows
        // picture 15. Otherwise the document type's picture is used.
        if (linked && target.Images)
            action->SetImageIndex(linked->GetImageIndex() >= 0 ? linked->GetImageIndex() + offsets.Root
                                                               : linked->GetDocTypeIndex() + offsets.DocTypes);
        // A hidden item keeps its action but gets neither a button nor a bar entry.
        if (item->Hidden()) continue;

        auto* button = new TBarButton(target.BarManager, target.Form);
        button->SetName(QStringLiteral("Menu_Advanced_") + QString::number(i));
        button->SetCategory(category);
        button->SetAction(action);
        buttons[std::size_t(i)] = button;

        if (!item->ShowInTasks() || (node.LinksBar() != lnsLeft && node.LinksBar() != lnsRight)) continue;
        // The bar is made for the first item that needs it, so a node without such items adds
        // none.
        if (!navBar) {
            navBar = node.LinksBar() == lnsLeft ? CreateLinksNavBarLeft(target.Form, parent)
                                                : CreateLinksNavBarRight(target.Form, parent);
            navBar->SetSmallImages(target.Images);
        }
        QTreeWidgetItem* navGroup = GetNavBarGroup(navBar, group);
        if (!navGroup) {
            // Read before AddGroup, so it is true for the first group alone; that one opens
            // expanded and later ones start collapsed.
            const bool first = navBar->GroupCount() == 0;
            navGroup = navBar->AddGroup(LinksNavBarName + QStringLiteral("_ServiceGroup") + QString::number(i), group);
            navGroup->setExpanded(first);
        }
        navBar->AddItem(navGroup, LinksNavBarName + QStringLiteral("_Item") + QString::number(i), action);
    }
}

// Skips the null slots; a submenu that ends up with no links is disabled.
void AddServiceMenuItemLinks(TBarSubItem& subItem, const TBarButtonsArray& buttons) {
    TBarItemLinks links = subItem.ItemLinks();
    for (const QPointer<TBarButton>& button : buttons)
        if (button) links.Add(button);
    subItem.SetEnabled(links.Count() > 0);
}
