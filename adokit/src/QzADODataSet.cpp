/*
 * Implements an ADO dataset over a TQzADOConnection, together with the type tables and search text
 * it relies on. CreateDataSet turns field definitions into a recordset by passing each type
 * through both tables, so a field takes the type it would have when read back. IsValueExists
 * builds its criterion with SearchCriterion and runs it on a private clone, which leaves this
 * dataset's cursor alone; the clone lives until DestroyLookupCursor or the destructor drops it.
 * Record copying sits in the free function CloneDataSetRecord, which takes the dataset's own field
 * rules as a callback.
 */
#include "adokit/QzADODataSet.h"

#include <corelib/IniFiles.h>
#include <corelib/QzParams.h>
#include <dataset/DBErrors.h>

#include <utility>

namespace {

// One row of the table ADOTypeToFieldType searches from the top. The ADO type is a plain int
// because the lookup accepts numbers that are no enumerator.
struct AdoToField {
    int ado;
    TFieldType field;
};

// ADO data types as field types; adDecimal, adNumeric and adVarNumeric depend on EnableBCD.
constexpr AdoToField kAdoToField[] = {
    {adTinyInt, TFieldType::ftSmallint},
    {adSmallInt, TFieldType::ftSmallint},
    {adInteger, TFieldType::ftInteger},
    {adError, TFieldType::ftInteger},
    {adUnsignedInt, TFieldType::ftInteger},
    {adBigInt, TFieldType::ftLargeint},
    {adUnsignedBigInt, TFieldType::ftLargeint},
    {adUnsignedTinyInt, TFieldType::ftWord},
    {adUnsignedSmallInt, TFieldType::ftWord},
    {adSingle, TFieldType::ftFloat},
    {adDouble, TFieldType::ftFloat},
    {adCurrency, TFieldType::ftBCD},
    {adBoolean, TFieldType::ftBoolean},
    {adDBDate, TFieldType::ftDate},
    {adDBTime, TFieldType::ftTime},
    {adDate, TFieldType::ftDateTime},
    {adFileTime, TFieldType::ftDateTime},
    {adDBTimeStamp, TFieldType::ftDateTime},
    {adDBFileTime, TFieldType::ftDateTime},
    {adChar, TFieldType::ftFixedChar},
    {adVarChar, TFieldType::ftString},
    {adBSTR, TFieldType::ftWideString},
    {adWChar, TFieldType::ftWideString},
    {adVarWChar, TFieldType::ftWideString},
    {adLongVarChar, TFieldType::ftMemo},
    {adLongVarWChar, TFieldType::ftMemo},
    {adBinary, TFieldType::ftBytes},
    {adVarBinary, TFieldType::ftVarBytes},
    {adLongVarBinary, TFieldType::ftBlob},
    {adChapter, TFieldType::ftDataSet},
    {adVariant, TFieldType::ftVariant},
    {adPropVariant, TFieldType::ftVariant},
    {adIUnknown, TFieldType::ftInterface},
    {adIDispatch, TFieldType::ftIDispatch},
    {adGUID, TFieldType::ftGuid},
};

// One row of the opposite table, searched by FieldTypeToADOType.
struct FieldToAdo {
    TFieldType field;
    TDataTypeEnum ado;
};

// Not the inverse of the table above, since several field types share one ADO type. ftWideString
// goes to adVarChar and reads back as ftString, ftAutoInc to adInteger and back as ftInteger,
// ftGraphic to adLongVarBinary and back as ftBlob. ftUnknown has a row too, so it maps to adEmpty
// instead of raising an error.
constexpr FieldToAdo kFieldToAdo[] = {
    {TFieldType::ftUnknown, adEmpty},
    {TFieldType::ftString, adVarChar},
    {TFieldType::ftWideString, adVarChar},
    {TFieldType::ftSmallint, adSmallInt},
    {TFieldType::ftInteger, adInteger},
    {TFieldType::ftAutoInc, adInteger},
    {TFieldType::ftWord, adUnsignedSmallInt},
    {TFieldType::ftBoolean, adBoolean},
    {TFieldType::ftFloat, adDouble},
    {TFieldType::ftCurrency, adCurrency},
    {TFieldType::ftBCD, adCurrency},
    {TFieldType::ftDate, adDBDate},
    {TFieldType::ftTime, adDBTime},
    {TFieldType::ftDateTime, adDBTimeStamp},
    {TFieldType::ftBytes, adBinary},
    {TFieldType::ftVarBytes, adVarBinary},
    {TFieldType::ftMemo, adLongVarChar},
    {TFieldType::ftBlob, adLongVarBinary},
    {TFieldType::ftGraphic, adLongVarBinary},
    {TFieldType::ftFmtMemo, adLongVarBinary},
    {TFieldType::ftParadoxOle, adLongVarBinary},
    {TFieldType::ftDBaseOle, adLongVarBinary},
    {TFieldType::ftTypedBinary, adLongVarBinary},
    {TFieldType::ftFixedChar, adChar},
    {TFieldType::ftLargeint, adBigInt},
    {TFieldType::ftVariant, adVariant},
    {TFieldType::ftInterface, adIUnknown},
    {TFieldType::ftIDispatch, adIDispatch},
    {TFieldType::ftGuid, adGUID},
};

// The text of a value written without quotes: a value of the field's own type.
QString PlainValueText(const TField& field, const Variant& value) {
    // Converting to the field's type first is what keeps free text out of the criterion: the
    // result is written only as Null, a Boolean word or a number.
    const Variant v = field.ConvertValue(value);
    if (v.IsEmptyOrNull()) return QStringLiteral("Null");
    // Tested ahead of the ordinal case, so that a Boolean is spelled as a word and not as a
    // number.
    if (v.VarType() == varBoolean) return v.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.IsOrdinal()) return QString::number(v.ToInt64());
    // Seventeen significant digits let a double be read back unchanged; 0.1 is written as
    // 0.10000000000000001.
    if (v.IsFloatType()) return QString::number(v.ToDouble(), 'g', 17);
    throw EDatabaseError(
        QStringLiteral("Недопустимое значение '%1' для поля '%2'").arg(value.ToString(), field.FieldName()));
}

} // namespace

