#pragma once
// Unit QzTreeProfiles: who may log in under which profile, as a tree of three levels:
// enterprises (top level), the roles of each enterprise, the users of each role (a user may stand
// under several roles). The server answers profile queries from it and sends it to clients in
// its variant form: a byte array (low bound 0) holding the whole tree stream (QzTree.h).
//
// A node's record, after the text node's: the GUID as braced text, the hint, the 32-bit integer
// (the server puts the record's flags in it); the stream version is not looked at. Every node of
// the tree is a TQzProfileNode, so the stream names no classes.

#include "corelib/QzTree.h"

#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>

class TQzProfilesTree;

// The enterprise every security store makes for itself keeps its stored name, which peers know it
// by; windows show it in the user's language and write the stored name back while it is unchanged.
inline constexpr TGUID BuiltInEnterpriseGUID = TGUID::Parse("{B0EC3315-C35F-4C77-AAE5-37620AA5AA28}");
inline const QString BuiltInEnterpriseStoredName = QStringLiteral("VORNA Domain");
inline const QString BuiltInEnterpriseShownName = QStringLiteral("Домен VORNA");
// The name a window shows for the profile `id` stored as `stored`.
QString ShownProfileName(const TGUID& id, const QString& stored);
// The name to store for the profile `id` shown as `shown`, stored until now as `stored`.
QString StoredProfileName(const TGUID& id, const QString& shown, const QString& stored);

class TQzProfileNode : public TQzTextNode {
    VORNA_PERSISTENT(TQzProfileNode)

    const TGUID& GUID() const noexcept { return m_guid; }
    void SetGUID(const TGUID& guid) { m_guid = guid; }
    // The name a window shows (ShownProfileName).
    QString ShownText() const { return ShownProfileName(m_guid, GetText()); }
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    qint32 Value() const noexcept { return m_value; }
    void SetValue(qint32 value) { m_value = value; }

    // The text node's copy; from a profile node also its GUID (hint and integer stay).
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

    TQzProfileNode* GetFirstChild() const { return As(TQzTextNode::GetFirstChild()); }
    TQzProfileNode* GetLastChild() const { return As(TQzTextNode::GetLastChild()); }
    TQzProfileNode* GetNextSibling() const { return As(TQzTextNode::GetNextSibling()); }
    TQzProfileNode* GetPrevSibling() const { return As(TQzTextNode::GetPrevSibling()); }
    TQzProfileNode* GetParent() const { return As(TQzTextNode::GetParent()); }
    TQzProfileNode* GetItem(int index) const { return As(TQzTextNode::GetItem(index)); }
    TQzProfilesTree* GetParentTree() const;

private:
    static TQzProfileNode* As(TCustomQzNode* node) { return dynamic_cast<TQzProfileNode*>(node); }

    TGUID m_guid;
    QString m_hint;
    qint32 m_value = 0;
};

class TQzProfilesTree : public TCustomQzTree {
    VORNA_PERSISTENT(TQzProfilesTree)

    TQzProfilesTree();

    TQzProfileNode* GetRootNode() const { return static_cast<TQzProfileNode*>(TCustomQzTree::GetRootNode()); }
    // A new last child of `parent` (nullptr: a top-level node).
    TQzProfileNode* AddChild(TQzProfileNode* parent);
    TQzProfileNode* AddChild(TQzProfileNode* parent, const TGUID& guid, const QString& text,
                             const QString& hint, qint32 value);
    // The GUID in braced text; other forms raise the platform's EConvertError.
    TQzProfileNode* AddChild(TQzProfileNode* parent, const QString& guidText, const QString& text,
                             const QString& hint, qint32 value);

    // Fills `dest` (cleared first; nothing when it is null) with every enterprise and, under each,
    // the roles that list `member` among their users (each role once). Hints and integers of the
    // copies are empty and 0.
    void GetProfile(const TGUID& member, TQzProfilesTree* dest) const;
    void GetProfile(const QString& memberText, TQzProfilesTree* dest) const;
    // The same tree in variant form.
    Variant GetProfile(const TGUID& member) const;
    Variant GetProfile(const QString& memberText) const;
    // Enterprises and roles (GUIDs and texts only) in variant form.
    Variant GetData() const;
    // The whole tree in variant form.
    Variant GetDataEx() const;
    // Clears the tree and reads it from the variant form; anything but a tree stream raises
    // EQzTreeError (the tree stays cleared).
    void LoadFromVariant(const Variant& value);
};
