/*
 * Brings a role's content tree in line with the application's. SyncronizeTrees indexes the role
 * nodes by ID, copies each application node over its counterparts and then deletes role documents
 * whose ID the application no longer has. Table nodes go through SyncTableNode, which saves the
 * role's rights, parameter values and visibility choices around the copy. Application nodes
 * without a counterpart are not added to the role.
 */
#include "catalogui/ManagerUtils.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>

#include <QString>
#include <memory>
#include <unordered_set>

namespace {

// What the role chose for one column.
struct TColumnChoice {
    QString name;
    bool allowEdit;
    bool hidden;
    bool gridOutput;
    bool dictionaryOutput;
};

// Takes the application's definition of a table node over into the role's, keeping the role's
// choices.
void SyncTableNode(TMDTableNode& role, const TMDTableNode& app) {
    TQzParams params;
    params.Assign(*role.Params());
    const TUserRights rights = role.UserRights();
    std::vector<TColumnChoice> columns;
    for (int i = 0; i < role.Columns()->Count(); ++i) {
        const TMDColumnItem* column = role.Columns()->Item(i);
        columns.push_back({column->Name(), column->AllowEdit(), column->Hidden(), column->GridOutput(),
                           column->DictionaryOutput()});
    }
    std::unordered_map<TGUID, bool> hiddenLinks;
    for (int i = 0; i < role.LinkedItems()->Count(); ++i) {
        const TMDLinkedItem* item = role.LinkedItems()->Item(i);
        hiddenLinks.try_emplace(item->ID(), item->Hidden()); // the first item of a target counts
    }

    // The role's settings had to be saved before this call, because the application's definition
    // now takes their place.
    role.Assign(app);

    role.SetUserRights(rights);
    role.Params()->AssignValues(params);
    for (int i = 0; i < role.Columns()->Count(); ++i) {
        TMDColumnItem* column = role.Columns()->Item(i);
        const auto choice = std::find_if(columns.begin(), columns.end(), [&](const TColumnChoice& c) {
            return c.name.compare(column->Name(), Qt::CaseInsensitive) == 0;
        });
        // A column the role did not have before keeps the application's settings.
        if (choice == columns.end()) continue;
        column->SetBoolValue(cbAllowEdit, choice->allowEdit);
        column->SetHidden(choice->hidden);
        column->SetBoolValue(cbGridOutput, choice->gridOutput);
        column->SetBoolValue(cbDictionaryOutput, choice->dictionaryOutput);
    }
    for (int i = 0; i < role.LinkedItems()->Count(); ++i) {
        TMDLinkedItem* item = role.LinkedItems()->Item(i);
        if (const auto hidden = hiddenLinks.find(item->ID()); hidden != hiddenLinks.end())
            item->SetHidden(hidden->second);
    }
}

// The node after `node` and its subtree in tree order; nullptr at the end.
TCustomQzNode* NextPastSubtree(const TCustomQzNode* node) {
    // Climbs until some ancestor has a next sibling. If A holds B and C and is followed by D, the
    // node past C is D, found through A.
    for (; node; node = node->GetParent())
        if (TCustomQzNode* sibling = node->GetNextSibling()) return sibling;
    return nullptr;
}

} // namespace

void TSvrManagerServices::SyncronizeTrees(TCustomQzContents* appContents, TCustomQzContents* roleContents) {
    m_roleNodes.clear();
    // Several role nodes may share one ID, so each ID leads to a list and they can all be updated.
    for (TCustomQzContentNode* node = roleContents->GetFirst(); node; node = roleContents->GetNext(node))
        m_roleNodes[node->ID()].push_back(node);

    std::unordered_set<TGUID> appIDs;
    for (TCustomQzContentNode* app = appContents->GetFirst(); app; app = appContents->GetNext(app)) {
        appIDs.insert(app->ID());
        const auto same = m_roleNodes.find(app->ID());
        if (same == m_roleNodes.end()) continue;
        const QString className = app->ClassName();
        for (TCustomQzContentNode* role : same->second) {
            if (role->ClassName() != className) break;
            // The class names are equal here, so when the role node is a table node the
            // application's node is one too and the static_cast below holds.
            if (auto* table = dynamic_cast<TMDTableNode*>(role))
                SyncTableNode(*table, static_cast<const TMDTableNode&>(*app));
            else
                role->Assign(*app);
        }
    }
    // The map holds raw pointers, some of which would dangle after the deletions below.
    m_roleNodes.clear();

    for (TCustomQzNode* node = roleContents->GetFirst(); node;) {
        auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
        // Only document nodes are deleted for a missing ID; other kinds stay, and the walk goes on
        // into their children.
        if (!document || appIDs.contains(document->ID())) {
            node = roleContents->TCustomQzTree::GetNext(node);
            continue;
        }
        // The next node is found before the deletion, while the links are intact, and beyond the
        // subtree, so the walk does not continue in a child of the deleted node.
        TCustomQzNode* next = NextPastSubtree(node);
        roleContents->DeleteNode(node);
        node = next;
    }
}

TSvrManagerServices* SvrManagerServices() {
    static TSvrManagerServices services;
    return &services;
}