TFieldType ADOTypeToFieldType(int adoType, bool enableBCD) {
    // These three are settled before the table is searched, because their result depends on the
    // flag; the table has no rows for them.
    if (adoType == adDecimal || adoType == adNumeric || adoType == adVarNumeric)
        return enableBCD ? TFieldType::ftBCD : TFieldType::ftFloat;
    for (const AdoToField& m : kAdoToField)
        if (m.ado == adoType) return m.field;
    return TFieldType::ftUnknown;
}

TDataTypeEnum FieldTypeToADOType(TFieldType fieldType) {
    for (const FieldToAdo& m : kFieldToAdo)
        if (m.field == fieldType) return m.ado;
    throw EDatabaseError(
        QStringLiteral("Нет подходящего типа данных ADO для %1").arg(FieldTypeName(fieldType)));
}

QString SearchCriterion(const TField& field, const Variant& value, bool like) {
    QString op = QStringLiteral("=");
    QString name = field.FieldName();
    if (name.contains(QLatin1Char(' '))) name = QStringLiteral("[%1]").arg(name);
    QString quote;
    QString text;
    // Null is written without quotes for every field type, and the operator stays "=" even when
    // `like` is set.
    if (value.IsEmptyOrNull()) {
        text = QStringLiteral("Null");
    } else {
        switch (field.DataType()) {
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
            quote = QStringLiteral("#");
            text = field.ConvertValue(value).ToString();
            break;
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
            text = value.ToString();
            // An empty text keeps "=", because a lone "*" would no longer ask for an empty value.
            // With "Iv" in field Name the result is (Name like 'Iv*').
            if (like && !text.isEmpty()) {
                text += QLatin1Char('*');
                op = QStringLiteral(" like ");
            }
            // The quote is chosen so that the text does not contain it: O'Neil becomes #O'Neil#. A
            // text with both characters, such as a'b#c, becomes 'a''b#c'.
            if (!text.contains(QLatin1Char('\''))) {
                quote = QStringLiteral("'");
            } else if (!text.contains(QLatin1Char('#'))) {
                quote = QStringLiteral("#");
            } else {
                // Both quote characters inside: the apostrophes are doubled, so the text
                // still ends where it should.
                quote = QStringLiteral("'");
                text.replace(QLatin1Char('\''), QStringLiteral("''"));
            }
            break;
        default:
            text = PlainValueText(field, value);
            break;
        }
    }
    // The quote stands on both sides of the text and is empty for Null and plain values, as in
    // ([Unit Price]=5). Passing all four texts in one arg call matters: Qt then replaces them in a
    // single pass, so a "%1" inside the value stays as it is.
    return QStringLiteral("(%1%2%3%4%3)").arg(name, op, quote, text);
}

// ---- the dataset -----------------------------------------------------------------------------

TCustomQzADODataSet::TCustomQzADODataSet() {
    SetLockType(TADOLockType::ltBatchOptimistic);
    SetMarshalOptions(TMarshalOption::moMarshalModifiedOnly);
    SetEnableBCD(false);
}

TCustomQzADODataSet::~TCustomQzADODataSet() {
    // The clone was made from this dataset, so it goes before the base class part is torn down.
    m_lookup.reset();
}

