#pragma once
// The navigator of a forms-and-queries table form: the node it leads to, the bind map of that
// node's parameters and a text. One per table node, stored in the table node's record
// (MDTrees.h); what the text means is the runner's business.

#include <corelib/StringLists.h>
#include <variant/Guid.h>

#include <QString>
#include <memory>

class TCustomQzContentNode;
class TCustomQzDocumentNode;

class TMDTableNavigator {
public:
    // `owner`: the table node the navigator belongs to (nullptr: none).
    explicit TMDTableNavigator(TCustomQzContentNode* owner = nullptr);
    ~TMDTableNavigator();
    TMDTableNavigator(const TMDTableNavigator&) = delete;
    TMDTableNavigator& operator=(const TMDTableNavigator&) = delete;

    const TGUID& NodeID() const noexcept { return m_nodeID; }
    void SetNodeID(const TGUID& id) { m_nodeID = id; }
    TStrings* BindMap() const noexcept { return m_bindMap.get(); }
    const QString& Text() const noexcept { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    // Null GUID, empty bind map and text.
    void Clear();
    // The target through the owning node's FindNode, else the console's catalogs; only a
    // document node answers.
    TCustomQzDocumentNode* GetNode() const;
    // Copies GUID, bind map and text into `dest`.
    void AssignTo(TMDTableNavigator& dest) const;

private:
    TCustomQzContentNode* m_owner;
    TGUID m_nodeID;
    std::unique_ptr<TStringList> m_bindMap;
    QString m_text;
};
