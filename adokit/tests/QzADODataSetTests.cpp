// The system's ADO dataset without a database: defaults, type mapping, search criteria,
// in-memory datasets, value search, record copies and the parameters' wire form.

#include <adokit/QzADODataSet.h>
#include <corelib/IniFiles.h>
#include <corelib/QzParams.h>
#include <dataset/DBErrors.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Test texts are written as UTF-8, Cyrillic included, so literals are decoded explicitly before
// they meet the QString interfaces.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// An open in-memory dataset of people: ID, "Full Name", Born, Note.
std::unique_ptr<TQzADODataSet> People() {
    // The three rows are picked for the searches: O'Neil holds a quote, Ба#р'д holds both a quote
    // and a hash, and row 6 has no birth date, so a null can be found too.
    auto ds = std::make_unique<TQzADODataSet>();
    ds->FieldDefs().Add(Q("ID"), TFieldType::ftInteger, 0, true);
    ds->FieldDefs().Add(Q("Full Name"), TFieldType::ftString, 40);
    ds->FieldDefs().Add(Q("Born"), TFieldType::ftDate);
    ds->FieldDefs().Add(Q("Note"), TFieldType::ftMemo);
    // The definitions have to be complete by now, since this call builds the open recordset from
    // them; rows can be appended only afterwards.
    ds->CreateDataSet();
    ds->AppendRecord({5, Q("O'Neil"), Variant::FromDate(45000), Q("первая")});
    ds->AppendRecord({6, Q("Анна"), Variant::Null(), Variant::Null()});
    ds->AppendRecord({7, Q("Ба#р'д"), Variant::FromDate(45001), Variant::Null()});
    return ds;
}

// A dataset whose "ID" is a system field.
class WithSysField : public TQzADODataSet {
public:
    // Marks ID as a system field, so the record copying tests can see it left empty. The null test
    // comes first because the base method also accepts a null field.
    bool IsSysField(const TField* field) const override { return field && field->FieldName() == Q("ID"); }
};

} // namespace

TEST(QzADODataSet, PublishedDefaults) {
    TQzADODataSet ds;
    EXPECT_EQ(ds.LockType(), TADOLockType::ltBatchOptimistic);
    EXPECT_EQ(ds.MarshalOptions(), TMarshalOption::moMarshalModifiedOnly);
    EXPECT_FALSE(ds.EnableBCD());
    EXPECT_EQ(ds.CommandTimeout(), 30);
    EXPECT_EQ(ds.CommandType(), TCommandType::cmdText);
    EXPECT_TRUE(ds.ParamCheck());
    EXPECT_FALSE(ds.Prepared());
    EXPECT_FALSE(ds.StoreDefs());
    EXPECT_EQ(ds.Connection(), nullptr);
    EXPECT_EQ(ds.GetChangeCount(), 0);
    // A null field gets the answer false, a rule that overrides have to keep.
    EXPECT_FALSE(ds.IsSysField(nullptr));
}

