// The dataset as a table model: plain rows read from the dataset, group rows over the records
// of each group value, the model's own filter, and following the dataset's changes.

#include "widgets/DataSetModel.h"
#include "support/PeopleTable.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSource.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each test gets its own five records. Members are destroyed from the last to the first, so the
// model goes before the source, and the source before the dataset it points to.
struct Model : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakePeople();
    TDataSource source{ds.get()};
    TDataSetModel model;

    void SetUp() override {
        model.SetDataSource(&source);
        // The dataset has no field named MISSING; the column is there to show that an unknown name
        // still gives a column, only without data.
        model.SetColumnFields({U("NAME"), U("QTY"), U("MISSING")});
    }
    // Column 0 of every row as shown.
    QStringList Shown() const {
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r)
            rows << model.data(model.index(r, 0)).toString();
        return rows;
    }
};

TEST_F(Model, PlainRowsAreTheDataSetsRecords) {
    EXPECT_FALSE(model.KeepsNodes());
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), U("QTY"));
    model.SetColumnCaptions({QString(), U("Кол-во")});
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), U("Кол-во"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), U("Петров"));
    // Rows count from 0, so row 2 is the third record, Сидоров. Row 4 has an empty QTY, which
    // comes back as a null Variant and not as 0.
    EXPECT_EQ(model.Value(2, 1).ToInt(), 9);
    EXPECT_TRUE(model.Value(4, 1).IsNull());
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid());
    // The mask picks out the horizontal bit, so the check holds whatever vertical alignment is
    // combined with it.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    // The spy has to be connected before the cursor moves. Last() goes to the fifth record, which
    // the signal reports as row 4.
    QSignalSpy current(&model, &TDataSetModel::CurrentRowChanged);
    ds->Last();
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 4);

    // Nothing tells the model to reload here: the new row and the changed name must arrive through
    // the data source alone.
    ds->Append();
    ds->FieldByName(U("NAME"))->SetAsString(U("Новиков"));
    ds->Post();
    EXPECT_EQ(model.rowCount(), 6);
    ds->First();
    ds->Edit();
    ds->FieldByName(U("NAME"))->SetAsString(U("Иванова"));
    ds->Post();
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), U("Иванова"));
}

TEST_F(Model, GroupRowsHeadTheirRecords) {
    model.SetGroupFields({U("DEPT")});
    ASSERT_TRUE(model.KeepsNodes());
    // Groups come in order of their value, and records inside a group keep the dataset's order.
    // The number in brackets counts the group's records.
    EXPECT_EQ(Shown(), (QStringList{U("DEPT : Офис (2)"), U("Петров"), U("Орлов"), U("DEPT : Склад (3)"),
                                    U("Иванов"), U("Сидоров"), U("O'Brien")}));
    EXPECT_TRUE(model.IsGroupRow(0));
    EXPECT_FALSE(model.IsGroupRow(1));
    EXPECT_EQ(model.Level(1), 1);
    EXPECT_EQ(model.GroupValue(3).ToString(), U("Склад"));
    // Group rows take up row numbers but stand for no record, hence -1. The two numberings
    // therefore differ: row 2 is record 3 (Орлов), and record 0 (Иванов) is at row 4.
    EXPECT_EQ(model.RecordOfRow(3), -1);
    EXPECT_EQ(model.RecordOfRow(2), 3);
    EXPECT_EQ(model.RowOfRecord(0), 4);
    EXPECT_TRUE(model.Value(0, 0).IsNull());
    EXPECT_EQ(model.Value(5, 1).ToInt(), 9);

    // Collapsing Офис hides its two records, 7 - 2 = 5 rows. Record 1 is still in the dataset but
    // has no row, so RowOfRecord gives -1.
    model.SetExpanded(0, false);
    EXPECT_EQ(Shown().size(), 5);
    EXPECT_EQ(model.RowOfRecord(1), -1);
    model.ExpandAll(false);
    EXPECT_EQ(model.rowCount(), 2);
    model.ExpandAll(true);
    EXPECT_EQ(model.rowCount(), 7);

    model.SetGroupFields({U("DEPT"), U("ACTIVE")});
    // Two DEPT rows, four ACTIVE rows (two under each department) and five records make 11. Row 0
    // is a department, row 1 an ACTIVE group at level 1, and row 2 the first record at level 2.
    EXPECT_EQ(model.rowCount(), 2 + 4 + 5);
    EXPECT_EQ(model.Level(1), 1);
    EXPECT_EQ(model.Level(2), 2);
}

