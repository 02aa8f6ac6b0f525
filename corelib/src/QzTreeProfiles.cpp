/*
 * Keeps a three-level tree of enterprises, their roles and the users in each role, and cuts
 * smaller trees out of it that travel as byte-array Variants. A node streams its GUID, hint and
 * value after the fields of its base class. The tree builds a filtered or shortened copy in a
 * temporary tree and hands that to StreamOf, while LoadFromVariant goes the other way and ends up
 * empty when the bytes are bad. Two helpers map the name of the built-in enterprise between its
 * stored and its shown form.
 */
#include "corelib/QzTreeProfiles.h"

#include <QBuffer>

namespace {

Variant StreamOf(TCustomQzTree& tree) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    tree.SaveToStream(buffer);
    return Variant::FromBytes(buffer.data());
}

} // namespace

const TClassInfo& TQzProfileNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzProfileNode>(QStringLiteral("TQzProfileNode"), &TQzTextNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// Both the id and the stored name must match, so a built-in enterprise that has been renamed shows
// its own name.
QString ShownProfileName(const TGUID& id, const QString& stored) {
    return id == BuiltInEnterpriseGUID && stored == BuiltInEnterpriseStoredName ? BuiltInEnterpriseShownName
                                                                                : stored;
}

// Reverses ShownProfileName: when the shown name comes back unchanged and the built-in name is
// still stored, the stored one is kept. Any other text counts as a new name.
QString StoredProfileName(const TGUID& id, const QString& shown, const QString& stored) {
    return id == BuiltInEnterpriseGUID && shown == BuiltInEnterpriseShownName &&
                   stored == BuiltInEnterpriseStoredName
               ? stored
               : shown;
}

void TQzProfileNode::Assign(const TPersistent& source) {
    TQzTextNode::Assign(source);
    if (auto* profile = dynamic_cast<const TQzProfileNode*>(&source)) m_guid = profile->m_guid;
}

// ReadNode must take the values in this same order, base part first, because they are written
// without names.
void TQzProfileNode::WriteNode(TWriter& writer) const {
    TQzTextNode::WriteNode(writer);
    writer.WriteString(GUIDToString(m_guid));
    writer.WriteString(m_hint);
    writer.WriteInteger(m_value);
}

void TQzProfileNode::ReadNode(TReader& reader, quint32 version) {
    TQzTextNode::ReadNode(reader, version);
    m_guid = StringToGUID(reader.ReadString());
    m_hint = reader.ReadString();
    m_value = reader.ReadInteger();
}

// Null when the base call gives no tree or a tree of another class.
TQzProfilesTree* TQzProfileNode::GetParentTree() const {
    return dynamic_cast<TQzProfilesTree*>(TQzTextNode::GetParentTree());
}

const TClassInfo& TQzProfilesTree::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzProfilesTree>(QStringLiteral("TQzProfilesTree"), &TCustomQzTree::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TQzProfilesTree::TQzProfilesTree() {
    SetDefaultNodeClass(&TQzProfileNode::StaticClass());
}

TQzProfileNode* TQzProfilesTree::AddChild(TQzProfileNode* parent) {
    return static_cast<TQzProfileNode*>(TCustomQzTree::AddChild(parent, &TQzProfileNode::StaticClass()));
}

TQzProfileNode* TQzProfilesTree::AddChild(TQzProfileNode* parent, const TGUID& guid, const QString& text,
                                          const QString& hint, qint32 value) {
    TQzProfileNode* node = AddChild(parent);
    node->SetGUID(guid);
    node->SetText(text);
    node->SetHint(hint);
    node->SetValue(value);
    return node;
}

TQzProfileNode* TQzProfilesTree::AddChild(TQzProfileNode* parent, const QString& guidText,
                                          const QString& text, const QString& hint, qint32 value) {
    return AddChild(parent, StringToGUID(guidText), text, hint, value);
}

// Each enterprise is copied even if the member has no role in it, but a role is copied only when
// one of its users has the member's GUID. Users, hints and values are left out of the result.
void TQzProfilesTree::GetProfile(const TGUID& member, TQzProfilesTree* dest) const {
    if (!dest) return;
    dest->Clear();
    for (TQzProfileNode* enterprise = GetRootNode()->GetFirstChild(); enterprise;
         enterprise = enterprise->GetNextSibling()) {
        TQzProfileNode* copy =
            dest->AddChild(nullptr, enterprise->GUID(), enterprise->GetText(), QString(), 0);
        for (TQzProfileNode* role = enterprise->GetFirstChild(); role; role = role->GetNextSibling()) {
            for (TQzProfileNode* user = role->GetFirstChild(); user; user = user->GetNextSibling()) {
                if (user->GUID() == member) {
                    dest->AddChild(copy, role->GUID(), role->GetText(), QString(), 0);
                    // One match is enough; going on would add the role again if the user were
                    // listed twice.
                    break;
                }
            }
        }
    }
}

void TQzProfilesTree::GetProfile(const QString& memberText, TQzProfilesTree* dest) const {
    GetProfile(StringToGUID(memberText), dest);
}

Variant TQzProfilesTree::GetProfile(const TGUID& member) const {
    TQzProfilesTree result;
    GetProfile(member, &result);
    return StreamOf(result);
}

Variant TQzProfilesTree::GetProfile(const QString& memberText) const {
    return GetProfile(StringToGUID(memberText));
}

// Streams enterprises and roles only; the users below the roles are dropped. GetDataEx streams the
// whole tree.
Variant TQzProfilesTree::GetData() const {
    TQzProfilesTree result;
    for (TQzProfileNode* enterprise = GetRootNode()->GetFirstChild(); enterprise;
         enterprise = enterprise->GetNextSibling()) {
        TQzProfileNode* copy = result.AddChild(nullptr);
        copy->Assign(*enterprise);
        for (TQzProfileNode* role = enterprise->GetFirstChild(); role; role = role->GetNextSibling())
            result.AddChild(copy)->Assign(*role);
    }
    return StreamOf(result);
}

Variant TQzProfilesTree::GetDataEx() const {
    // StreamOf takes a non-const tree, hence the cast in this const method.
    return StreamOf(const_cast<TQzProfilesTree&>(*this));
}

void TQzProfilesTree::LoadFromVariant(const Variant& value) {
    Clear();
    // A value that is not a byte array is loaded as an empty stream. The bytes must outlive the
    // buffer, which only points at them.
    QByteArray bytes = value.IsByteArray() ? value.Bytes() : QByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        LoadFromStream(buffer);
    } catch (const EQzTreeError&) {
        // Nodes read before the failure are thrown away, so the caller never finds a half-loaded
        // tree.
        Clear();
        throw;
    } catch (const Exception& e) { // a malformed value or GUID text inside the stream
        Clear();
        // Other errors are turned into EQzTreeError, so callers have one type to catch for bad
        // data.
        throw EQzTreeError(e.Message());
    }
}