TEST(QzADODataSet, ADOTypesMapToFieldTypesAndBack) {
    // The rows that carry a rule, not the whole table again: unsigned types widen, money is
    // BCD, every time stamp is a date-time, wide texts stay wide, and unknown types are unknown.
    const std::pair<int, TFieldType> toField[] = {
        {adTinyInt, TFieldType::ftSmallint},      {adUnsignedInt, TFieldType::ftInteger},
        {adUnsignedBigInt, TFieldType::ftLargeint}, {adUnsignedTinyInt, TFieldType::ftWord},
        {adSingle, TFieldType::ftFloat},          {adCurrency, TFieldType::ftBCD},
        {adFileTime, TFieldType::ftDateTime},     {adDBFileTime, TFieldType::ftDateTime},
        {adDBDate, TFieldType::ftDate},           {adDBTime, TFieldType::ftTime},
        {adChar, TFieldType::ftFixedChar},        {adBSTR, TFieldType::ftWideString},
        {adLongVarWChar, TFieldType::ftMemo},     {adVarBinary, TFieldType::ftVarBytes},
        {adChapter, TFieldType::ftDataSet},       {adPropVariant, TFieldType::ftVariant},
        {adIDispatch, TFieldType::ftIDispatch},   {adGUID, TFieldType::ftGuid},
        {adUserDefined, TFieldType::ftUnknown},   {adEmpty, TFieldType::ftUnknown},
        {12345, TFieldType::ftUnknown},
    };
    // The second argument is the BCD switch. None of these types depends on it, so both settings
    // must give the same result; adCurrency is ftBCD even with the switch off.
    for (const auto& [ado, field] : toField) {
        SCOPED_TRACE(ado);
        EXPECT_EQ(ADOTypeToFieldType(ado, false), field);
        EXPECT_EQ(ADOTypeToFieldType(ado, true), field);
    }
    // For these three the switch decides: off reads them as ftFloat, on as ftBCD.
    for (int decimal : {int(adDecimal), int(adNumeric), int(adVarNumeric)}) {
        EXPECT_EQ(ADOTypeToFieldType(decimal, false), TFieldType::ftFloat);
        EXPECT_EQ(ADOTypeToFieldType(decimal, true), TFieldType::ftBCD);
    }

    // This direction is no inverse of the first. ftWideString becomes adVarChar and ftAutoInc
    // becomes adInteger, so a field created from such a definition reads back as ftString or
    // ftInteger.
    const std::pair<TFieldType, TDataTypeEnum> toAdo[] = {
        {TFieldType::ftUnknown, adEmpty},         {TFieldType::ftWideString, adVarChar},
        {TFieldType::ftAutoInc, adInteger},       {TFieldType::ftWord, adUnsignedSmallInt},
        {TFieldType::ftCurrency, adCurrency},     {TFieldType::ftBCD, adCurrency},
        {TFieldType::ftDateTime, adDBTimeStamp},  {TFieldType::ftMemo, adLongVarChar},
        {TFieldType::ftGraphic, adLongVarBinary}, {TFieldType::ftFmtMemo, adLongVarBinary},
        {TFieldType::ftFixedChar, adChar},        {TFieldType::ftLargeint, adBigInt},
        {TFieldType::ftInterface, adIUnknown},    {TFieldType::ftGuid, adGUID},
    };
    for (const auto& [field, ado] : toAdo) {
        SCOPED_TRACE(FieldTypeName(field).toStdString());
        EXPECT_EQ(FieldTypeToADOType(field), ado);
    }
    // These types have no ADO counterpart and raise an error, unlike ftUnknown above, which maps
    // quietly to adEmpty.
    for (TFieldType none : {TFieldType::ftCursor, TFieldType::ftADT, TFieldType::ftDataSet,
                            TFieldType::ftTimeStamp, TFieldType::ftFMTBcd}) {
        // A plain try block is used because the message is compared as well as the exception type.
        // ADD_FAILURE is reached only when nothing was thrown, and it lets the loop go on to the
        // next type.
        try {
            FieldTypeToADOType(none);
            ADD_FAILURE() << "no error for " << FieldTypeName(none).toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), Q("Нет подходящего типа данных ADO для ") + FieldTypeName(none));
        }
    }
}

