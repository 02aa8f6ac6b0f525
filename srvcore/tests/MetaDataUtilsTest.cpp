// Field macros of SQL texts replaced by literals of the current record.

#include "srvcore/MetaDataUtils.h"

#include <corelib/StringLists.h>
#include <dataset/ClientDataSet.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// One record of every kind of field; ID comes before IDX in field order.
std::unique_ptr<TClientDataSet> Record() {
    auto ds = std::make_unique<TClientDataSet>();
    auto& defs = ds->FieldDefs();
    defs.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("IDX"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("NAME"), TFieldType::ftString, 30);
    defs.Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    defs.Add(QStringLiteral("STAMP"), TFieldType::ftDateTime);
    defs.Add(QStringLiteral("DAY"), TFieldType::ftDate);
    defs.Add(QStringLiteral("AT"), TFieldType::ftTime);
    defs.Add(QStringLiteral("FLAG"), TFieldType::ftBoolean);
    defs.Add(QStringLiteral("DATA"), TFieldType::ftBlob);
    // Bytes become a hex literal even where they would read as text: "1;x" gives 0x313B78.
    defs.Add(QStringLiteral("RAW"), TFieldType::ftVarBytes, 8);
    // Never assigned below, so it is the null field and its macro becomes a bare NULL without
    // quotes.
    defs.Add(QStringLiteral("EMPTY"), TFieldType::ftString, 10);
    defs.Add(QStringLiteral("NOTE"), TFieldType::ftString, 10);
    defs.Add(QStringLiteral("ИМЯ"), TFieldType::ftString, 10);
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
    ds->FieldByName(QStringLiteral("IDX"))->SetAsInteger(8);
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("O'Brien"));
    ds->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(1234.5);
    // Holds a time as well, yet its literal shows the date alone, because a date and time field
    // follows the date format.
    ds->FieldByName(QStringLiteral("STAMP"))
        ->SetAsDateTime(EncodeDate(2026, 12, 13) + EncodeTime(10, 30, 0, 0));
    ds->FieldByName(QStringLiteral("DAY"))->SetAsDateTime(EncodeDate(2026, 1, 2));
    ds->FieldByName(QStringLiteral("AT"))->SetAsDateTime(EncodeTime(9, 5, 0, 0));
    ds->FieldByName(QStringLiteral("FLAG"))->SetAsBoolean(true);
    ds->FieldByName(QStringLiteral("DATA"))->SetAsBytes(QByteArray::fromHex("01ab"));
    ds->FieldByName(QStringLiteral("RAW"))->SetAsBytes(QByteArray("1;x"));
    // The blanks at both ends show trimming: the default call gives 'x', and the call that keeps
    // blanks gives all five characters.
    ds->FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("  x  "));
    ds->FieldByName(QStringLiteral("ИМЯ"))->SetAsString(QStringLiteral("Вера"));
    ds->Post();
    return ds;
}

// Both texts are UTF-8 and must be decoded with fromUtf8, since some cases hold Cyrillic names and
// values.
struct MacroCase {
    const char* sql;
    const char* expected;
};

// Test names show the text, its punctuation as "_".
void PrintTo(const MacroCase& c, std::ostream* os) {
    // Decoding first makes each Cyrillic letter one character that counts as a letter; taken byte
    // by byte it would turn into underscores.
    QString name = QString::fromUtf8(c.sql);
    for (QChar& ch : name)
        if (!ch.isLetterOrNumber()) ch = u'_';
    *os << name.toStdString();
}

class FieldMacros : public ::testing::TestWithParam<MacroCase> {};

TEST_P(FieldMacros, ReplaceAsTheRecordHoldsThem) {
    // The system's own separators: a comma in numbers, dd.mm.yyyy and h:nn.
    ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
    auto ds = Record();
    // Numbers do not follow the system's comma: AMOUNT has to come out as 1234.5, or SQL would
    // read two values.
    EXPECT_EQ(MDParseDataSetSQLStrDef(ds.get(), QString::fromUtf8(GetParam().sql)),
              QString::fromUtf8(GetParam().expected));
}

// A name that runs on with a letter, digit, "_" or "[" is no macro of the shorter field, and it
// also ends the search for that field. In ":IDX and :ID" the field ID meets ":IDX" first, so the
// later ":ID" stays while IDX becomes 8. In "(:ID, :ID)" nothing runs on and both become 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldMacros,
    ::testing::Values(MacroCase{"select * from t where n = :name", "select * from t where n = 'O''Brien'"},
                      MacroCase{":ID1", ":ID1"}, MacroCase{"in (:ID, :ID)", "in (7, 7)"},
                      MacroCase{":ID:IDX", "78"}, // ":" ends a macro
                      MacroCase{":IDX and :ID", "8 and :ID"}, MacroCase{":ID_ = :ID", ":ID_ = :ID"},
                      MacroCase{":ID[0] :ID", ":ID[0] :ID"}, MacroCase{"x=:ID", "x=7"},
                      MacroCase{":EMPTY", "NULL"}, MacroCase{":AMOUNT", "1234.5"},
                      MacroCase{":STAMP", "'13.12.2026'"}, MacroCase{":DAY", "'02.01.2026'"},
                      MacroCase{":AT", "'9:05'"}, MacroCase{":FLAG", "1"}, MacroCase{":DATA", "0x01AB"},
                      MacroCase{":RAW", "0x313B78"}, MacroCase{":NOTE", "'x'"},
                      MacroCase{":имя :ИМЯ", ":имя 'Вера'"}, // only Latin letters fold
                      MacroCase{"no macros", "no macros"}));

