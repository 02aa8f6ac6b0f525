// Appending saved dataset files: client-dataset files and saved recordsets written by the
// platform's own writers, merged by key with and without replacing, files wider and narrower than
// the dataset, and files that do not fit or are corrupt, which must leave the dataset untouched.

#include "dataclient/AppendFromFile.h"
#include "dataclient/DBClientErrors.h"
#include "dataclient/VirtDataSet.h"

#include <adokit/QzADODataSet.h>
#include <dataset/ClientDataSet.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A client dataset whose key field is "ID", as the system's client datasets report it.
class TKeyedClientDataSet : public TClientDataSet, public IQzIDFieldDataSet {
public:
    // The append finds the key through this interface; a plain TClientDataSet lacks it, and the
    // test without a key field relies on that.
    QString IDFieldName() const override { return Q("ID"); }
};

struct Field {
    const char* name;
    TFieldType type;
    int size = 0;
};

// Only strings pass their size on; the other types get -1, so a size given for them in a Field has
// no effect.
void Define(TDataSet& ds, const std::vector<Field>& fields) {
    for (const Field& f : fields)
        ds.FieldDefs().Add(Q(f.name), f.type, f.type == TFieldType::ftString ? f.size : -1);
}

const std::vector<Field> Standard{{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 20},
                                  {"AMOUNT", TFieldType::ftFloat}};

struct AppendFile : ::testing::Test {
    QTemporaryDir dir;
    TKeyedClientDataSet target;

    void SetUp() override {
        Define(target, Standard);
        target.CreateDataSet();
        target.AppendRecord({1, Q("Иванов"), 10.0});
        target.AppendRecord({2, Q("Петров"), 20.0});
        // Folds the two starting records into the base data, so ChangeCount() starts at 0 and
        // later counts show only what the append did.
        target.MergeChangeLog();
    }

    // A saved client-dataset file with these fields and rows.
    QString Saved(const char* name, const std::vector<Field>& fields, const std::vector<std::vector<Variant>>& rows) {
        TClientDataSet ds;
        Define(ds, fields);
        ds.CreateDataSet();
        for (const auto& row : rows)
            ds.AppendRecord(row);
        // The directory belongs to one test, so names may repeat between tests; within a test,
        // saving under the same name replaces the earlier file.
        const QString path = dir.filePath(Q(name));
        ds.SaveToFile(path);
        return path;
    }

    // Moves the cursor to the record it finds, and several tests then read AMOUNT from that
    // record. The placeholder for an absent record makes a comparison with a real name fail.
    QString Name(int id) {
        return target.Locate(Q("ID"), id) ? target.FieldByName(Q("NAME"))->AsString() : Q("<нет>");
    }
};

TEST_F(AppendFile, WithoutReplaceKnownKeysAreSkippedAndNewRecordsTakeNoKey) {
    const QString file = Saved("a.cds", Standard, {{2, Q("Сидоров"), 5.0}, {7, Q("Козлов"), 7.0}});
    // Key 2 is known and skipped, key 7 is new, so one record is counted and 2 + 1 = 3 remain. The
    // new one has a null ID and has to be located by its name.
    EXPECT_EQ(AppendFromFile(&target, file, false), 1);
    EXPECT_EQ(target.RecordCount(), 3);
    EXPECT_EQ(Name(2), Q("Петров"));
    ASSERT_TRUE(target.Locate(Q("NAME"), Q("Козлов")));
    EXPECT_TRUE(target.FieldByName(Q("ID"))->IsNull());
    EXPECT_DOUBLE_EQ(target.FieldByName(Q("AMOUNT"))->AsFloat(), 7.0);
}

