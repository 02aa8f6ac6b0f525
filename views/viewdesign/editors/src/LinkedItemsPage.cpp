/*
 * Edits a collection of linked items in a list: adding, deleting, editing properties and
 * reordering by dragging. The collection is the only store. Each action changes it first and then
 * calls Refresh, which rebuilds the rows from it, so row n of the list is item n of the collection
 * and row numbers serve as item indices. The contents tree passed to the properties dialog is
 * built on first need and kept by the page.
 */
#include "viewdesign/LinkedItemsPage.h"

#include "DropTargets.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/QzContents.h>
#include <catalog/QzReportTree.h>
#include <catalogui/frmLinkedItemProps.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogs.h>

#include <QBitmap>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The document type's picture, its bottom-left pixel's colour transparent.
QIcon DocTypeIcon(int index) {
    // A type index outside the console's list gives an empty icon, and the row then shows its
    // caption alone.
    if (index < 0 || index >= ConsoleDocTypes().Count()) return {};
    const QImage image = ConsoleDocTypes().Bitmap(index);
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(
        QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
    return QIcon(pixmap);
}
} // namespace

TLinkedItemsPage::TLinkedItemsPage(QWidget* parent, TCustomLinkedItems& items, TQzReportNode& node)
    : QWidget(parent), m_items(&items), m_node(&node) {
    auto* list = new TDropList(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("lstLinkedItems"));
    m_add = new QPushButton(QStringLiteral("Добавить..."), this);
    m_delete = new QPushButton(QStringLiteral("Удалить"), this);
    m_props = new QPushButton(QStringLiteral("Свойства..."), this);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_add, m_delete, m_props})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &TLinkedItemsPage::AddItem);
    connect(m_delete, &QPushButton::clicked, this, &TLinkedItemsPage::DeleteFocused);
    connect(m_props, &QPushButton::clicked, this, &TLinkedItemsPage::EditFocused);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TLinkedItemsPage::EditFocused);
    connect(m_list, &QListWidget::currentRowChanged, this, &TLinkedItemsPage::UpdateButtons);
    list->OnDropped = [this](QObject* source, int row) {
        // Only reordering inside this list counts. A drop below the last row arrives as -1 and is
        // refused, not taken as a move to the end.
        if (source != m_list || row < 0 || m_list->currentRow() < 0) return false;
        MoveItem(m_list->currentRow(), row);
        return true;
    };
    Refresh();
}

TLinkedItemsPage::~TLinkedItemsPage() = default;

void TLinkedItemsPage::Refresh() {
    // Clearing the list loses the current row, so it is kept by number and restored only if that
    // row still exists. After the last of three items is deleted, row 2 is gone and no row is
    // current.
    const int current = m_list->currentRow();
    m_list->clear();
    for (int i = 0; i < m_items->Count(); ++i) {
        const auto* item = dynamic_cast<const TCustomMDLinkedItem*>(m_items->Item(i));
        const TCustomQzDocumentNode* document = m_items->Item(i)->GetLinkNode();
        // An item of another class still gets a row, with an empty caption, because skipping it
        // would shift the row numbers against the item indices.
        auto* row = new QListWidgetItem(item ? item->Caption() : QString(), m_list);
        if (document) row->setIcon(DocTypeIcon(document->GetDocTypeIndex()));
    }
    if (current >= 0 && current < m_list->count()) m_list->setCurrentRow(current);
    UpdateButtons();
}

void TLinkedItemsPage::UpdateButtons() {
    const bool focused = m_list->currentRow() >= 0;
    m_delete->setEnabled(focused);
    m_props->setEnabled(focused);
}

TCustomQzContents* TLinkedItemsPage::FullTree() {
    // The flag is set before the build, so a build that fails or yields no tree is not tried
    // again. While ContentsInterface is null the flag stays unset, and a later call can still
    // build the tree.
    if (!m_treeBuilt && ContentsInterface) {
        m_treeBuilt = true;
        TCustomQzContents* tree = nullptr;
        ContentsInterface->BuildContents(tree);
        m_fullTree.reset(tree);
    }
    return m_fullTree.get();
}

void TLinkedItemsPage::AddItem() {
    auto* item = dynamic_cast<TCustomMDLinkedItem*>(m_items->Add());
    const int row = m_items->Count() - 1;
    if (item) TfrmLinkedItemProps::Execute(m_node, FullTree(), item, true);
    Refresh();
    m_list->setCurrentRow(row);
}

void TLinkedItemsPage::DeleteFocused() {
    const int row = m_list->currentRow();
    if (row < 0 || !ConfirmMsg(QStringLiteral("Удалить связанный модуль?"), btYes)) return;
    m_items->Delete(row);
    Refresh();
}

void TLinkedItemsPage::EditFocused() {
    const int row = m_list->currentRow();
    if (row < 0) return;
    if (auto* item = dynamic_cast<TCustomMDLinkedItem*>(m_items->Item(row))) {
        TfrmLinkedItemProps::Execute(m_node, FullTree(), item, true);
    }
    Refresh();
}

void TLinkedItemsPage::MoveItem(int from, int to) {
    if (from < 0 || to < 0 || from >= m_items->Count() || to >= m_items->Count()) return;
    m_items->Item(from)->SetIndex(to);
    Refresh();
    // Refresh restores the old row number, which now belongs to another item, so the moved one is
    // selected again by its new row.
    m_list->setCurrentRow(to);
    m_list->item(to)->setSelected(true);
}