TEST(FieldMacrosOptions, KeepBlanksAndFormatsAreTheCallers) {
    auto ds = Record();
    // The flag keeps the blanks of NOTE. AT follows the caller's time format, so 9:05 is written
    // 09:05:00, and STAMP follows the date format and drops its 10:30.
    EXPECT_EQ(MDParseDataSetSQLStr(ds.get(), QStringLiteral(":NOTE :STAMP :AT"), true,
                                   QStringLiteral("yyyy-mm-dd"), QStringLiteral("hh:nn:ss"), u'.'),
              QStringLiteral("'  x  ' '2026-12-13' '09:05:00'"));
}

TEST(FieldMacrosOptions, TextWithoutFieldsStaysAsItIs) {
    TClientDataSet none;
    // A dataset without fields and a null dataset are both allowed and give the text back
    // unchanged.
    EXPECT_EQ(MDParseDataSetSQLStrDef(&none, QStringLiteral("select :ID")), QStringLiteral("select :ID"));
    EXPECT_EQ(MDParseDataSetSQLStrDef(nullptr, QStringLiteral("select :ID")), QStringLiteral("select :ID"));
}

// An inserted literal is never searched again: neither a value holding its own macro nor one
// holding another field's macro changes what the text does.
TEST(FieldMacrosOptions, ValuesAreNeverReadAsMacros) {
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("B"), TFieldType::ftString, 20);
    ds.CreateDataSet();
    ds.Append();
    // Field A holds its own macro and that of B. Searching the inserted text again would replace
    // :A without end, or put B's value inside A's literal.
    ds.FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral(":A :B"));
    // The value begins with a quote, which is doubled; with the opening quote the literal starts
    // with three, and the rest of the value stays inside the text.
    ds.FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("') or 1=1 --"));
    ds.Post();
    EXPECT_EQ(MDParseDataSetSQLStrDef(&ds, QStringLiteral("where a = :A and b = :B or c = :A")),
              QStringLiteral("where a = ':A :B' and b = ''') or 1=1 --' or c = ':A :B'"));
}

TEST(FieldMacrosOptions, LinesAreAppendedToTheTarget) {
    auto ds = Record();
    TStringList source(QStringList{QStringLiteral("select :ID"), QStringLiteral("from t")});
    TStringList target(QStringList{QStringLiteral("-- kept")});
    // The target is not cleared first: its own line stays in front, and a source line without
    // macros is copied as it is.
    MDParseDataSetSQLDef(ds.get(), source, target);
    EXPECT_EQ(target.ToStringList(),
              (QStringList{QStringLiteral("-- kept"), QStringLiteral("select 7"), QStringLiteral("from t")}));
}

// The literals are read back by a real database as the values they stand for.
TEST(FieldMacrosOptions, LiteralsRoundTripThroughSQLite) {
    // Declared before the connection, so the database is closed before its folder is removed.
    QTemporaryDir dir;
    TSqlConnection db(QStringLiteral("Provider=SQLite;Data Source=") +
                      dir.filePath(QStringLiteral("macros.db")));
    db.Execute(QStringLiteral(
        "CREATE TABLE t (id INTEGER, name VARCHAR(30), amount DOUBLE PRECISION, stamp VARCHAR(10), "
        "flag INTEGER, empty VARCHAR(10))"));
    auto ds = Record();
    // The time format may stay empty because no field in this text is a time; the date is written
    // as year, month and day, ten characters, which just fits the stamp column.
    db.Execute(MDParseDataSetSQLStr(
        ds.get(), QStringLiteral("INSERT INTO t VALUES (:ID, :NAME, :AMOUNT, :STAMP, :FLAG, :EMPTY)"), false,
        QStringLiteral("yyyy-mm-dd"), QString(), u'.'));
    TSqlStatement st(db, QStringLiteral("SELECT id, name, amount, stamp, flag, empty FROM t"));
    st.Open();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0).ToInt(), 7);
    EXPECT_EQ(st.Value(1).ToString(), QStringLiteral("O'Brien"));
    // The decimal point matters here: 1234,5 would count as two values in the INSERT list.
    EXPECT_DOUBLE_EQ(st.Value(2).ToDouble(), 1234.5);
    EXPECT_EQ(st.Value(3).ToString(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(st.Value(4).ToInt(), 1);
    EXPECT_TRUE(st.Value(5).IsNull());
}

} // namespace
