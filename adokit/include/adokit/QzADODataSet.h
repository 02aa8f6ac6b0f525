#pragma once
// Unit QzADODataSet: the ADO dataset of business modules on the server and the base of the ADO
// client dataset. It runs over a TQzADOConnection with batch-optimistic locking, serves IDataSet,
// builds in-memory datasets from field definitions and empty twins of its recordset, tells
// whether a value already exists in a field, and maps ADO data types to field types and back.
//
// Defaults: CommandTimeout 30 (taken from the connection before each open), CommandType cmdText,
// LockType ltBatchOptimistic, MarshalOptions moMarshalModifiedOnly, ParamCheck true, Prepared
// false, StoreDefs false, EnableBCD false (numeric columns are ftFloat).

#include <adokit/QzADOConnection.h>
#include <corelib/DBClientIntf.h>
#include <sqldb/ADODataSet.h>
#include <variant/Exceptions.h>

#include <functional>
#include <memory>

class TCustomIniFile;

// ADO data types (DataTypeEnum).
enum TDataTypeEnum : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adIDispatch = 9,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adIUnknown = 13,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adFileTime = 64,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adUserDefined = 132,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adChapter = 136,
    adDBFileTime = 137,
    adPropVariant = 138,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205
};

// ftUnknown for a type the table does not name; decimal types are ftBCD only with enableBCD.
TFieldType ADOTypeToFieldType(int adoType, bool enableBCD);
// Raises EDatabaseError "Нет подходящего типа данных ADO для <type name>" for a field type
// without one.
TDataTypeEnum FieldTypeToADOType(TFieldType fieldType);

// The search criterion for a value of a field: "(" name operator quote value quote ")". A name
// holding a blank is written "[name]"; Null and Empty are written Null; dates take the quote "#";
// texts take "'" (or "#" when they hold an apostrophe), and with `like` a non-empty text gets a
// trailing "*" and the operator " like ". Other values are written as values of the field's
// type, so no text can reach the criterion unquoted (a value that is none of the field's type
// raises EDatabaseError).
QString SearchCriterion(const TField& field, const Variant& value, bool like);

class TCustomQzADODataSet : public TCustomADODataSet, public IDataSet {
public:
    TCustomQzADODataSet();
    ~TCustomQzADODataSet() override;
    QString ClassName() const override { return QStringLiteral("TCustomQzADODataSet"); }

    // The connection as the system's class; EInvalidCast when it is another kind of connection.
    TQzADOConnection* Connection() const;
    using TCustomADODataSet::SetConnection;

    // Section keys CommandType (by name, default "cmdTableDirect"; a name of no type leaves it)
    // and CommandText (default the current text); nothing without the file or the section.
    void LoadFromIniFile(TCustomIniFile* iniFile, const QString& section);

    // An empty, open in-memory dataset with the field definitions (taken from the persistent
    // fields when there are none); the dataset must be closed. Each definition becomes a
    // recordset field of its ADO type (FieldTypeToADOType, which refuses types without one) and
    // is shown as that type reads back; blob and memo fields of size 0 get size 2147483647.
    void CreateDataSet();
    // A new, empty recordset with the fields of this dataset's recordset (name, type, defined
    // size, attributes). Recordsets here are usable as soon as they exist, so `open` changes
    // nothing; it is kept for the callers that ask for an open one.
    std::shared_ptr<TADORecordset> CreateClonedRecordset(bool open);
    // Whether some record (within the current filter) holds `value` in the field: texts ignore
    // case. The search runs on a read-only clone made at the first call and kept until close.
    bool IsValueExists(const QString& fieldName, const Variant& value);

    // The operations descendants refine, in their fixed order; with the three below they serve
    // IDataSet.
    int GetChangeCount() override { return 0; }
    virtual bool IsSysField(const TField* field) const;
    // Locate without options; any error answers false.
    bool LocateRecord(const QString& keyFields, const Variant& keyValues) override;
    void CloneRecord() override;
    // Appends a copy of record `recNo` (0: the current one) and posts it; fields of types
    // ftUnknown and ftDataSet, system fields (IsSysField), read-only fields, fields named in
    // `exclude` (text items, exact case) and null values are not copied. Without `stayOnNew`
    // the cursor returns to the copied record's number.
    void CloneRecordEx(const std::vector<Variant>& exclude, int recNo, bool stayOnNew) override;

    // The parameters in the wire form of TQzParams: type, name, direction as parameter type,
    // the name as display name, precision and value (Null for Empty).
    Variant GetParams() override;
    bool InEditMode() override;
    // The type is taken when it is a command type's ordinal (0 to 5), then the text.
    void SetCommand(const QString& commandText, int commandType) override;

protected:
    void DoBeforeOpen() override;
    void DestroyLookupCursor() override;

private:
    std::unique_ptr<TCustomADODataSet> m_lookup;
};

class TQzADODataSet : public TCustomQzADODataSet {
public:
    QString ClassName() const override { return QStringLiteral("TQzADODataSet"); }
};

// The record copy of the system's datasets: appends a copy of record `recNo` (0: the current
// one) and posts it. Fields of types ftUnknown and ftDataSet, fields `copies` refuses, fields
// named in `exclude` (text items, exact case) and null values are not copied. Without
// `stayOnNew` the cursor returns to the copied record's number.
void CloneDataSetRecord(TDataSet& dataSet, const std::vector<Variant>& exclude, int recNo, bool stayOnNew,
                        const std::function<bool(const TField&)>& copies);

// A dataset named `name` (when not empty) with that command text and connection.
std::shared_ptr<TQzADODataSet> CreateQzADODataSet(const QString& commandText, TQzADOConnection* connection,
                                                  const QString& name = QString());