TEST(QzADODataSet, SearchCriteriaQuoteByTypeAndContent) {
    auto ds = People();
    // These are references to fields owned by the dataset, and the table below keeps them, so ds
    // must stay alive until the loop ends.
    const TField& id = *ds->FieldByName(Q("ID"));
    const TField& name = *ds->FieldByName(Q("Full Name"));
    const TField& born = *ds->FieldByName(Q("Born"));
    // A name with a space gets brackets, a plain one none. Text normally stands in single quotes
    // with inner quotes doubled, but text with a quote and no hash is put between hashes
    // unchanged: O'Neil gives #O'Neil#, while a'b#c has both and gives 'a''b#c'. The like flag
    // adds a star only to text that isn't empty; an empty text or a number field falls back to an
    // equals sign. Null and unset values both become Null.
    const struct {
        const TField& field;
        Variant value;
        bool like;
        QString criterion;
    } cases[] = {
        {name, Q("O'Neil"), false, Q("([Full Name]=#O'Neil#)")},
        {name, Q("Анна"), false, Q("([Full Name]='Анна')")},
        {name, Q("Ан"), true, Q("([Full Name] like 'Ан*')")},
        {name, Q(""), true, Q("([Full Name]='')")},
        {name, Variant::Null(), false, Q("([Full Name]=Null)")},
        {name, Q("a'b#c"), false, Q("([Full Name]='a''b#c')")},
        {id, 42, false, Q("(ID=42)")},
        {id, Q("42"), true, Q("(ID=42)")},
        {id, Variant(), false, Q("(ID=Null)")},
        {born, Variant::FromDate(45000), false, Q("(Born=#") + Variant::FromDate(45000).ToString() + Q("#)")},
    };
    // The date's expected text is built with the same ToString call, so that case doesn't depend
    // on how a date is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.criterion.toStdString());
        EXPECT_EQ(SearchCriterion(c.field, c.value, c.like), c.criterion);
    }
    // A text that is no number never reaches an unquoted place.
    EXPECT_THROW(SearchCriterion(id, Q("5) OR (1=1"), false), EDatabaseError);
}

TEST(QzADODataSet, CreateDataSetMakesAnOpenRecordsetOfTheDefinitions) {
    TQzADODataSet ds;
    // The four definitions cover a memo without a size, a required text, and two types that go
    // through a different ADO type on their way.
    ds.FieldDefs().Add(Q("Memo"), TFieldType::ftMemo, 0);
    ds.FieldDefs().Add(Q("Name"), TFieldType::ftWideString, 30, true);
    ds.FieldDefs().Add(Q("Counter"), TFieldType::ftAutoInc);
    ds.FieldDefs().Add(Q("Price"), TFieldType::ftBCD, 2);
    ds.CreateDataSet();
    ASSERT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    const auto& fields = ds.Recordset()->Fields();
    ASSERT_EQ(fields.size(), 4u);
    // A memo defined with size 0 gets the largest signed 32-bit number as its defined size.
    EXPECT_EQ(fields[0].DefinedSize, 2147483647);
    // The attributes follow the required flag of the definition: Memo, which is optional, has 96,
    // and Name, which is required, has 0.
    EXPECT_EQ(fields[0].Attributes, 96u);
    EXPECT_EQ(fields[1].Attributes, 0u);
    // Each field is shown as its ADO type reads back.
    EXPECT_EQ(ds.FieldByName(Q("Memo"))->DataType(), TFieldType::ftMemo);
    // The wide text went out as adVarChar and so returns as ftString, yet its size of 30 and its
    // required flag survive the trip.
    EXPECT_EQ(ds.FieldByName(Q("Name"))->DataType(), TFieldType::ftString);
    EXPECT_EQ(ds.FieldByName(Q("Name"))->Size(), 30);
    EXPECT_TRUE(ds.FieldByName(Q("Name"))->Required());
    EXPECT_EQ(ds.FieldByName(Q("Counter"))->DataType(), TFieldType::ftInteger);
    EXPECT_EQ(ds.FieldByName(Q("Price"))->DataType(), TFieldType::ftBCD);

    ds.AppendRecord({Q("текст"), Q("Имя"), 1, 2.5});
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError); // open

    // ftCursor has no ADO type, so the creation fails, and the failure must leave the dataset
    // closed rather than half open.
    TQzADODataSet cursor;
    cursor.FieldDefs().Add(Q("C"), TFieldType::ftCursor);
    EXPECT_THROW(cursor.CreateDataSet(), EDatabaseError);
    EXPECT_FALSE(cursor.Active());

    // Persistent fields give the definitions when there are none.
    TQzADODataSet persistent;
    persistent.CreateField(Q("Code"), TFieldType::ftString, 8);
    persistent.CreateDataSet();
    EXPECT_EQ(persistent.Recordset()->Fields()[0].DefinedSize, 8);
}

