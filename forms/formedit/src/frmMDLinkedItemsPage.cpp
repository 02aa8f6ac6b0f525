/*
 * Shows the linked items of a provider node as a two-column list, icon and caption, with buttons
 * to add, delete and edit them and with dragging to reorder them. The node's item list is the
 * data; the tree rows mirror it by index, so a change goes to the list first and the rows are then
 * patched or rebuilt from it. A drop travels from the tree through OnMoveRow to MoveItem, which
 * checks the indexes, moves the item and calls Prepare to build the rows again.
 */
#include "formedit/frmMDLinkedItemsPage.h"

#include "formedit/MDNodePicker.h"
#include "formedit/frmMDBaseEdUnit.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <catalogui/QzImageListEx.h>
#include <catalogui/frmLinkedItemProps.h>
#include <coreui/QzDialogs.h>

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

std::function<bool(TMDProviderNode& owner, TCustomQzContents* tree, TMDLinkedItem* item)>
    TfraMDLinkedItems::ExecuteHook;

TMDReorderTree::TMDReorderTree(QWidget* parent) : QTreeWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
}

// Gives the row under the point, or -1 over the empty space beside or below the rows.
int TMDReorderTree::DropTarget(const QPoint& position) const {
    const QModelIndex at = indexAt(position);
    return at.isValid() ? at.row() : -1;
}