TEST_F(AppendFile, WithReplaceKnownKeysAreOverwrittenAndNewOnesKeepTheirKey) {
    const QString file = Saved("a.cds", Standard, {{2, Q("Сидоров"), Variant::Null()}, {7, Q("Козлов"), 7.0}});
    // The count covers both overwritten and added records: key 2 is replaced and key 7 added,
    // which gives 2 handled but only 3 records in all.
    EXPECT_EQ(AppendFromFile(&target, file, true), 2);
    EXPECT_EQ(target.RecordCount(), 3);
    // Leaves the cursor on record 2 for the AMOUNT check that follows.
    EXPECT_EQ(Name(2), Q("Сидоров"));
    EXPECT_TRUE(target.FieldByName(Q("AMOUNT"))->IsNull()); // a source null clears a keyed target
    EXPECT_EQ(Name(7), Q("Козлов"));
    // One modified record and one inserted record.
    EXPECT_EQ(target.ChangeCount(), 2);
}

TEST_F(AppendFile, WithoutAKeyFieldEveryRecordIsAppended) {
    TClientDataSet plain;
    Define(plain, Standard);
    plain.CreateDataSet();
    plain.AppendRecord({1, Q("Иванов"), 10.0});
    const QString file = Saved("a.cds", Standard, {{1, Q("Иванов"), 10.0}, {2, Q("Петров"), Variant::Null()}});
    // Replacing is asked for, yet with no key to match by, even the identical first row is added
    // again: 1 + 2 = 3.
    EXPECT_EQ(AppendFromFile(&plain, file, true), 2);
    EXPECT_EQ(plain.RecordCount(), 3);
}

TEST_F(AppendFile, WiderAndNarrowerFilesMergeTheFieldsTheyShare) {
    // EXTRA has no counterpart in the dataset and NAME is declared longer, 40 against 20; neither
    // keeps the record out.
    const QString wider = Saved("wide.cds",
                                {{"ID", TFieldType::ftInteger},
                                 {"NAME", TFieldType::ftString, 40},
                                 {"AMOUNT", TFieldType::ftFloat},
                                 {"EXTRA", TFieldType::ftString, 10}},
                                {{8, Q("Широкий"), 1.5, Q("лишнее")}});
    EXPECT_EQ(AppendFromFile(&target, wider, true), 1);
    EXPECT_EQ(Name(8), Q("Широкий"));

    const QString narrower = Saved("narrow.cds", {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 20}},
                                   {{1, Q("Узкий")}, {9, Q("Новый")}});
    // Key 1 is overwritten and key 9 added. A column the file lacks leaves the old amount in
    // place, unlike a null in a column it has, which clears it.
    EXPECT_EQ(AppendFromFile(&target, narrower, true), 2);
    EXPECT_EQ(Name(1), Q("Узкий"));
    EXPECT_DOUBLE_EQ(target.FieldByName(Q("AMOUNT"))->AsFloat(), 10.0); // left alone
    EXPECT_EQ(Name(9), Q("Новый"));
    EXPECT_TRUE(target.FieldByName(Q("AMOUNT"))->IsNull());
}

// Files that must change nothing: the dataset keeps its records and has no pending change.
TEST_F(AppendFile, FilesThatDoNotFitChangeNothing) {
    struct Case {
        const char* what;
        std::vector<Field> fields;
        std::vector<std::vector<Variant>> rows;
        const char* message;
    };
    // The first case fails on the column's type alone. In the second, the wider integer column is
    // accepted and 5 fits, but 8589934592 is 2 to the power 33, beyond a 32-bit field. The message
    // counts records from 1, and the good record before the bad one must not be written either.
    const std::vector<Case> cases{
        {"a text where the dataset keeps a number",
         {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 20}, {"AMOUNT", TFieldType::ftString, 10}},
         {{5, Q("Пятый"), Q("много")}},
         "поле 'AMOUNT' в файле имеет тип ftString, в наборе данных — ftFloat"},
        {"a value out of the field's range in the last record",
         {{"ID", TFieldType::ftLargeint}, {"NAME", TFieldType::ftString, 20}},
         {{5LL, Q("Пятый")}, {8589934592LL, Q("Большой")}},
         "запись 2"},
    };
    // The cases share one target, so a change leaked by the first would also show in the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = Saved("bad.cds", c.fields, c.rows);
        try {
            AppendFromFile(&target, file, true);
            // Reached only if the append did not throw. It records a failure without stopping the
            // test, so the checks below still run.
            ADD_FAILURE() << "no error";
        } catch (const EDBClientError& e) {
            EXPECT_TRUE(e.Message().startsWith(Q("Структура файла не совпадает с набором данных"))) << e.what();
            EXPECT_TRUE(e.Message().contains(Q(c.message))) << e.what();
        }
        EXPECT_EQ(target.RecordCount(), 2);
        EXPECT_EQ(target.ChangeCount(), 0);
    }
}

