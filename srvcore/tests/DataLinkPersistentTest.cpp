// Dataset links: roles, navigation and saving, and GUIDs in GUID and text fields.

#include "srvcore/DataLinkPersistent.h"

#include <corelib/GuidForms.h>
#include <corelib/SysErrors.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// Drives TDataLinkPersistent and the conversions between GUIDs and field values against in-memory
// client datasets. Table makes a dataset of two columns, AddRow fills it, and Link binds role 0 to
// the Code column and role 1 to Title; the tests then look at the dataset itself to see what the
// link did. Dataset and link are owned apart and either may go first. The file tests save to a
// temporary folder and count the records with a second dataset, so what reached the disk is told
// from what is only in memory.
const TGUID Guid = TGUID::Parse("{7C3E91D2-5B08-4F6A-9E24-C1D5A8B36F70}");
const TGUID Other = TGUID::Parse("{B0EC3315-C35F-4C77-AAE5-37620AA5AA28}");

// The fields must be defined before CreateDataSet, which builds them and leaves the dataset open,
// so callers append straight away. Tests address the columns by index: 0 is Code, 1 is Title.
std::unique_ptr<TClientDataSet> Table(TFieldType idType, int idSize) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("Code"), idType, idSize);
    ds->FieldDefs().Add(QStringLiteral("Title"), TFieldType::ftString, 20);
    ds->CreateDataSet();
    return ds;
}

// An empty code is not written at all, so that field stays without a value. After Post the new row
// is the current record, which the searches by GUID depend on.
void AddRow(TDataSet& ds, const QString& code, const QString& title) {
    ds.Append();
    if (!code.isEmpty()) ds.Fields(0)->SetAsString(code);
    ds.Fields(1)->SetAsString(title);
    ds.Post();
}

// The caller keeps ownership of the dataset. Destroying the link closes a dataset that is still
// open, so a test that needs it afterwards must keep the link alive.
std::unique_ptr<TDataLinkPersistent> Link(TDataSet* ds) {
    auto link = std::make_unique<TDataLinkPersistent>(2);
    link->SetFieldNames(0, QStringLiteral("Code"));
    link->SetFieldNames(1, QStringLiteral("Title"));
    link->SetDataSet(ds);
    return link;
}

// The expected length is the largest of 22, 24, 26, 32 and 38 that is not above the field size: a
// field of 30 gets the text of 26.
struct WidthCase {
    int size;
    int length; // of the text written
};

// gtest finds this by argument lookup, so it has to stay in the namespace of WidthCase; a failing
// case then shows as "size30" instead of raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << "size" << c.size;
}

class GuidInTextField : public ::testing::TestWithParam<WidthCase> {};

// The text is the longest form the field holds, and reads back as the same GUID.
TEST_P(GuidInTextField, WidthChoosesTheForm) {
    auto ds = Table(TFieldType::ftString, GetParam().size);
    ds->Append();
    GUIDToFieldValue(Guid, ds->Fields(0));
    // The row is never posted: both checks read the value from the record still being appended.
    EXPECT_EQ(ds->Fields(0)->AsString(), GUIDToStringEx(Guid, GetParam().length));
    EXPECT_EQ(FieldValueToGUID(ds->Fields(0)), Guid);
}

// The sizes sit on each form's exact length and between or beyond them: 23 falls back to 22, 25 to
// 24, 37 to 32 because the braced form lacks one character, and 64 stays at 38.
INSTANTIATE_TEST_SUITE_P(Widths, GuidInTextField,
                         ::testing::Values(WidthCase{22, 22}, WidthCase{23, 22}, WidthCase{24, 24},
                                           WidthCase{25, 24}, WidthCase{26, 26}, WidthCase{30, 26},
                                           WidthCase{32, 32}, WidthCase{37, 32}, WidthCase{38, 38},
                                           WidthCase{64, 38}));