TEST_F(Model, TheModelsOwnFilterKeepsMatchingRecords) {
    model.SetFilterText(U("QTY > 2"));
    EXPECT_EQ(model.rowCount(), 5); // not active yet
    model.SetFilterActive(true);
    EXPECT_EQ(Shown(), (QStringList{U("Иванов"), U("Петров"), U("Сидоров")}));
    EXPECT_EQ(model.RowOfRecord(2), 2);
    EXPECT_EQ(model.RowOfRecord(3), -1);
    // A broken expression and an unknown field are both refused when the text is set, and the
    // previous filter text must survive the exception.
    EXPECT_THROW(model.SetFilterText(U("QTY >")), EFilterError);
    EXPECT_THROW(model.SetFilterText(U("NOPE = 1")), EFilterError);
    EXPECT_EQ(model.FilterText(), U("QTY > 2"));
    model.SetFilterActive(false);
    EXPECT_EQ(model.rowCount(), 5);
}

// A model that keeps its rows (all records loaded, or grouped) over a dataset that had no
// records when it was read: the records that come later are shown, also after every record
// left again, and also when the dataset is made anew under the model.
TEST_F(Model, RecordsThatComeToAnEmptyDataSetAreShownWhenTheModelKeepsItsRows) {
    const struct {
        const char* Case;
        bool Grouped;
    } cases[] = {{"all records loaded", false}, {"grouped", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TClientDataSet empty;
        empty.FieldDefs().Add(U("NAME"), TFieldType::ftString, 30);
        empty.FieldDefs().Add(U("DEPT"), TFieldType::ftString, 20);
        empty.CreateDataSet();
        TDataSource link(&empty);
        TDataSetModel keeping;
        // The options are set before the source is attached, so the model's first read already
        // finds an empty dataset while keeping its rows.
        keeping.SetLoadAllRecords(true);
        if (c.Grouped) keeping.SetGroupFields({U("DEPT")});
        keeping.SetDataSource(&link);
        keeping.SetColumnFields({U("NAME")});
        ASSERT_EQ(keeping.rowCount(), 0);
        // Group rows are skipped so that the same expected names serve both cases.
        const auto names = [&keeping] {
            QStringList shown;
            for (int r = 0; r < keeping.rowCount(); ++r)
                if (!keeping.IsGroupRow(r)) shown << keeping.data(keeping.index(r, 0)).toString();
            return shown;
        };

        // One department for all three keeps them in a single group, so their order is the same
        // grouped or not.
        for (const char* name : {"Иванов", "Петров", "Сидоров"})
            empty.AppendRecord({Variant(U(name)), Variant(U("Склад"))});
        EXPECT_EQ(names(), (QStringList{U("Иванов"), U("Петров"), U("Сидоров")}));

        while (empty.RecordCount() > 0) {
            empty.First();
            empty.Delete();
        }
        // rowCount also counts group rows, so 0 shows that the emptied group's heading went with
        // its last record.
        EXPECT_EQ(keeping.rowCount(), 0);
        empty.AppendRecord({Variant(U("Орлов")), Variant(U("Офис"))});
        EXPECT_EQ(names(), QStringList{U("Орлов")});

        // Made anew with other fields: the model reads it again and follows its appends.
        empty.Close();
        empty.FieldDefs().Clear();
        empty.FieldDefs().Add(U("NAME"), TFieldType::ftString, 30);
        empty.FieldDefs().Add(U("DEPT"), TFieldType::ftString, 20);
        empty.FieldDefs().Add(U("QTY"), TFieldType::ftInteger);
        empty.CreateDataSet();
        empty.AppendRecord({Variant(U("O'Brien")), Variant(U("Склад")), Variant(3)});
        empty.AppendRecord({Variant(U("Новиков")), Variant(U("Офис")), Variant(4)});
        // The two records are in different departments, so grouping may change their order; only
        // the count and one name are compared.
        EXPECT_EQ(names().size(), 2);
        EXPECT_TRUE(names().contains(U("Новиков")));
        keeping.SetDataSource(nullptr);
    }
}

TEST_F(Model, AClosedOrDestroyedDataSetShowsNothing) {
    ds->Close();
    EXPECT_EQ(model.rowCount(), 0);
    // The source and the model outlive the dataset here, so both have to let go of their pointer
    // to it; DataSet() must then be null.
    ds.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.DataSet(), nullptr);
}

} // namespace