void TMDReorderTree::dragMoveEvent(QDragMoveEvent* event) {
    const int target = DropTarget(event->position().toPoint());
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // A drop is offered just for a drag that began in this tree and points at another existing
    // row; dropping on empty space does not mean "move to the end".
    if (event->source() == this && current >= 0 && target >= 0 && target != current)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMDReorderTree::dropEvent(QDropEvent* event) {
    // The rows are the owner's items: the owner moves the item and shows the rows again.
    const int target = DropTarget(event->position().toPoint());
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // The view removes the dragged row itself when a drag ends as a move. Reporting IgnoreAction
    // prevents that, because MoveItem has already rebuilt the rows by then.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The indexes go on unchecked and may be -1 or equal; MoveItem refuses such pairs.
    if (event->source() == this && OnMoveRow) OnMoveRow(current, target);
}

TfraMDLinkedItems::TfraMDLinkedItems(TfrmMDBaseEd* editor, std::function<TCustomQzContents*()> fullTree,
                                     QWidget* parent)
    : QWidget(parent), m_editor(editor), m_fullTree(std::move(fullTree)), m_tree(new TMDReorderTree(this)),
      m_add(new QPushButton(QStringLiteral("Добавить..."), this)),
      m_delete(new QPushButton(QStringLiteral("Удалить"), this)),
      m_props(new QPushButton(QStringLiteral("Свойства..."), this)) {
    setObjectName(QStringLiteral("tshLinkedDocs"));
    m_tree->setObjectName(QStringLiteral("trvLinked"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("btnsLinked"));
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_props);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, [this] {
        // A new item has no row yet, so the list is rebuilt; EditCurrent can patch its one row
        // instead.
        if (AddLinkedItem(nullptr)) Prepare();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(m_props, &QPushButton::clicked, this, [this] { EditCurrent(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { EditCurrent(); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateLinkedButtons(); });
    m_tree->OnMoveRow = [this](int from, int to) { return MoveItem(from, to); };
}

// Null when the edited node is not a provider node; the callers then show an empty list or do
// nothing.
TMDProviderNode* TfraMDLinkedItems::Node() const {
    return dynamic_cast<TMDProviderNode*>(m_editor->EditNode());
}

QIcon TfraMDLinkedItems::ItemIcon(const TMDLinkedItem& item) const {
    int index = -1;
    // An action other than 255 picks its own picture: action 3 gives the action offset plus 3.
    // With 255 the picture comes from the link's target, and a target that cannot be found leaves
    // -1, which ends as an empty icon.
    if (item.Action() != 255) {
        index = m_editor->ActionImagesOffset() + int(item.Action());
    } else if (TCustomQzDocumentNode* target = FindMDLinkTarget(m_editor->GetTree(), item)) {
        index = target->GetImageIndex() >= 0 ? m_editor->RootImagesOffset() + target->GetImageIndex()
                                             : target->GetDocTypeIndex();
    }
    TQzImageListEx& images = m_editor->imlSmall();
    if (index < 0 || index >= images.Count()) return QIcon();
    return QIcon(QPixmap::fromImage(images.Image(index)));
}

void TfraMDLinkedItems::Prepare() {
    // Clearing the tree loses the current row, so its index is kept and restored if it still
    // exists: with row 2 current and two items left, nothing is selected.
    const int current = m_tree->currentIndex().isValid() ? m_tree->currentIndex().row() : -1;
    m_tree->clear();
    if (TMDProviderNode* node = Node()) {
        TMDLinkedItems& items = *node->LinkedItems();
        for (int i = 0; i < items.Count(); ++i) {
            auto* row = new QTreeWidgetItem(m_tree);
            row->setIcon(0, ItemIcon(*items.Item(i)));
            row->setText(1, items.Item(i)->Caption());
        }
    }
    if (current >= 0 && current < m_tree->topLevelItemCount()) SetCurrentRow(current);
    UpdateLinkedButtons();
}

void TfraMDLinkedItems::SetCurrentRow(int row) {
    QTreeWidgetItem* item = m_tree->topLevelItem(row);
    m_tree->setCurrentItem(item);
    if (item) item->setSelected(true);
}

void TfraMDLinkedItems::UpdateLinkedButtons() {
    const bool focused = m_tree->currentItem() != nullptr;
    m_delete->setEnabled(focused);
    m_props->setEnabled(focused);
}

// A null item asks for a new link, otherwise the given one is edited; true means the change was
// accepted. The hook, when set, takes the place of the dialog.
bool TfraMDLinkedItems::AddLinkedItem(TMDLinkedItem* item) {
    TMDProviderNode* node = Node();
    if (!node) return false;
    TCustomQzContents* tree = m_fullTree ? m_fullTree() : nullptr;
    if (ExecuteHook) return ExecuteHook(*node, tree, item);
    return TfrmLinkedItemProps::Execute(node, tree, item, true);
}

void TfraMDLinkedItems::DeleteCurrent() {
    TMDProviderNode* node = Node();
    const int row = m_tree->currentIndex().isValid() ? m_tree->currentIndex().row() : -1;
    if (!node || row < 0 || row >= node->LinkedItems()->Count()) return;
    if (!YesNoMsg(QStringLiteral("Удалить связанный модуль?"))) return;
    node->LinkedItems()->Delete(row);
    // The row goes from the same index as the item, which keeps both lists in step. Taking it out
    // of the tree hands over ownership, hence the delete.
    delete m_tree->takeTopLevelItem(row);
    UpdateLinkedButtons();
}

void TfraMDLinkedItems::EditCurrent() {
    TMDProviderNode* node = Node();
    const int row = m_tree->currentIndex().isValid() ? m_tree->currentIndex().row() : -1;
    if (!node || row < 0 || row >= node->LinkedItems()->Count()) return;
    TMDLinkedItem* item = node->LinkedItems()->Item(row);
    if (!AddLinkedItem(item)) return;
    QTreeWidgetItem* shown = m_tree->topLevelItem(row);
    shown->setIcon(0, ItemIcon(*item));
    shown->setText(1, item->Caption());
}

bool TfraMDLinkedItems::MoveItem(int from, int to) {
    TMDProviderNode* node = Node();
    if (!node) return false;
    TMDLinkedItems& items = *node->LinkedItems();
    if (from < 0 || to < 0 || from == to || from >= items.Count() || to >= items.Count()) return false;
    items.Item(from)->SetIndex(to);
    Prepare();
    // Prepare puts the selection back on the old index, so it is moved here to follow the item to
    // its new place.
    SetCurrentRow(to);
    return true;
}