TEST(GuidFields, GuidFieldsAndTheRest) {
    auto guids = Table(TFieldType::ftGuid, 38);
    guids->Append();
    GUIDToFieldValue(Guid, guids->Fields(0));
    EXPECT_EQ(FieldValueToGUID(guids->Fields(0)), Guid);

    // 21 is one less than the shortest form, so no text fits and the write throws instead of
    // storing a cut GUID.
    auto narrow = Table(TFieldType::ftString, 21);
    narrow->Append();
    EXPECT_THROW(GUIDToFieldValue(Guid, narrow->Fields(0)), EDatabaseError);

    auto ints = Table(TFieldType::ftInteger, 0);
    ints->Append();
    // The 5 is there so that a field left alone can be told from one that was cleared or
    // overwritten.
    ints->Fields(0)->SetAsInteger(5);
    GUIDToFieldValue(Guid, ints->Fields(0));
    EXPECT_EQ(ints->Fields(0)->AsInteger(), 5);
    // Reading is as lenient as writing here: a field of another type, or no field at all, gives
    // the null GUID and no error.
    EXPECT_EQ(FieldValueToGUID(ints->Fields(0)), NULL_GUID);
    EXPECT_EQ(FieldValueToGUID(nullptr), NULL_GUID);
}

TEST(GuidFields, TextsOfOtherLengthsGiveTheNullGuid) {
    auto ds = Table(TFieldType::ftString, 40);
    ds->Append();
    ds->Fields(0)->SetAsString(GUIDToString(Guid).mid(1, 36)); // 36 characters: no form
    EXPECT_EQ(FieldValueToGUID(ds->Fields(0)), NULL_GUID);
    // One brace, 36 letters and one brace make 38 characters, a length that is a form, so the text
    // gets parsed; Z is no hex digit and the error comes through.
    ds->Fields(0)->SetAsString(QStringLiteral("{") + QString(36, u'Z') + QStringLiteral("}"));
    // If the field had cut the text, its length would match no form and the next check would meet
    // the null GUID instead of the error.
    ASSERT_EQ(ds->Fields(0)->AsString().size(), 38);
    EXPECT_THROW(FieldValueToGUID(ds->Fields(0)), ESystemError);
}

TEST(GuidFields, ClosedDatasetIsLeftAlone) {
    TClientDataSet ds;
    // The pointer is used after Close, so this has to be a field that outlives the open dataset.
    TField* code = ds.CreateField(QStringLiteral("Code"), TFieldType::ftString, 38);
    ds.CreateDataSet();
    ds.Close();
    EXPECT_NO_THROW(GUIDToFieldValue(Guid, code));
}

TEST(DataLinkLocate, GuidFormFollowsTheCurrentRecord) {
    auto ds = Table(TFieldType::ftString, 38);
    // The column is wide enough for the braced form but holds another one. Locate must therefore
    // take the form from the current record's text and not from the field size.
    AddRow(*ds, GUIDToSixString(Other), QStringLiteral("other"));
    AddRow(*ds, GUIDToSixString(Guid), QStringLiteral("mine"));
    auto link = Link(ds.get());
    // Starts on "other", so reaching "mine" takes a real move of the cursor.
    ds->First();
    EXPECT_TRUE(link->Locate(Guid));
    EXPECT_EQ(ds->Fields(1)->AsString(), QStringLiteral("mine"));
    // A text given alone is looked up in role 1, the title, while a GUID given alone goes to role
    // 0.
    EXPECT_TRUE(link->Locate(QStringLiteral("other")));
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_FALSE(link->Locate(QStringLiteral("OTHER"))); // exact and case-sensitive

    // An empty value on the current record ends the search, though another record holds it.
    AddRow(*ds, QString(), QStringLiteral("blank"));
    // The blank row was posted last and is current, so there is no text whose form the search
    // could follow.
    EXPECT_FALSE(link->Locate(Guid));
}

