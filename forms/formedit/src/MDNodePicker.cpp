/*
 * Copies the catalog nodes of the wanted document types into a temporary flat tree sorted by
 * caption, lets the user or a hook pick one, and returns what the caller needs of it. The pick is
 * a node of the temporary tree, so its ID, caption and provider name are copied out before that
 * tree is destroyed. Separately, a linked item is resolved to its target node, first in the
 * contents passed in and then through the link itself.
 */
#include "formedit/MDNodePicker.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/QzSelectFromTreeDlg.h>
#include <coreui/ModalResults.h>

#include <vector>

std::function<int(const QString& caption, const QStringList& captions, int focused)> PickMDNodeHook;

namespace {

bool OfTypes(const TCustomQzContentNode* node, TMDDocTypes types) {
    const auto* document = dynamic_cast<const TCustomMDDocumentNode*>(node);
    if (!document) return false;
    try {
        return (types & MDDocTypeBit(document->GetMDDocType())) != 0;
    } catch (const EMDTreeError&) {
        return false; // a class of its own is no kind the pickers list
    }
}

} // namespace

// Insertion sort that ignores case. The scan stops at the first caption not less than the new one,
// so equal captions end up in reverse order: b, A, B gives A, B, b.
std::unique_ptr<TQzContents> SortedMDNodesTree(TCustomQzContents& own, TMDDocTypes types) {
    std::vector<TCustomQzContentNode*> sorted;
    for (TCustomQzContentNode* node = own.GetFirst(); node; node = own.GetNext(node)) {
        if (!OfTypes(node, types)) continue;
        auto before = sorted.begin();
        while (before != sorted.end() &&
               (*before)->GetText().compare(node->GetText(), Qt::CaseInsensitive) < 0)
            ++before;
        sorted.insert(before, node);
    }
    auto tree = std::make_unique<TQzContents>();
    TQzContentsRootNode* root = tree->GetRootNode();
    for (TCustomQzContentNode* node : sorted) {
        TCustomQzDocumentNode* copy =
            root->AddDocumentNode(nullptr, &node->ClassType(), node->GetText(), QString());
        // PickMDNode finds nodes of this tree by ID and reports that ID, so the copy has to carry
        // the identity of its source, not just the caption.
        copy->Assign(*node);
    }
    return tree;
}

bool PickMDNode(const QString& caption, TCustomQzContents& own, TMDDocTypes types, const TGUID& current,
                TMDPickedNode& picked) {
    const std::unique_ptr<TQzContents> tree = SortedMDNodesTree(own, types);
    TCustomQzContentNode* focused = nullptr;
    if (current != GUID_NULL) focused = tree->GetRootNode()->GetNodeByID(current);
    TCustomQzContentNode* chosen = nullptr;
    if (PickMDNodeHook) {
        QStringList captions;
        std::vector<TCustomQzContentNode*> nodes;
        // Stays -1 when `current` is null or is not among the listed nodes.
        int focusedIndex = -1;
        for (TCustomQzContentNode* node = tree->GetFirst(); node; node = tree->GetNext(node)) {
            if (node == focused) focusedIndex = int(nodes.size());
            captions << node->GetText();
            nodes.push_back(node);
        }
        const int index = PickMDNodeHook(caption, captions, focusedIndex);
        // An index outside the list counts as a cancelled choice.
        if (index >= 0 && index < int(nodes.size())) chosen = nodes[size_t(index)];
    } else {
        TQzSelectFromTreeDlg dialog;
        dialog.SetCaption(caption);
        dialog.SetSourceTree(tree.get());
        dialog.SetShowHidden(true);
        dialog.SetSelectedNode(focused);
        if (dialog.Execute() == mrOk) chosen = dynamic_cast<TCustomQzContentNode*>(dialog.SelectedNode());
    }
    if (!chosen) return false;
    picked.ID = chosen->ID();
    picked.Caption = chosen->GetText();
    // Cleared first, so that a node without a provider does not keep the name of an earlier pick.
    picked.ProviderName.clear();
    if (auto* provider = dynamic_cast<TMDSimpleProviderNode*>(chosen))
        picked.ProviderName = provider->ProviderName();
    return true;
}

TCustomQzDocumentNode* FindMDLinkTarget(TCustomQzContents* own, const TCustomLinkedItem& item) {
    if (item.ID() == GUID_NULL) return nullptr;
    if (own)
        if (TQzContentsRootNode* root = own->GetRootNode())
            if (auto* node = dynamic_cast<TCustomQzDocumentNode*>(root->GetNodeByID(item.ID()))) return node;
    return item.GetLinkNode();
}