TQzADOConnection* TCustomQzADODataSet::Connection() const {
    TSqlConnection* connection = TCustomADODataSet::Connection();
    if (!connection) return nullptr;
    // The cast asks for TQzADOConnection itself; a connection that is merely a
    // TCustomQzADOConnection is refused as well. No connection at all gives nullptr, not an error.
    auto* typed = dynamic_cast<TQzADOConnection*>(connection);
    if (!typed) throw EInvalidCast(QStringLiteral("Неверное приведение типа к TQzADOConnection"));
    return typed;
}

void TCustomQzADODataSet::DoBeforeOpen() {
    // Asks the base class for the connection, so one of another kind supplies its timeout here
    // without the cast error. Without a connection the dataset keeps its own timeout.
    if (const TSqlConnection* connection = TCustomADODataSet::Connection())
        SetCommandTimeout(connection->CommandTimeout());
    TCustomADODataSet::DoBeforeOpen();
}

void TCustomQzADODataSet::DestroyLookupCursor() {
    TCustomADODataSet::DestroyLookupCursor();
    // The clone carries the filter that was in force when it was made. Once it is dropped, the
    // next IsValueExists call builds a new one with the current filter.
    m_lookup.reset();
}

void TCustomQzADODataSet::SetCommand(const QString& commandText, int commandType) {
    // An ordinal out of range, such as -1, changes the text alone.
    if (commandType >= 0 && commandType <= int(TCommandType::cmdTableDirect))
        SetCommandType(TCommandType(commandType));
    SetCommandText(commandText);
}

void TCustomQzADODataSet::LoadFromIniFile(TCustomIniFile* iniFile, const QString& section) {
    if (!iniFile || !iniFile->SectionExists(section)) return;
    TCommandType type;
    // A missing CommandType key sets cmdTableDirect even over a type chosen earlier, while a
    // missing CommandText key keeps the present text. The variable is read only after the name was
    // recognised.
    if (CommandTypeFromName(
            iniFile->ReadString(section, QStringLiteral("CommandType"), QStringLiteral("cmdTableDirect")),
            type))
        SetCommandType(type);
    SetCommandText(iniFile->ReadString(section, QStringLiteral("CommandText"), CommandText()));
}

Variant TCustomQzADODataSet::GetParams() {
    TQzParams list;
    for (int i = 0; i < Parameters().Count(); ++i) {
        const TParam* p = Parameters().Items(i);
        TQzParam* q = list.CreateParamEx(p->DataType(), p->Name(), p->Name(), QString(), 0, p->ParamType());
        q->SetPrecision(p->Precision());
        q->SetValue(p->Value().IsEmptyOrNull() ? Variant::Null() : p->Value());
    }
    return PackageParams(list, AllParamTypes);
}

bool TCustomQzADODataSet::InEditMode() {
    return State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert;
}

bool TCustomQzADODataSet::IsSysField(const TField*) const {
    return false;
}

bool TCustomQzADODataSet::LocateRecord(const QString& keyFields, const Variant& keyValues) {
    try {
        // The caller cannot tell a failed search from a record that is not there; both give false.
        return Locate(keyFields, keyValues);
    } catch (const std::exception&) {
        return false;
    }
}

void TCustomQzADODataSet::CloneRecord() {
    CloneRecordEx({}, 0, true);
}

void TCustomQzADODataSet::CloneRecordEx(const std::vector<Variant>& exclude, int recNo, bool stayOnNew) {
    // IsSysField is virtual, so a descendant that overrides it also decides which fields are
    // copied here.
    CloneDataSetRecord(*this, exclude, recNo, stayOnNew,
                       [this](const TField& field) { return !IsSysField(&field) && !field.ReadOnly(); });
}

void CloneDataSetRecord(TDataSet& dataSet, const std::vector<Variant>& exclude, int recNo, bool stayOnNew,
                        const std::function<bool(const TField&)>& copies) {
    if (recNo > 0) dataSet.SetRecNo(recNo);
    // Read after the move, so this is the number of the record being copied, whichever way it was
    // chosen.
    const int current = dataSet.RecNo();
    auto skipped = [](const TField* f) {
        return f->DataType() == TFieldType::ftUnknown || f->DataType() == TFieldType::ftDataSet;
    };
    // All values are collected before Append, because the cursor then stands on the new record and
    // the old values are out of reach. A skipped field or one that failed to read leaves its slot
    // Empty, which the second loop passes over.
    std::vector<Variant> values(static_cast<std::size_t>(dataSet.FieldCount()));
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* f = dataSet.Fields(i);
        if (skipped(f)) continue;
        try {
            values[std::size_t(i)] = f->IsNull() ? Variant::Null() : f->Value();
        } catch (const std::exception& e) {
            // The copy goes without that value; the rest of the record still copies.
            qWarning("%s: %s", qUtf8Printable(f->FieldName()), e.what());
        }
    }
    dataSet.Append();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField* f = dataSet.Fields(i);
        if (skipped(f) || !copies(*f)) continue;
        // Items that are not text are ignored, so a number in `exclude` shuts out no field.
        const bool excluded = std::any_of(exclude.begin(), exclude.end(), [f](const Variant& x) {
            return x.IsString() && x.ToString() == f->FieldName();
        });
        // Null values are not assigned, so whatever the new record already holds in that field
        // stays.
        if (excluded || values[std::size_t(i)].IsEmptyOrNull()) continue;
        f->SetValue(values[std::size_t(i)]);
    }
    dataSet.Post();
    if (!stayOnNew) dataSet.SetRecNo(current);
}