TEST(QzADODataSet, AClonedRecordsetHasTheFieldsAndNoRows) {
    auto people = People();
    const auto twin = people->CreateClonedRecordset(true);
    // This stops the test on a mismatch, because the loop below uses one index for both field
    // lists.
    ASSERT_EQ(twin->Fields().size(), people->Recordset()->Fields().size());
    for (std::size_t i = 0; i < twin->Fields().size(); ++i) {
        EXPECT_EQ(twin->Fields()[i].Name, people->Recordset()->Fields()[i].Name);
        EXPECT_EQ(twin->Fields()[i].DataType, people->Recordset()->Fields()[i].DataType);
        EXPECT_EQ(twin->Fields()[i].DefinedSize, people->Recordset()->Fields()[i].DefinedSize);
        EXPECT_EQ(twin->Fields()[i].Attributes, people->Recordset()->Fields()[i].Attributes);
    }
    EXPECT_EQ(twin->RecordCount(), 0);
    TQzADODataSet other;
    // A recordset made elsewhere can be handed to another dataset, which is then active without a
    // separate call to open it.
    other.SetRecordset(twin);
    EXPECT_TRUE(other.Active());
    other.AppendRecord({1, Q("x"), Variant::Null(), Variant::Null()});
    // The row went into the twin alone: the source still has its three rows, so the two share
    // structure but no data.
    EXPECT_EQ(people->RecordCount(), 3);
}

TEST(QzADODataSet, IsValueExistsSearchesTheFilteredRowsOfAReadOnlyClone) {
    auto ds = People();
    // Text is compared whole and without regard to case: "o'neil" is found, "O'Nei" is not, and
    // the star in "O*" is no wildcard here.
    EXPECT_TRUE(ds->IsValueExists(Q("Full Name"), Q("O'Neil")));
    EXPECT_TRUE(ds->IsValueExists(Q("Full Name"), Q("o'neil")));
    EXPECT_TRUE(ds->IsValueExists(Q("Full Name"), Q("Ба#р'д")));
    EXPECT_FALSE(ds->IsValueExists(Q("Full Name"), Q("O'Nei")));
    EXPECT_FALSE(ds->IsValueExists(Q("Full Name"), Q("O*")));
    EXPECT_TRUE(ds->IsValueExists(Q("ID"), 6));
    EXPECT_FALSE(ds->IsValueExists(Q("ID"), 8));
    // SearchCriterion raises an error for this same text, but a search answers false, as no ID can
    // equal it. An unknown field name, further down, does raise.
    EXPECT_FALSE(ds->IsValueExists(Q("ID"), Q("5) OR (1=1")));
    EXPECT_TRUE(ds->IsValueExists(Q("Born"), Variant::FromDate(45001)));
    // Row 6 has no birth date, so a search for null succeeds.
    EXPECT_TRUE(ds->IsValueExists(Q("Born"), Variant::Null()));
    EXPECT_THROW(ds->IsValueExists(Q("Missing"), 1), EDatabaseError);
    // The search moved only the clone's cursor; the clone refuses changes and sees new rows.
    ds->First();
    ds->AppendRecord({9, Q("Новый"), Variant::Null(), Variant::Null()});
    EXPECT_TRUE(ds->IsValueExists(Q("ID"), 9));

    // The filter in force when the clone is made is the one it keeps until the dataset closes.
    auto filtered = People();
    filtered->SetFilter(Q("ID > 5"));
    filtered->SetFiltered(true);
    // The first search makes the clone while the filter hides row 5. Switching the filter off
    // doesn't renew the clone, so the second search still misses the row.
    EXPECT_FALSE(filtered->IsValueExists(Q("ID"), 5));
    filtered->SetFiltered(false);
    EXPECT_FALSE(filtered->IsValueExists(Q("ID"), 5));
    // Closing drops the clone, and the next search makes one without the filter. The in-memory
    // rows survive closing and reopening, so row 5 is there to be found.
    filtered->Close();
    filtered->Open();
    EXPECT_TRUE(filtered->IsValueExists(Q("ID"), 5));

    // Nothing to search in an empty recordset.
    TQzADODataSet empty;
    empty.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    empty.CreateDataSet();
    // Null was found in Born above because a row held it; with no rows, even null is absent.
    EXPECT_FALSE(empty.IsValueExists(Q("ID"), Variant::Null()));
}

