// The table model as grids edit through it: values written through the dataset and refused in
// the field's words, the record being inserted as a row of its own, sorting by a column, and
// summaries that equal a plain loop over the records shown after every kind of change, kept
// without reading the records again.

#include "support/PeopleTable.h"
#include "widgets/DataSetModel.h"

#include <dataset/DataSource.h>
#include <variant/SysUtils.h>

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct RecordingFeedback : IDataEditFeedback {
    QStringList errors;
    std::vector<int> asked;
    bool answer = true;
    void EditError(const QString& message) override { errors << message; }
    bool ConfirmDelete(int count) override {
        asked.push_back(count);
        return answer;
    }
};

struct EditModel : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakePeople();
    TDataSource source{ds.get()};
    TDataSetModel model;
    RecordingFeedback feedback;

    void SetUp() override {
        model.SetDataSource(&source);
        model.SetColumnFields({U("ID"), U("NAME"), U("DEPT"), U("QTY")});
        model.SetEditFeedback(&feedback);
    }
    QStringList Names() const {
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r)
            names << model.data(model.index(r, 1)).toString();
        return names;
    }
};

TEST_F(EditModel, AValueGoesThroughTheDataSetAndARefusedOneChangesNothing) {
    ASSERT_TRUE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1, 1), U("Петрова")));
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), U("Петрова"));
    EXPECT_TRUE(model.Post());
    EXPECT_EQ(ds->FieldByName(U("NAME"))->AsString(), U("Петрова"));

    // Type, size: the field's words, the record stays in edit as it was.
    EXPECT_FALSE(model.setData(model.index(2, 3), U("много")));
    EXPECT_FALSE(model.setData(model.index(2, 1), QString(31, u'я')));
    ASSERT_EQ(feedback.errors.size(), 2);
    EXPECT_EQ(feedback.errors[0], U("'много' не является целым числом"));
    EXPECT_EQ(feedback.errors[1], U("Значение поля 'NAME' длиннее 30 знаков"));
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_FALSE(ds->Modified());
    EXPECT_EQ(ds->FieldByName(U("QTY"))->AsInteger(), 9);

    // A constraint refuses the post: the record stays in edit with the value, Cancel puts it back.
    ds->FieldByName(U("QTY"))->SetCustomConstraint(U("QTY < 100"));
    ds->FieldByName(U("QTY"))->SetConstraintErrorMessage(U("Не больше 99"));
    EXPECT_TRUE(model.setData(model.index(2, 3), U("150")));
    EXPECT_FALSE(model.Post());
    EXPECT_EQ(feedback.errors.last(), U("Не больше 99"));
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(model.Value(2, 3).ToInt(), 150);
    model.Cancel();
    EXPECT_EQ(model.Value(2, 3).ToInt(), 9);

    // Read-only columns, datasets and models.
    std::vector<TDataColumn> columns = model.Columns();
    columns[0].ReadOnly = true;
    columns[2].DisableEditor = true;
    model.SetColumns(columns);
    EXPECT_TRUE(model.CanEdit(model.index(0, 0)));
    EXPECT_FALSE(model.CanModify(model.index(0, 0)));
    EXPECT_FALSE(model.setData(model.index(0, 0), U("77")));
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    ds->SetReadOnly(true);
    EXPECT_FALSE(model.CanModify(model.index(0, 1)));
    ds->SetReadOnly(false);
    // A source without AutoEdit changes only what is already being edited.
    source.SetAutoEdit(false);
    EXPECT_FALSE(model.CanModify(model.index(0, 1)));
    ds->Edit();
    EXPECT_TRUE(model.CanModify(model.index(0, 1)));
    ds->Cancel();
    source.SetAutoEdit(true);
    model.SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(EditModel, ARecordBeingInsertedIsARowOfItsOwnUntilPosted) {
    ds->SetRecNo(2);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(model.Insert(false));
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_TRUE(model.IsInsertingRow(1));
    EXPECT_EQ(model.RecordOfRow(1), -1);
    EXPECT_EQ(model.RecordOfRow(2), 1);
    EXPECT_EQ(model.CurrentRow(), 1);
    EXPECT_TRUE(model.setData(model.index(1, 1), U("Новиков")));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), U("Новиков"));
    EXPECT_TRUE(model.Post());
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_FALSE(model.IsInsertingRow(1));
    EXPECT_EQ(Names(),
              (QStringList{U("Иванов"), U("Новиков"), U("Петров"), U("Сидоров"), U("Орлов"), U("O'Brien")}));
    EXPECT_FALSE(inserted.isEmpty());

    // An unchanged new record is let go when the row is left; a cancelled one goes.
    ASSERT_TRUE(model.Insert(true));
    EXPECT_TRUE(model.IsInsertingRow(6));
    EXPECT_TRUE(model.Post());
    EXPECT_EQ(model.rowCount(), 6);
    ASSERT_TRUE(model.Insert(false));
    model.Cancel();
    EXPECT_EQ(model.rowCount(), 6);

    // Deleting asks first; answered no, nothing goes.
    feedback.answer = false;
    EXPECT_FALSE(model.DeleteRecords({1}));
    EXPECT_EQ(ds->RecordCount(), 6);
    feedback.answer = true;
    EXPECT_TRUE(model.DeleteRecords({1, 3}));
    EXPECT_EQ(feedback.asked, (std::vector<int>{1, 2}));
    EXPECT_EQ(Names(), (QStringList{U("Иванов"), U("Петров"), U("Орлов"), U("O'Brien")}));
}

