/*
 * Fills a record's system fields: a new GUID key, the connection's GUID and its weight. The names
 * are held by index and looked up in the owner dataset on each use, so an empty name or a missing
 * field just skips that step. WriteNewKey serves a new record and StampRecord one about to be
 * posted; both write GUIDs through WriteGUIDToField.
 */
#include "dataclient/QzCDSFields.h"

#include "dataclient/QzDBClient.h"

#include <corelib/GuidForms.h>

namespace {

bool TakesGUIDText(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftArray:
        return true;
    default:
        return false;
    }
}

// The field size also picks the text form in GUIDToStringEx, so a text field of another size, 36
// for example, is left unwritten.
bool IsGUIDTextSize(int size) {
    return size == 22 || size == 24 || size == 26 || size == 32 || size == 38;
}

bool IsIntegerType(TFieldType type) {
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftWord ||
           type == TFieldType::ftLargeint;
}

} // namespace

bool WriteGUIDToField(TField& field, const TGUID& guid) {
    if (field.DataType() == TFieldType::ftGuid) {
        field.SetAsGuid(guid);
        return true;
    }
    if (!TakesGUIDText(field.DataType()) || !IsGUIDTextSize(field.Size())) return false;
    field.SetAsString(GUIDToStringEx(guid, field.Size()));
    return true;
}

TField* TQzCDSFields::GetFields(int index) const {
    const QString name = GetFieldNames(index);
    return name.isEmpty() || !m_owner ? nullptr : m_owner->FindField(name);
}

QString TQzCDSFields::GetFieldNames(int index) const {
    return index >= cfID && index <= cfWeight ? m_names[index] : QString();
}

void TQzCDSFields::SetFieldNames(int index, const QString& name) {
    if (index >= cfID && index <= cfWeight) m_names[index] = name;
}

void TQzCDSFields::Assign(const TQzCDSFields& source) {
    for (int i = cfID; i <= cfWeight; ++i)
        m_names[i] = source.m_names[i];
    m_guidKey = source.m_guidKey;
}

void TQzCDSFields::StampRecord(const TQzConnectionBroker* broker) const {
    if (!m_owner) return;
    if (broker) {
        if (TField* uid = GetFields(cfUID)) WriteGUIDToField(*uid, broker->GetGUIDs(0));
        if (TField* weight = GetFields(cfWeight); weight && IsIntegerType(weight->DataType()))
            weight->SetValue(Variant(broker->GetWeight()));
    }
    // This pass needs no broker: writable GUID data fields whose text is empty are cleared before
    // the post.
    for (int i = 0; i < m_owner->FieldCount(); ++i) {
        TField* field = m_owner->Fields(i);
        if (field->FieldKind() == TFieldKind::fkData && field->DataType() == TFieldType::ftGuid &&
            !field->ReadOnly() && field->AsString().isEmpty())
            field->Clear();
    }
}

void TQzCDSFields::WriteNewKey() const {
    // Without m_guidKey the key field is left alone.
    if (!m_guidKey) return;
    if (TField* key = GetFields(cfID)) WriteGUIDToField(*key, CreateGUID());
}