void TCustomQzADODataSet::CreateDataSet() {
    CheckInactive();
    if (FieldDefs().Count() == 0)
        for (int i = 0; i < FieldCount(); ++i) {
            const TField* f = Fields(i);
            // Calculated and lookup fields hold no stored data, so they get no column.
            if (f->FieldKind() != TFieldKind::fkData) continue;
            TFieldDef& d = FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
            d.Precision = f->Precision();
            d.ReadOnly = f->ReadOnly();
        }
    if (FieldDefs().Count() == 0)
        throw EDatabaseError(ErrorPrefix() + QStringLiteral("Не заданы поля набора данных"));
    auto recordset = std::make_shared<TADORecordset>();
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef& def = FieldDefs()[i];
        TADOFieldDesc field;
        field.Name = def.Name;
        // The round trip through the ADO type gives the type the column will show: ftCurrency
        // becomes adCurrency and then ftBCD. A type without an ADO counterpart raises here, before
        // the dataset receives a recordset.
        field.DataType = ADOTypeToFieldType(FieldTypeToADOType(def.DataType), EnableBCD());
        // Size 0 means unlimited only for blob and memo fields; a text field of size 0 keeps 0.
        field.DefinedSize = IsBlobFieldType(def.DataType) && def.Size == 0 ? ADOLongFieldSize : def.Size;
        field.Precision = def.Precision;
        field.Attributes = def.Required ? 0 : adFldIsNullable | adFldMayBeNull;
        recordset->AppendField(field);
    }
    // Handed over last, when each field has been added, so the dataset does not see a half-built
    // recordset.
    SetRecordset(std::move(recordset));
}

std::shared_ptr<TADORecordset> TCustomQzADODataSet::CreateClonedRecordset(bool) {
    auto clone = std::make_shared<TADORecordset>();
    if (const auto source = Recordset())
        for (const TADOFieldDesc& field : source->Fields()) {
            TADOFieldDesc copy = field;
            // The twin keeps the shape of the fields but not their origin, so its columns no
            // longer name the table they were read from. Without a source recordset the result has
            // no fields, but it is not null.
            copy.BaseTable.clear();
            copy.BaseColumn.clear();
            clone->AppendField(copy);
        }
    return clone;
}

bool TCustomQzADODataSet::IsValueExists(const QString& fieldName, const Variant& value) {
    CheckActive();
    const TField* field = FieldByName(fieldName);
    if (!m_lookup) {
        auto lookup = std::make_unique<TADODataSet>();
        lookup->SetName(Name());
        lookup->Clone(*this, TADOLockType::ltReadOnly);
        lookup->SetFilterOptions(FilterOptions());
        lookup->SetFilter(Filtered() ? Filter() : QString());
        lookup->SetFiltered(Filtered());
        // Stored only once fully set up; if a step above raises, no half-prepared clone remains
        // and the next call starts again.
        m_lookup = std::move(lookup);
    }
    if (m_lookup->IsEmpty()) return false;
    QString criterion;
    try {
        criterion = SearchCriterion(*field, value, false);
    } catch (const EDatabaseError&) {
        return false; // no value of the field's type: no record can hold it
    }
    // The clone is reused and its cursor stays where the last search left it, so each search goes
    // back to the first record.
    m_lookup->First();
    return m_lookup->Find(criterion);
}

std::shared_ptr<TQzADODataSet> CreateQzADODataSet(const QString& commandText, TQzADOConnection* connection,
                                                  const QString& name) {
    auto dataSet = std::make_shared<TQzADODataSet>();
    if (!name.isEmpty()) dataSet->SetName(name);
    dataSet->SetCommandText(commandText);
    // The dataset is returned closed, and the connection is passed as a plain pointer that this
    // function does not take ownership of.
    dataSet->SetConnection(connection);
    return dataSet;
}
