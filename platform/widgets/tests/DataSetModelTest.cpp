// The dataset as a table model: plain rows read from the dataset, group rows over the records
// of each group value, the model's own filter, and following the dataset's changes.

#include "widgets/DataSetModel.h"
#include "support/PeopleTable.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSource.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct Model : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakePeople();
    TDataSource source{ds.get()};
    TDataSetModel model;

    void SetUp() override {
        model.SetDataSource(&source);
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
    EXPECT_EQ(model.Value(2, 1).ToInt(), 9);
    EXPECT_TRUE(model.Value(4, 1).IsNull());
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid());
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    QSignalSpy current(&model, &TDataSetModel::CurrentRowChanged);
    ds->Last();
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 4);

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
    EXPECT_EQ(Shown(), (QStringList{U("DEPT : Офис (2)"), U("Петров"), U("Орлов"), U("DEPT : Склад (3)"),
                                    U("Иванов"), U("Сидоров"), U("O'Brien")}));
    EXPECT_TRUE(model.IsGroupRow(0));
    EXPECT_FALSE(model.IsGroupRow(1));
    EXPECT_EQ(model.Level(1), 1);
    EXPECT_EQ(model.GroupValue(3).ToString(), U("Склад"));
    EXPECT_EQ(model.RecordOfRow(3), -1);
    EXPECT_EQ(model.RecordOfRow(2), 3);
    EXPECT_EQ(model.RowOfRecord(0), 4);
    EXPECT_TRUE(model.Value(0, 0).IsNull());
    EXPECT_EQ(model.Value(5, 1).ToInt(), 9);

    model.SetExpanded(0, false);
    EXPECT_EQ(Shown().size(), 5);
    EXPECT_EQ(model.RowOfRecord(1), -1);
    model.ExpandAll(false);
    EXPECT_EQ(model.rowCount(), 2);
    model.ExpandAll(true);
    EXPECT_EQ(model.rowCount(), 7);

    model.SetGroupFields({U("DEPT"), U("ACTIVE")});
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
    EXPECT_THROW(model.SetFilterText(U("QTY >")), EFilterError);
    EXPECT_THROW(model.SetFilterText(U("NOPE = 1")), EFilterError);
    EXPECT_EQ(model.FilterText(), U("QTY > 2"));
    model.SetFilterActive(false);
    EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(Model, AClosedOrDestroyedDataSetShowsNothing) {
    ds->Close();
    EXPECT_EQ(model.rowCount(), 0);
    ds.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.DataSet(), nullptr);
}

} // namespace
