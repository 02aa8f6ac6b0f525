/*
 * Shows a content tree in a modal form and returns the document node the user settles on. The
 * constructor mirrors the nodes as list items that carry raw pointers to them, so the tree must
 * outlive the form and stay unchanged while it is open. SelectedNode turns the current item back
 * into a node and decides both whether OK is enabled and whether a double click confirms.
 */
#include "DocumentNodePicker.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>

#include <QHash>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int NodeRole = Qt::UserRole + 1;

TCustomQzContentNode* NodeOf(const QTreeWidgetItem* item) {
    return item ? static_cast<TCustomQzContentNode*>(item->data(0, NodeRole).value<void*>()) : nullptr;
}

} // namespace

TDocumentNodePicker::TDocumentNodePicker(QWidget* owner, const QString& caption, TCustomQzContents* tree,
                                         TCustomQzDocumentNode* current)
    : TForm(owner), m_list(new QTreeWidget(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("DocumentNodePicker"));
    SetCaption(caption);
    m_list->setHeaderHidden(true);
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_buttons);
    resize(420, 360);

    QHash<const TCustomQzNode*, QTreeWidgetItem*> items;
    QTreeWidgetItem* focused = nullptr;
    for (TCustomQzContentNode* node = tree ? tree->GetFirst() : nullptr; node; node = tree->GetNext(node)) {
        // The walk reaches a parent before its children, so the parent's item is already in the
        // map; a node whose parent is not there becomes a top-level line.
        QTreeWidgetItem* parent = items.value(node->GetParent(), nullptr);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_list);
        item->setText(0, node->GetText());
        // The pointer is stored as a TCustomQzContentNode*, the type NodeOf casts back to; going
        // through void* with any other type could give a wrong address.
        item->setData(0, NodeRole, QVariant::fromValue(static_cast<void*>(node)));
        items.insert(node, item);
        if (node == current) focused = item;
    }
    m_list->expandAll();
    if (focused) m_list->setCurrentItem(focused);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedNode()) SetModalResult(mrOk);
    });
    // The current item was set before the signal was connected, so the first button state has to
    // be worked out here.
    UpdateButtons();
}

TCustomQzDocumentNode* TDocumentNodePicker::SelectedNode() const {
    return dynamic_cast<TCustomQzDocumentNode*>(NodeOf(m_list->currentItem()));
}

void TDocumentNodePicker::UpdateButtons() {
    // Index 0 is OK because btOk comes first in the list given to CreateButtons.
    m_buttons->Buttons()[0]->SetEnabled(SelectedNode() != nullptr);
}

TCustomQzDocumentNode* TDocumentNodePicker::Pick(QWidget* owner, const QString& caption,
                                                 TCustomQzContents* tree, TCustomQzDocumentNode* current) {
    TDocumentNodePicker picker(owner, caption, tree, current);
    return picker.ShowModal() == mrOk ? picker.SelectedNode() : nullptr;
}