TEST(DataLinkLocate, GuidFieldsAreSearchedBraced) {
    auto ds = Table(TFieldType::ftGuid, 38);
    AddRow(*ds, GUIDToString(Other), QStringLiteral("other"));
    AddRow(*ds, GUIDToString(Guid), QStringLiteral("mine"));
    auto link = Link(ds.get());
    // Field names match whatever their case, unlike the values; a name the dataset lacks throws
    // and is not reported as "not found".
    EXPECT_TRUE(link->Locate(QStringLiteral("CODE"), Guid));
    EXPECT_EQ(ds->Fields(1)->AsString(), QStringLiteral("mine"));
    EXPECT_THROW(link->Locate(QStringLiteral("Missing"), Guid), EDatabaseError);
}

TEST(DataLinkLocate, WithoutRolesOrOpenDatasetNothingIsFound) {
    auto ds = Table(TFieldType::ftString, 38);
    AddRow(*ds, GUIDToString(Guid), QStringLiteral("mine"));
    TDataLinkPersistent empty(0);
    empty.SetDataSet(ds.get());
    EXPECT_FALSE(empty.Locate(Guid));
    // With a single role there is no role 1 to search for a text, so the answer is false although
    // a record has that title.
    TDataLinkPersistent one(1);
    one.SetFieldNames(0, QStringLiteral("Code"));
    one.SetDataSet(ds.get());
    EXPECT_FALSE(one.Locate(QStringLiteral("mine")));
    auto link = Link(ds.get());
    // Once the dataset is closed both ways of searching answer false, even the one naming an
    // existing field.
    ds->Close();
    EXPECT_FALSE(link->Locate(Guid));
    EXPECT_FALSE(link->Locate(QStringLiteral("Title"), QStringLiteral("mine")));
}

TEST(DataLink, RolesMapToFields) {
    auto ds = Table(TFieldType::ftString, 38);
    auto link = Link(ds.get());
    EXPECT_EQ(link->GetCount(), 2);
    EXPECT_EQ(link->GetFields(1), ds->Fields(1));
    EXPECT_EQ(link->GetItems(QStringLiteral("TITLE")), ds->Fields(1));
    EXPECT_EQ(link->GetItems(QStringLiteral("Nothing")), nullptr);
    // A role may name a field the dataset does not have: the name is kept and the field reads as
    // null.
    link->SetFieldNames(1, QStringLiteral("Missing"));
    EXPECT_EQ(link->GetFields(1), nullptr);

    // Made with five roles and left with two, so Assign replaces the roles instead of adding to
    // them; both links then share one dataset.
    TDataLinkPersistent copy(5);
    copy.Assign(*link);
    EXPECT_EQ(copy.DataSet(), ds.get());
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetFieldNames(1), QStringLiteral("Missing"));
}

TEST(DataLink, DestroyedDatasetIsForgottenAndOpenOneClosedAtTheEnd) {
    auto ds = Table(TFieldType::ftString, 38);
    {
        auto link = Link(ds.get());
        EXPECT_TRUE(link->GetActive());
    }
    EXPECT_FALSE(ds->Active());

    auto link = Link(ds.get());
    // The link must drop its pointer here, or every call below would use freed memory. Questions
    // get neutral answers, while an edit throws.
    ds.reset();
    EXPECT_EQ(link->DataSet(), nullptr);
    EXPECT_EQ(link->GetFields(0), nullptr);
    EXPECT_FALSE(link->GetActive());
    EXPECT_TRUE(link->Eof());
    EXPECT_THROW(link->Append(), EDatabaseError);
}

TEST(DataLink, FilterAndData) {
    auto ds = Table(TFieldType::ftString, 38);
    AddRow(*ds, QStringLiteral("1"), QStringLiteral("a"));
    AddRow(*ds, QStringLiteral("2"), QStringLiteral("b"));
    auto link = Link(ds.get());
    // The second argument switches the filter on; without it the text would be set but both rows
    // stay visible.
    link->SetFilter(QStringLiteral("Title = 'b'"), true);
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Fields(0)->AsString(), QStringLiteral("2"));

    TClientDataSet copy;
    copy.SetData(link->GetData());
    copy.Open();
    // GetData carries the whole table: two records, though the filter leaves one visible.
    EXPECT_EQ(copy.RecordCount(), 2);
}

