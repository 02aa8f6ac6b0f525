// The browser form's hooks on its linked items: their first setup and the service items' actions
// (a descendant narrows them by its own rows).

#include "formrun/frmMDBrowser.h"

#include <coreui/ActnList.h>
#include <dataclient/QzADOClient.h>

namespace {

// The node whose collection holds the linked item.
const TCustomQzContentNode* OwnerNode(const TCustomMDLinkedItem& item) {
    return item.Collection() ? dynamic_cast<const TCustomQzContentNode*>(item.Collection()->GetOwner())
                             : nullptr;
}

bool SameNode(const TCustomQzContentNode* a, const TCustomQzContentNode* b) {
    return a && b && a->ID() == b->ID();
}

bool HasRowsOrInserts(const TDataSet* dataSet) {
    return dataSet && dataSet->Active() &&
           (!dataSet->IsEmpty() || dataSet->State() == TDataSetState::dsInsert);
}

} // namespace

void TfrmMDBrowser::SetupLinkedItems() {
    // The linked documents' datasets follow the master's record once their pages show.
    m_linkedPages->ProcessLinkedItems();
    m_linkedPages->ProcessListenActions();
    m_linkedPages->RecreateFormLinkedItems();
    m_items->SetReadOnly(m_master->ReadOnly());
    m_items->SetLinkedItemsActive(true);
    m_items->ShowSetAsideDetailChanges();
}

void TfrmMDBrowser::UpdateServiceActions() {
    UpdateServiceItems();
}

void TfrmMDBrowser::UpdateServiceItems() {
    if (!m_node) return;
    TMDBrowserItem* current = GetCurrentItem();
    if (current && !dynamic_cast<TCustomMDVisualNode*>(current->Node())) current = nullptr;
    const bool currentOpen = current && current->DataSet() && current->DataSet()->Active();
    for (int i = 0; i < m_serviceActions->ActionCount(); ++i) {
        TCustomAction* action = m_serviceActions->Actions(i);
        const TMDLinkedItem* item = m_node->GetAllServiceItems(action->data().toInt());
        bool enabled = false;
        if (item && currentOpen) {
            const TCustomQzContentNode* owner = OwnerNode(*item);
            if (SameNode(owner, m_node.get()))
                enabled = HasRowsOrInserts(m_master.get()) || item->Standalone();
            else if (SameNode(owner, current->Node()))
                enabled = HasRowsOrInserts(current->DataSet()) || item->Standalone();
        }
        action->setEnabled(enabled);
    }
}
