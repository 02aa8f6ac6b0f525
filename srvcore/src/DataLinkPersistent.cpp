/*
 * Links an object to a dataset it does not own and to a list of field names, and passes
 * navigation, editing and searching on to that dataset. The link is weak and is resolved anew by
 * DataSet() on each use, so a destroyed dataset reads as none. State queries and searches then
 * give a neutral answer, while commands that move or edit go through RequireDataSet and throw.
 * Post and Delete can also store the result through ApplyUpdates. Two free functions at the end
 * convert between GUIDs and field values, choosing the text form by its length.
 */
#include "srvcore/DataLinkPersistent.h"

#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>

namespace {

bool IsTextGuidField(const TField& field) {
    const TFieldType type = field.DataType();
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString;
}

} // namespace

const TClassInfo& TDataLinkPersistent::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TDataLinkPersistent>(QStringLiteral("TDataLinkPersistent"), &TPersistent::StaticClass())
            .Build();
    return info;
}

// Fills the list with `count` empty names, so that SetFieldNames has a line to replace at each of
// those indexes.
TDataLinkPersistent::TDataLinkPersistent(int count) {
    for (int i = 0; i < count; ++i)
        m_fieldNames.Add(QString());
}

// Closes the dataset but does not delete it. A link copied by Assign points to the same dataset,
// so destroying either one closes it for both.
TDataLinkPersistent::~TDataLinkPersistent() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) return;
    try {
        dataSet->Close();
    } catch (const Exception&) {
        // A destructor has no one to tell; the dataset stays as it is.
    }
}

QString TDataLinkPersistent::GetFieldNames(int index) const {
    return m_fieldNames.Get(index);
}

void TDataLinkPersistent::SetFieldNames(int index, const QString& name) {
    m_fieldNames.Put(index, name);
}

// Null when there is no dataset or when it has no field of that name.
TField* TDataLinkPersistent::GetFields(int index) const {
    TDataSet* dataSet = DataSet();
    return dataSet ? dataSet->FindField(GetFieldNames(index)) : nullptr;
}

// Chooses where changes go: to the application server if there is one, otherwise to the file the
// dataset is named after. Other datasets, and a client dataset with neither, are left alone
// without an error.
void TDataLinkPersistent::ApplyUpdates() {
    auto* client = dynamic_cast<TCustomClientDataSet*>(DataSet());
    if (!client) return;
    if (client->HasAppServer()) {
        client->ApplyUpdates(-1);
        return;
    }
    auto* plain = dynamic_cast<TClientDataSet*>(client);
    if (plain && !plain->FileName().isEmpty())
        plain->SaveToFile(plain->FileName(), TDataPacketFormat::dfBinary);
}

void TDataLinkPersistent::Assign(const TPersistent& source) {
    const auto* link = dynamic_cast<const TDataLinkPersistent*>(&source);
    if (!link) {
        TPersistent::Assign(source);
        return;
    }
    // Copies the weak link, so both objects refer to one dataset and neither keeps it alive. A
    // source of another class is left to the base method.
    m_dataSet = link->m_dataSet;
    m_fieldNames.Assign(link->m_fieldNames);
}

// Gives null when the guard has gone or no longer holds an object. The raw pointer keeps nothing
// alive once the local guard is released, so it is fetched for each call instead of being stored.
TDataSet* TDataLinkPersistent::DataSet() const {
    const std::shared_ptr<TObjectGuard> guard = m_dataSet.lock();
    return guard ? dynamic_cast<TDataSet*>(guard->object.load()) : nullptr;
}

void TDataLinkPersistent::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet ? std::weak_ptr<TObjectGuard>(dataSet->Guard()) : std::weak_ptr<TObjectGuard>();
}

// Replaces the whole list, so the number of names may change; SetFieldNames replaces one line.
void TDataLinkPersistent::Set_FieldNames(const TStrings& lines) {
    m_fieldNames.Assign(lines);
}

// Looks the name up in the link's own list first, so a dataset field that is not listed there
// gives null.
TField* TDataLinkPersistent::GetItems(const QString& name) const {
    const int index = m_fieldNames.IndexOf(name);
    return index < 0 ? nullptr : GetFields(index);
}

bool TDataLinkPersistent::GetActive() const {
    TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active();
}

void TDataLinkPersistent::SetActive(bool value) {
    if (TDataSet* dataSet = DataSet()) dataSet->SetActive(value);
}

Variant TDataLinkPersistent::GetData() const {
    auto* client = dynamic_cast<TCustomClientDataSet*>(DataSet());
    return client ? client->Data() : Variant();
}

TDataSet* TDataLinkPersistent::RequireDataSet() const {
    TDataSet* dataSet = DataSet();
    if (!dataSet) throw EDatabaseError(QStringLiteral("Набор данных не задан"));
    return dataSet;
}

// Without a dataset both Bof and Eof are true, so a loop that runs until Eof ends at once and
// never reaches Next, which would throw.
bool TDataLinkPersistent::Bof() const {
    TDataSet* dataSet = DataSet();
    return !dataSet || dataSet->Bof();
}