TEST_F(EditModel, SortingByAColumnKeepsAnIndexThatFollowsChanges) {
    model.sort(3, Qt::AscendingOrder);
    EXPECT_EQ(Names(), (QStringList{U("O'Brien"), U("Орлов"), U("Иванов"), U("Петров"), U("Сидоров")}));
    EXPECT_EQ(model.RowOfRecord(0), 2);
    ds->SetRecNo(3); // Сидоров
    EXPECT_EQ(model.CurrentRow(), 4);
    model.sort(3, Qt::DescendingOrder);
    EXPECT_EQ(Names(), (QStringList{U("Сидоров"), U("Петров"), U("Иванов"), U("Орлов"), U("O'Brien")}));
    EXPECT_EQ(model.CurrentRow(), 0);

    // An edit moves its row, a new record finds its place, a deleted one goes.
    EXPECT_TRUE(model.setData(model.index(0, 3), U("2")));
    EXPECT_TRUE(model.Post());
    EXPECT_EQ(Names(), (QStringList{U("Петров"), U("Иванов"), U("Сидоров"), U("Орлов"), U("O'Brien")}));
    ds->AppendRecord({Variant(6), Variant(U("Ёлкин")), Variant(U("Офис")), Variant(5)});
    EXPECT_EQ(Names(),
              (QStringList{U("Петров"), U("Ёлкин"), U("Иванов"), U("Сидоров"), U("Орлов"), U("O'Brien")}));
    ds->First();
    ds->Delete();
    EXPECT_EQ(Names(), (QStringList{U("Петров"), U("Ёлкин"), U("Сидоров"), U("Орлов"), U("O'Brien")}));

    // Texts ignore case; the dataset's order again.
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(Names(), (QStringList{U("O'Brien"), U("Орлов"), U("Петров"), U("Сидоров"), U("Ёлкин")}));
    model.sort(-1);
    EXPECT_EQ(Names(), (QStringList{U("Петров"), U("Сидоров"), U("Орлов"), U("O'Brien"), U("Ёлкин")}));

    // Turning the order of a column with equal values (DEPT) or an empty one (QTY) gives the rows
    // that sorting afresh gives, both ways.
    for (const int column : {2, 3})
        for (const Qt::SortOrder first : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const Qt::SortOrder second = first == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
            model.sort(column, first);
            model.sort(column, second);
            const QStringList turned = Names();
            model.sort(-1);
            model.sort(column, second);
            EXPECT_EQ(turned, Names()) << "column " << column;
            model.sort(-1);
        }
}

// QTY summaries of every kind, and the same over a plain loop of the records the model shows.
struct Summaries : EditModel {
    void SetUp() override {
        EditModel::SetUp();
        model.SetSummaryItems({{U("QTY"), dskSum, {}, 3, true, false},
                               {U("QTY"), dskCount, {}, 3, true, false},
                               {U("QTY"), dskMin, {}, 3, true, false},
                               {U("QTY"), dskMax, {}, 3, true, false},
                               {U("QTY"), dskAverage, {}, 3, true, false}});
    }
    void ExpectLoop(const char* step) {
        SCOPED_TRACE(step);
        double sum = 0, low = 1e300, high = -1e300;
        int records = 0, values = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.IsGroupRow(row) || model.IsInsertingRow(row)) continue;
            ++records;
            const Variant v = model.Value(row, 3);
            if (v.IsNull()) continue;
            ++values;
            sum += v.ToDouble();
            low = std::min(low, v.ToDouble());
            high = std::max(high, v.ToDouble());
        }
        EXPECT_EQ(model.SummaryValue(1).ToInt(), records);
        if (values == 0) {
            EXPECT_TRUE(model.SummaryValue(0).IsNull());
            return;
        }
        EXPECT_DOUBLE_EQ(model.SummaryValue(0).ToDouble(), sum);
        EXPECT_DOUBLE_EQ(model.SummaryValue(2).ToDouble(), low);
        EXPECT_DOUBLE_EQ(model.SummaryValue(3).ToDouble(), high);
        EXPECT_DOUBLE_EQ(model.SummaryValue(4).ToDouble(), sum / values);
    }
};