TEST(QzADODataSet, CloneRecordCopiesAllButSystemReadOnlyAndExcludedFields) {
    WithSysField ds;
    ds.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    ds.FieldDefs().Add(Q("Name"), TFieldType::ftString, 20);
    ds.FieldDefs().Add(Q("Code"), TFieldType::ftString, 10);
    ds.FieldDefs().Add(Q("Locked"), TFieldType::ftInteger);
    ds.CreateDataSet();
    ds.AppendRecord({1, Q("Первый"), Q("K1"), 10});
    ds.AppendRecord({2, Q("Второй"), Q("K2"), 20});
    // The field is locked only after both rows are in, so they hold values in Locked that a copy
    // could wrongly take over.
    ds.FieldByName(Q("Locked"))->SetReadOnly(true);

    // The second argument names the record to copy, here the first, and false leaves the cursor on
    // that record instead of the copy. In the exclusion list the number 7 is passed over, and
    // "name" doesn't exclude Name because the match respects case.
    ds.CloneRecordEx({Variant(Q("Code")), Variant(7), Variant(Q("name"))}, 1, false);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 1);
    // The copy is the last record. Its ID is empty as a system field, Code as an excluded one and
    // Locked as a read-only one; only Name came across.
    ds.Last();
    EXPECT_TRUE(ds.FieldByName(Q("ID"))->IsNull());
    EXPECT_EQ(ds.FieldByName(Q("Name"))->AsString(), Q("Первый"));
    EXPECT_TRUE(ds.FieldByName(Q("Code"))->IsNull());
    EXPECT_TRUE(ds.FieldByName(Q("Locked"))->IsNull());

    ds.SetRecNo(2);
    // Without arguments the current record is copied, nothing is excluded by name, and the cursor
    // moves to the copy. Three records existed, so the copy is number 4, and it is already posted
    // when the call returns.
    ds.CloneRecord();
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.FieldByName(Q("Code"))->AsString(), Q("K2"));
    EXPECT_FALSE(ds.InEditMode());
    ds.Edit();
    EXPECT_TRUE(ds.InEditMode());
    ds.Cancel();

    EXPECT_TRUE(ds.LocateRecord(Q("Code"), Q("K2")));
    // An unknown field simply gives false here, whereas IsValueExists raises an error for one.
    EXPECT_FALSE(ds.LocateRecord(Q("NoSuchField"), 1));
}

TEST(QzADODataSet, ParametersTravelInTheWireFormOfTheParameterList) {
    TQzADODataSet ds;
    // ParamCheck is on by default, so setting the text also creates the parameters Kind and Price
    // in order of appearance. It must come before ParamByName is used.
    ds.SetCommandText(Q("SELECT * FROM goods WHERE kind = :Kind AND price < :Price"));
    ds.Parameters().ParamByName(Q("Kind"))->SetAsString(Q("книги"));
    ds.Parameters().ParamByName(Q("Price"))->SetDataType(TFieldType::ftFloat);
    ds.Parameters().ParamByName(Q("Price"))->SetPrecision(12);
    ds.Parameters().ParamByName(Q("Price"))->SetParamType(TParamType::ptInputOutput);
    TQzParams back;
    // The list is packed into one Variant and unpacked into a separate list, so the checks below
    // see only what the wire form carries.
    UnpackParams(ds.GetParams(), back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0]->Name(), Q("Kind"));
    EXPECT_EQ(back[0]->DisplayName(), Q("Kind"));
    // The type was never set directly; assigning the value as a string chose it. The direction is
    // input unless set otherwise.
    EXPECT_EQ(back[0]->DataType(), TFieldType::ftString);
    EXPECT_EQ(back[0]->ParamType(), TParamType::ptInput);
    EXPECT_EQ(back[0]->Value().ToString(), Q("книги"));
    EXPECT_EQ(back[1]->DataType(), TFieldType::ftFloat);
    EXPECT_EQ(back[1]->ParamType(), TParamType::ptInputOutput);
    // Price was given a type and a direction but no value, and it arrives as null.
    EXPECT_TRUE(back[1]->Value().IsNull());
    TQzADODataSet none;
    // A dataset without parameters sends null, not an empty packed list.
    EXPECT_TRUE(none.GetParams().IsNull());
}