bool TDataLinkPersistent::Eof() const {
    TDataSet* dataSet = DataSet();
    return !dataSet || dataSet->Eof();
}

void TDataLinkPersistent::First() {
    RequireDataSet()->First();
}
void TDataLinkPersistent::Next() {
    RequireDataSet()->Next();
}
void TDataLinkPersistent::Prior() {
    RequireDataSet()->Prior();
}
void TDataLinkPersistent::DisableControls() {
    RequireDataSet()->DisableControls();
}
void TDataLinkPersistent::EnableControls() {
    RequireDataSet()->EnableControls();
}
void TDataLinkPersistent::Append() {
    RequireDataSet()->Append();
}
void TDataLinkPersistent::Edit() {
    RequireDataSet()->Edit();
}
void TDataLinkPersistent::Insert() {
    RequireDataSet()->Insert();
}
void TDataLinkPersistent::Close() {
    RequireDataSet()->Close();
}
void TDataLinkPersistent::Open() {
    RequireDataSet()->Open();
}

// Works through CheckBrowseMode, not the dataset's own Post. If that throws, nothing is saved.
void TDataLinkPersistent::Post(bool save) {
    RequireDataSet()->CheckBrowseMode();
    if (save) ApplyUpdates();
}

void TDataLinkPersistent::Delete(bool save) {
    RequireDataSet()->Delete();
    if (save) ApplyUpdates();
}

void TDataLinkPersistent::SetFilter(const QString& text, bool first) {
    TDataSet* dataSet = RequireDataSet();
    dataSet->SetFilter(text);
    dataSet->SetFiltered(true);
    if (first) dataSet->First();
}

bool TDataLinkPersistent::Locate(const QString& fieldName, const Variant& value) {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) return false;
    return dataSet->Locate(fieldName, value, 0);
}

bool TDataLinkPersistent::Locate(const QString& fieldName, const QString& text) {
    return Locate(fieldName, Variant(text));
}

// A text field can hold a GUID in several forms, so the form to search for is taken from the
// current record: a value of 38 characters there makes the search use the 38-character form. Any
// other length than those listed, an empty value included, answers false without searching.
bool TDataLinkPersistent::Locate(const QString& fieldName, const TGUID& guid) {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) return false;
    const TField* field = dataSet->FieldByName(fieldName);
    if (field->DataType() == TFieldType::ftGuid) return Locate(fieldName, GUIDToString(guid));
    if (!IsTextGuidField(*field)) return false;
    const qsizetype length = field->AsString().size();
    if (length != 22 && length != 24 && length != 26 && length != 32 && length != 38) return false;
    return Locate(fieldName, GUIDToStringEx(guid, int(length)));
}

// Relies on the order of the names: the first is the field searched by GUID, and the second is the
// one searched by text in the overload below.
bool TDataLinkPersistent::Locate(const TGUID& guid) {
    if (GetCount() < 1) return false;
    return Locate(GetFieldNames(0), guid);
}

bool TDataLinkPersistent::Locate(const QString& text) {
    if (GetCount() < 2) return false;
    return Locate(GetFieldNames(1), text);
}

// The text length alone selects the parser, with 26 and 32 sharing one. A missing field, another
// field type or an unlisted length, such as empty text, gives NULL_GUID.
TGUID FieldValueToGUID(const TField* field) {
    if (!field) return NULL_GUID;
    if (field->DataType() == TFieldType::ftGuid) return field->AsGuid();
    if (!IsTextGuidField(*field)) return NULL_GUID;
    const QString text = field->AsString();
    switch (text.size()) {
    case 22:
        return SixStringToGUID(text);
    case 24:
        return SexStringToGUID(text);
    case 26:
    case 32:
        return StringToGUIDEx(text);
    case 38:
        return BracedStringToGUID(text);
    default:
        return NULL_GUID;
    }
}

// Does nothing without a field, with an inactive dataset or for a type that cannot hold a GUID; a
// text field that is too narrow throws instead. The lengths written are among those
// FieldValueToGUID reads.
void GUIDToFieldValue(const TGUID& guid, TField* field) {
    if (!field || !field->DataSet() || !field->DataSet()->Active()) return;
    if (field->DataType() == TFieldType::ftGuid) {
        field->SetAsGuid(guid);
        return;
    }
    if (!IsTextGuidField(*field)) return;
    // The longest form the width holds, so that the text is never cut short.
    const int size = field->Size();
    // Starts from the longest form and steps down by width: size 50 keeps 38, size 30 gets 26, and
    // size 22 or 23 gets 22.
    int length = 38;
    if (size < 22)
        throw EDatabaseError(QStringLiteral("Поле '%1' слишком короткое для GUID").arg(field->FieldName()));
    if (size < 24)
        length = 22;
    else if (size < 26)
        length = 24;
    else if (size < 32)
        length = 26;
    else if (size < 38)
        length = 32;
    field->SetValue(Variant(GUIDToStringEx(guid, length)));
}