TEST_F(AppendFile, APostFailingHalfWayUndoesTheRecordsWrittenBeforeIt) {
    // Makes the third row, whose name is null, fail when posted. By then key 1 has been replaced
    // and key 7 added, so an overwrite and an insert both have to be undone.
    target.FieldByName(Q("NAME"))->SetRequired(true);
    const QString file = Saved("a.cds", Standard, {{1, Q("Заменён"), 1.0}, {7, Q("Козлов"), 7.0}, {8, Variant::Null(), 8.0}});
    EXPECT_THROW(AppendFromFile(&target, file, true), EDatabaseError);
    EXPECT_EQ(target.RecordCount(), 2);
    EXPECT_EQ(target.ChangeCount(), 0);
    EXPECT_EQ(Name(1), Q("Иванов"));
    // The record that failed must be cancelled too, not left open in insert state.
    EXPECT_EQ(target.State(), TDataSetState::dsBrowse);
}

TEST_F(AppendFile, CorruptOrMissingFilesAreRefusedBeforeTheDatasetIsTouched) {
    const QString good = Saved("good.cds", Standard, {{7, Q("Козлов"), 7.0}});
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QString truncated = dir.filePath(Q("cut.cds"));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first half of a valid file: it begins as a real one does and then breaks off.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();

    // Closed on purpose: if the target is still closed afterwards, the failed read came before any
    // attempt to open it.
    target.Close();
    for (const QString& file : {truncated, dir.filePath(Q("missing.cds"))}) {
        try {
            AppendFromFile(&target, file, true);
            ADD_FAILURE() << "no error";
        } catch (const EDBClientError& e) {
            // The message names the file that was asked for; the reason after the colon is left
            // unchecked.
            EXPECT_TRUE(e.Message().startsWith(Q("Не удалось прочитать файл '%1': ").arg(file))) << e.what();
        }
        EXPECT_FALSE(target.Active());
    }
}

// The file itself is good, so the result of 0 comes from the dataset's class. Such a dataset is
// passed over without an error and is not opened.
TEST_F(AppendFile, ADatasetOfAnotherClassIsLeftAsItWas) {
    const QString file = Saved("a.cds", Standard, {{7, Q("Козлов"), 7.0}});
    TQzVirtualDataset other;
    other.CreateField(Q("ID"), TFieldType::ftInteger);
    EXPECT_EQ(AppendFromFile(&other, file, true), 0);
    EXPECT_FALSE(other.Active());
}

TEST_F(AppendFile, SavedRecordsetsGoIntoADODatasets) {
    TQzADODataSet saved;
    Define(saved, Standard);
    saved.CreateDataSet();
    saved.AppendRecord({3, Q("Смирнов"), 3.0});
    saved.AppendRecord({4, Q("Орлов"), Variant::Null()});
    const QString file = dir.filePath(Q("a.adtg"));
    saved.Recordset()->SaveToFile(file, TPersistFormat::pfADTG);

    TQzADODataSet ado;
    Define(ado, Standard);
    ado.CreateDataSet();
    ado.AppendRecord({1, Q("Иванов"), 10.0});
    // The append has to open the dataset itself and keep the record already in it, hence 1 + 2 = 3
    // records.
    ado.Close();
    EXPECT_EQ(AppendFromFile(&ado, file, false), 2);
    EXPECT_TRUE(ado.Active());
    EXPECT_EQ(ado.RecordCount(), 3);
    ASSERT_TRUE(ado.Locate(Q("NAME"), Q("Орлов")));
    // The key from the file is kept here although replacing is off, unlike in the client dataset
    // with a key field, where a new record loses its key.
    EXPECT_EQ(ado.FieldByName(Q("ID"))->AsInteger(), 4);

    // A client-dataset file is no recordset: refused, nothing changed.
    const QString cds = Saved("a.cds", Standard, {{7, Q("Козлов"), 7.0}});
    EXPECT_THROW(AppendFromFile(&ado, cds, false), EDBClientError);
    EXPECT_EQ(ado.RecordCount(), 3);
}