TEST(QzADODataSet, SetCommandAndIniSectionsChooseTheCommand) {
    TQzADODataSet ds;
    // The number is taken as a command type only if it is a known one. 7 leaves the default
    // cmdText, 5 selects cmdTableDirect, and -1 then leaves cmdTableDirect in place; the text is
    // replaced in each case.
    ds.SetCommand(Q("goods"), 7);
    EXPECT_EQ(ds.CommandType(), TCommandType::cmdText);
    EXPECT_EQ(ds.CommandText(), Q("goods"));
    ds.SetCommand(Q("stock"), 5);
    EXPECT_EQ(ds.CommandType(), TCommandType::cmdTableDirect);
    ds.SetCommand(Q("SELECT 1"), -1);
    EXPECT_EQ(ds.CommandType(), TCommandType::cmdTableDirect);
    EXPECT_EQ(ds.CommandText(), Q("SELECT 1"));

    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(Q("providers.ini")));
    ini.WriteString(Q("Goods"), Q("Hint"), Q("товары"));
    ini.WriteString(Q("Query"), Q("CommandType"), Q("cmdtext"));
    ini.WriteString(Q("Query"), Q("CommandText"), Q("SELECT * FROM goods"));
    ini.WriteString(Q("Odd"), Q("CommandType"), Q("cmdNothing"));
    TQzADODataSet fromIni;
    // Starting from cmdText makes the change by the next call visible.
    fromIni.SetCommand(Q("Goods"), int(TCommandType::cmdText));
    // This section has neither a command type nor a text, so the section name itself is opened as
    // a table.
    fromIni.LoadFromIniFile(&ini, Q("Goods"));
    EXPECT_EQ(fromIni.CommandType(), TCommandType::cmdTableDirect);
    EXPECT_EQ(fromIni.CommandText(), Q("Goods"));
    // The type is written "cmdtext" in the file, so type names are matched without regard to case.
    fromIni.LoadFromIniFile(&ini, Q("Query"));
    EXPECT_EQ(fromIni.CommandType(), TCommandType::cmdText);
    EXPECT_EQ(fromIni.CommandText(), Q("SELECT * FROM goods"));
    // An unknown type name leaves cmdText, and the section name doesn't replace the text this
    // time. A missing section and a null file change nothing either, as the last check shows.
    fromIni.LoadFromIniFile(&ini, Q("Odd"));
    EXPECT_EQ(fromIni.CommandType(), TCommandType::cmdText);
    fromIni.LoadFromIniFile(&ini, Q("Missing"));
    fromIni.LoadFromIniFile(nullptr, Q("Query"));
    EXPECT_EQ(fromIni.CommandText(), Q("SELECT * FROM goods"));
}

TEST(QzADODataSet, TheConnectionIsReadAsTheSystemsClass) {
    // Both connections are declared before the dataset, which keeps a plain pointer to them, so
    // they are destroyed after it.
    TSqlConnection plain;
    TQzADOConnection own;
    const auto ds = CreateQzADODataSet(Q("SELECT 1"), &own, Q("dsGoods"));
    EXPECT_EQ(ds->Name(), Q("dsGoods"));
    EXPECT_EQ(ds->CommandText(), Q("SELECT 1"));
    EXPECT_EQ(ds->Connection(), &own);
    // Any SQL connection can be set; its class is checked on reading, so a wrong one shows up at
    // Connection() and not here.
    ds->SetConnection(&plain);
    EXPECT_THROW(ds->Connection(), EInvalidCast);
}