class DataLinkFile : public ::testing::Test {
protected:
    // The file name is set before saving because later saves through the link go to the dataset's
    // own FileName.
    void SetUp() override {
        ds = Table(TFieldType::ftString, 38);
        AddRow(*ds, QStringLiteral("1"), QStringLiteral("a"));
        AddRow(*ds, QStringLiteral("2"), QStringLiteral("b"));
        ds->SetFileName(dir.filePath(QStringLiteral("table.cds")));
        ds->SaveToFile(ds->FileName());
    }
    // A fresh dataset reads the file, so unsaved changes in ds never enter the count.
    int RecordsInFile() {
        TClientDataSet reader;
        reader.LoadFromFile(ds->FileName());
        reader.Open();
        return reader.RecordCount();
    }

    QTemporaryDir dir;
    std::unique_ptr<TClientDataSet> ds;
};

TEST_F(DataLinkFile, DeleteWithSaveRewritesTheFileAtOnce) {
    auto link = Link(ds.get());
    link->First();
    link->Delete(true);
    EXPECT_EQ(RecordsInFile(), 1);
    // This empties the table in memory only: the file keeps the one record left by the deletion
    // before.
    link->Delete(false);
    EXPECT_EQ(RecordsInFile(), 1);
    // The packed form, not XML.
    QFile file(ds->FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.read(5).startsWith("<?xml"));
}

TEST_F(DataLinkFile, PostWithSaveWritesAndReportsAFailedSave) {
    auto link = Link(ds.get());
    link->Append();
    ds->Fields(1)->SetAsString(QStringLiteral("c"));
    link->Post(true);
    EXPECT_EQ(RecordsInFile(), 3);

    // A save that fails is reported; the record stays posted in memory.
    ds->SetFileName(dir.filePath(QStringLiteral("missing/table.cds")));
    // The folder in the new name was never created, so the save that follows this record's Post
    // has to fail.
    link->Append();
    ds->Fields(1)->SetAsString(QStringLiteral("d"));
    EXPECT_ANY_THROW(link->Post(true));
    // Back in browse state with 3 + 1 = 4 records: posting is finished before the save is tried,
    // so a caller who sees the error must not post the record again.
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 4);
}

// A client dataset on a provider sends its changes there, all of them, with no error limit.
class RecordingServer : public IAppServer {
public:
    int calls = 0;
    // Starts at 0 so that the -1 expected later can only come from a call.
    int maxErrors = 0;
    // Zero errors and a null result tell the dataset that the provider took every change.
    Variant AS_ApplyUpdates(const QString&, const Variant&, int max, int& errorCount, Variant&) override {
        ++calls;
        maxErrors = max;
        errorCount = 0;
        return Variant::Null();
    }
    Variant AS_GetRecords(const QString&, int, int& recsOut, int, const QString&, Variant&,
                          Variant&) override {
        recsOut = 0;
        return Variant();
    }
    Variant AS_DataRequest(const QString&, const Variant&) override { return Variant(); }
    Variant AS_GetProviderNames() override { return Variant(); }
    Variant AS_GetParams(const QString&, Variant&) override { return Variant(); }
    Variant AS_RowRequest(const QString&, const Variant&, int, Variant&) override { return Variant(); }
    void AS_Execute(const QString&, const QString&, Variant&, Variant&) override {}
};

TEST_F(DataLinkFile, ProviderTakesTheChangesInsteadOfTheFile) {
    auto server = std::make_shared<RecordingServer>();
    // The provider is set after SetUp has written the file, so the file already holds both records
    // when the deletion goes to the server.
    ds->SetProviderName(QStringLiteral("pvdTable"));
    ds->SetAppServer(server);
    auto link = Link(ds.get());
    link->First();
    link->Delete(true);
    EXPECT_EQ(server->calls, 1);
    EXPECT_EQ(server->maxErrors, -1);
    // Still two records: with a provider in place Delete(true) leaves the file alone.
    EXPECT_EQ(RecordsInFile(), 2);
}

} // namespace
