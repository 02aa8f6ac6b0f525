/*
 * Holds a link to another document node as an ID plus a bind map and text, and resolves the ID
 * anew on each GetNode call.
 */
#include "catalog/MDTableNavigator.h"

#include "catalog/QzContentNodes.h"

#include <corelib/ContentsIntf.h>

TMDTableNavigator::TMDTableNavigator(TCustomQzContentNode* owner)
    : m_owner(owner), m_bindMap(std::make_unique<TStringList>()) {}

TMDTableNavigator::~TMDTableNavigator() = default;

void TMDTableNavigator::Clear() {
    m_nodeID = GUID_NULL;
    m_bindMap->Clear();
    m_text.clear();
}

TCustomQzDocumentNode* TMDTableNavigator::GetNode() const {
    if (m_nodeID == GUID_NULL) return nullptr;
    TCustomQzNode* found = m_owner ? m_owner->FindNode(m_nodeID) : nullptr;
    // The owner's search comes first, the global contents are the fallback, and a found node of
    // another type yields null.
    if (!found && ContentsInterface) found = ContentsInterface->FindNode(m_nodeID, GUID_NULL);
    return dynamic_cast<TCustomQzDocumentNode*>(found);
}

void TMDTableNavigator::AssignTo(TMDTableNavigator& dest) const {
    if (&dest == this) return;
    dest.m_nodeID = m_nodeID;
    dest.m_bindMap->Assign(*m_bindMap);
    dest.m_text = m_text;
}