TEST_F(Summaries, EqualAPlainLoopAfterEditsInsertsDeletesAndFilters) {
    ExpectLoop("open");
    EXPECT_EQ(model.SummaryText(0, model.SummaryValue(0)), U("20"));
    ds->SetRecNo(3); // the greatest goes down
    ds->Edit();
    ds->FieldByName(U("QTY"))->SetAsInteger(2);
    ds->Post();
    ExpectLoop("edit");
    ds->AppendRecord({Variant(6), Variant(U("Ёлкин")), Variant(U("Офис")), Variant(40)});
    ExpectLoop("insert");
    ds->SetRecNo(4);
    ds->Delete(); // the least
    ExpectLoop("delete");
    ds->SetFilter(U("DEPT = 'Склад'"));
    ds->SetFiltered(true);
    ExpectLoop("dataset filter");
    ds->SetFiltered(false);
    model.SetFilterText(U("QTY > 2"));
    model.SetFilterActive(true);
    ExpectLoop("model filter");
    model.SetGroupFields({U("DEPT")});
    ExpectLoop("grouped");
    ds->First();
    ds->Edit();
    ds->FieldByName(U("QTY"))->SetAsInteger(30);
    ds->Post();
    ExpectLoop("grouped edit");
    ds->SetRecNo(2);
    ds->Edit();
    ds->FieldByName(U("QTY"))->Clear();
    ds->Post();
    ExpectLoop("grouped null");
}

TEST_F(Summaries, GroupRowsCarryTheSummariesOfTheirRecords) {
    model.SetGroupFields({U("DEPT")});
    std::vector<TDataSummaryItem> items = model.SummaryItems();
    items.push_back({U("QTY"), dskSum, U("Итого 0"), -1, false, true});
    items.push_back({U("QTY"), dskMax, {}, 3, false, true});
    model.SetSummaryItems(items);
    ASSERT_TRUE(model.IsGroupRow(0));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), U("DEPT : Офис (Итого 8)"));
    EXPECT_EQ(model.GroupSummaryValue(3, 5).ToInt(), 12);
    EXPECT_EQ(model.GroupColumnText(3, 3), U("9"));
    EXPECT_EQ(model.GroupColumnText(3, 1), QString());
}

// The model reads no record for its rows, and one record per change for its summaries: a
// calculated field counts the reads.
TEST(ModelReads, AreOnePerChangeNotPerRecord) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(U("ID"), TFieldType::ftInteger);
    ds->CreateField(U("ID"), TFieldType::ftInteger);
    ds->CreateField(U("TWICE"), TFieldType::ftInteger, -1, TFieldKind::fkCalculated);
    int reads = 0;
    ds->OnCalcFields = [&reads](TDataSet& d) {
        ++reads;
        d.FieldByName(U("TWICE"))->SetAsInteger(d.FieldByName(U("ID"))->AsInteger() * 2);
    };
    ds->CreateDataSet();
    ds->DisableControls();
    for (int i = 1; i <= 2000; ++i)
        ds->AppendRecord({Variant(i)});
    ds->EnableControls();
    TDataSource source(ds.get());
    TDataSetModel model;
    model.SetDataSource(&source);
    model.SetColumnFields({U("ID"), U("TWICE")});
    reads = 0;
    model.Reload();
    EXPECT_EQ(model.rowCount(), 2000);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(model.data(model.index(1500, 1)).toString(), U("3002"));
    EXPECT_LE(reads, 2);

    model.SetSummaryItems({{U("TWICE"), dskSum, {}, 1, true, false}});
    EXPECT_DOUBLE_EQ(model.SummaryValue(0).ToDouble(), 2000.0 * 2001.0);
    reads = 0;
    ds->SetRecNo(1000);
    ds->Edit();
    ds->FieldByName(U("ID"))->SetAsInteger(0);
    ds->Post();
    EXPECT_DOUBLE_EQ(model.SummaryValue(0).ToDouble(), 2000.0 * 2001.0 - 2000.0);
    EXPECT_LT(reads, 20);
}

} // namespace