// Orders with nested lines: the lines of a file's order are merged into the order they land in,
// and a nested value that does not fit is found before anything is written.
TEST_F(AppendFile, NestedLinesAreMergedIntoTheirOrder) {
    // The quantity type is a parameter so that the same layout can also produce a file whose
    // nested column does not fit.
    const auto defineOrders = [](TClientDataSet& ds, TFieldType qtyType) {
        ds.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
        TFieldDef& lines = ds.FieldDefs().Add(Q("LINES"), TFieldType::ftDataSet);
        lines.ChildDefs().Add(Q("NAME"), TFieldType::ftString, 20);
        lines.ChildDefs().Add(Q("QTY"), qtyType);
        ds.CreateDataSet();
    };
    const auto addOrder = [](TClientDataSet& ds, int id, const std::vector<std::vector<Variant>>& lines) {
        // The nested dataset shows the lines of the current order, so lines appended while the new
        // order is being edited belong to it. The order is posted last.
        TDataSet* nested = dynamic_cast<TDataSetField*>(ds.FieldByName(Q("LINES")))->NestedDataSet();
        ds.Append();
        ds.FieldByName(Q("ID"))->SetAsInteger(id);
        for (const auto& line : lines)
            nested->AppendRecord(line);
        ds.Post();
    };
    TKeyedClientDataSet orders;
    defineOrders(orders, TFieldType::ftInteger);
    addOrder(orders, 1, {{Q("гвозди"), 100}});
    orders.MergeChangeLog();

    TClientDataSet saved;
    defineOrders(saved, TFieldType::ftInteger);
    addOrder(saved, 1, {{Q("шурупы"), 50}});
    addOrder(saved, 2, {{Q("клей"), 1}, {Q("лак"), 2}});
    const QString file = dir.filePath(Q("orders.cds"));
    saved.SaveToFile(file);

    // Counts orders, not lines: order 1 is matched by its key and order 2 is added.
    EXPECT_EQ(AppendFromFile(&orders, file, true), 2);
    // One pointer serves both checks, as its contents follow the order the cursor stands on.
    TDataSet* lines = dynamic_cast<TDataSetField*>(orders.FieldByName(Q("LINES")))->NestedDataSet();
    ASSERT_TRUE(orders.Locate(Q("ID"), 1));
    EXPECT_EQ(lines->RecordCount(), 2); // no key in the lines: appended beside the old one
    ASSERT_TRUE(orders.Locate(Q("ID"), 2));
    EXPECT_EQ(lines->RecordCount(), 2);

    TClientDataSet wrong;
    defineOrders(wrong, TFieldType::ftString);
    addOrder(wrong, 3, {{Q("клей"), Q("много")}});
    const QString wrongFile = dir.filePath(Q("wrong.cds"));
    wrong.SaveToFile(wrongFile);
    // The first append left changes pending in this dataset, so the refused file is measured
    // against that count and not against 0.
    const int changes = orders.ChangeCount();
    EXPECT_THROW(AppendFromFile(&orders, wrongFile, true), EDBClientError);
    EXPECT_EQ(orders.RecordCount(), 2);
    EXPECT_EQ(orders.ChangeCount(), changes);
}

} // namespace
