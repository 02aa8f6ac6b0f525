// The tree model over parent and child records: children under the record their parent key
// names, roots for the rest (no parent, a parent no record has, a chain of parents in a circle),
// indexes that stay on their records while records change, and a record being inserted under
// the parent it names.

#include "widgets/DataSetTreeModel.h"
#include "support/PeopleTable.h"

#include <dataset/DataSource.h>

#include <QPersistentModelIndex>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TClientDataSet> Categories() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(U("ID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(U("PARENTID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(U("NAME"), TFieldType::ftString, 40);
    ds->FieldDefs().Add(U("QTY"), TFieldType::ftInteger);
    ds->CreateDataSet();
    const struct {
        int id;
        int parent; // 0: none
        const char* name;
        int qty;
    } rows[] = {{1, 0, "Канцелярия", 1}, {2, 1, "Ручки", 2},   {3, 1, "Бумага", 3}, {4, 2, "Гелевые", 4},
                {5, 0, "Техника", 5},    {6, 99, "Сирота", 6}, {7, 8, "Круг А", 7}, {8, 7, "Круг Б", 8}};
    for (const auto& r : rows) {
        ds->Append();
        ds->FieldByName(U("ID"))->SetAsInteger(r.id);
        if (r.parent) ds->FieldByName(U("PARENTID"))->SetAsInteger(r.parent);
        ds->FieldByName(U("NAME"))->SetAsString(U(r.name));
        ds->FieldByName(U("QTY"))->SetAsInteger(r.qty);
        ds->Post();
    }
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

struct Tree : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = Categories();
    TDataSource source{ds.get()};
    TDataSetTreeModel model;

    void SetUp() override {
        model.SetDataSource(&source);
        model.SetKeyFieldName(U("ID"));
        model.SetColumnFields({U("NAME"), U("QTY")});
    }
    QStringList Children(const QModelIndex& parent) const {
        QStringList names;
        for (int r = 0; r < model.rowCount(parent); ++r)
            names << model.data(model.index(r, 0, parent)).toString();
        return names;
    }
    QModelIndex Named(const QString& name, const QModelIndex& parent = QModelIndex()) const {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex index = model.index(r, 0, parent);
            if (model.data(index).toString() == name) return index;
            if (const QModelIndex found = Named(name, index); found.isValid()) return found;
        }
        return {};
    }
};

TEST_F(Tree, ChildrenStandUnderTheRecordTheirParentKeyNames) {
    EXPECT_EQ(model.ParentFieldName(), U("PARENTID"));
    // A parent no record has and a circle of parents give roots.
    EXPECT_EQ(Children(QModelIndex()),
              (QStringList{U("Канцелярия"), U("Техника"), U("Сирота"), U("Круг Б")}));
    const QModelIndex office = Named(U("Канцелярия"));
    EXPECT_EQ(Children(office), (QStringList{U("Ручки"), U("Бумага")}));
    const QModelIndex pens = Named(U("Ручки"));
    EXPECT_EQ(model.parent(pens), office);
    EXPECT_EQ(Children(pens), (QStringList{U("Гелевые")}));
    EXPECT_TRUE(model.hasChildren(pens));
    EXPECT_FALSE(model.hasChildren(Named(U("Гелевые"))));
    EXPECT_EQ(Children(Named(U("Круг Б"))), (QStringList{U("Круг А")}));
    EXPECT_EQ(model.RecordOfIndex(pens), 1);
    EXPECT_EQ(model.IndexOfRecord(3), Named(U("Гелевые")));
    EXPECT_EQ(model.SummaryValue(0).IsNull(), true);
    model.SetSummaryItems({{U("QTY"), dskSum, {}, 1, true, false}});
    EXPECT_EQ(model.SummaryValue(0).ToInt(), 36);

    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(Children(office), (QStringList{U("Бумага"), U("Ручки")}));
}

TEST_F(Tree, IndexesStayOnTheirRecordsAndNewRecordsGoUnderTheirParent) {
    QPersistentModelIndex gel(Named(U("Гелевые")));
    QPersistentModelIndex paper(Named(U("Бумага"), Named(U("Канцелярия"))));
    ds->SetRecNo(1);
    ds->Insert(); // before "Канцелярия" in the dataset
    EXPECT_TRUE(model.IsInsertingIndex(model.CurrentIndex(0)));
    EXPECT_EQ(model.CurrentIndex(0).parent(), QModelIndex());
    ds->FieldByName(U("PARENTID"))->SetAsInteger(2);
    ds->FieldByName(U("ID"))->SetAsInteger(9);
    ds->FieldByName(U("NAME"))->SetAsString(U("Шариковые"));
    const QModelIndex fresh = model.CurrentIndex(0);
    EXPECT_TRUE(model.IsInsertingIndex(fresh));
    EXPECT_EQ(model.data(model.parent(fresh)).toString(), U("Ручки"));
    ds->Post();
    // Children stand in the dataset's order: the new record came before all others.
    EXPECT_EQ(Children(Named(U("Ручки"))), (QStringList{U("Шариковые"), U("Гелевые")}));
    EXPECT_EQ(model.data(gel).toString(), U("Гелевые"));
    EXPECT_EQ(model.data(paper).toString(), U("Бумага"));

    // A record that moves to another parent takes its branch along.
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(2)));
    ds->Edit();
    ds->FieldByName(U("PARENTID"))->SetAsInteger(5);
    ds->Post();
    EXPECT_EQ(Children(Named(U("Техника"))), (QStringList{U("Ручки")}));
    EXPECT_EQ(model.data(model.parent(gel)).toString(), U("Ручки"));
    ds->Delete();
    EXPECT_FALSE(Named(U("Ручки")).isValid());
    EXPECT_EQ(Children(QModelIndex()).size(), 6); // its children are roots now
    EXPECT_EQ(model.data(gel).toString(), U("Гелевые"));
}

// Smart loading over the same records ordered by their parent key: the tree under the roots is
// the same, the records that lead to no root are left out, and only what is shown is read.
struct SmartTree : Tree {
    void SetUp() override {
        ds->SetIndexFieldNames(U("PARENTID"));
        model.SetSmartLoad(true);
        Tree::SetUp();
    }
};

TEST_F(SmartTree, ShowsTheRecordsUnderTheRootsAndFollowsChanges) {
    EXPECT_EQ(Children(QModelIndex()), (QStringList{U("Канцелярия"), U("Техника")}));
    const QModelIndex office = Named(U("Канцелярия"));
    EXPECT_EQ(Children(office), (QStringList{U("Ручки"), U("Бумага")}));
    const QPersistentModelIndex pens(Named(U("Ручки")));
    EXPECT_EQ(model.parent(pens), office);
    EXPECT_TRUE(model.hasChildren(pens));
    EXPECT_FALSE(model.hasChildren(Named(U("Гелевые"))));
    // The cursor on a record under no root: the tree has no index for it.
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(7)));
    EXPECT_FALSE(model.CurrentIndex(0).isValid());
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(4)));
    EXPECT_EQ(model.data(model.CurrentIndex(0)).toString(), U("Гелевые"));

    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(Children(office), (QStringList{U("Бумага"), U("Ручки")}));

    // A branch moved to another parent; a new record under its parent.
    ASSERT_TRUE(ds->Locate(U("ID"), Variant(2)));
    ds->Edit();
    ds->FieldByName(U("PARENTID"))->SetAsInteger(5);
    ds->Post();
    EXPECT_EQ(model.data(pens).toString(), U("Ручки"));
    EXPECT_EQ(model.data(model.parent(pens)).toString(), U("Техника"));
    EXPECT_EQ(Children(pens), QStringList{U("Гелевые")});
    ds->Append();
    ds->FieldByName(U("ID"))->SetAsInteger(9);
    ds->FieldByName(U("PARENTID"))->SetAsInteger(2);
    ds->FieldByName(U("NAME"))->SetAsString(U("Шариковые"));
    EXPECT_EQ(model.parent(model.CurrentIndex(0)), QModelIndex(pens));
    ds->Post();
    EXPECT_EQ(Children(pens), (QStringList{U("Гелевые"), U("Шариковые")}));
}

TEST(SmartTreeLoad, ReadsWhatIsShownNotEveryRecord) {
    // 10 roots, 10 children each, 100 grandchildren under each child: 10110 records.
    TClientDataSet ds;
    ds.FieldDefs().Add(U("ID"), TFieldType::ftInteger);
    ds.FieldDefs().Add(U("PARENTID"), TFieldType::ftInteger);
    ds.FieldDefs().Add(U("NAME"), TFieldType::ftString, 20);
    ds.CreateDataSet();
    int id = 0;
    const auto add = [&ds, &id](int parent) {
        ds.AppendRecord(
            {Variant(++id), parent ? Variant(parent) : Variant::Null(), Variant(QString::number(id))});
        return id;
    };
    std::vector<int> roots, children;
    for (int r = 0; r < 10; ++r)
        roots.push_back(add(0));
    for (int root : roots)
        for (int c = 0; c < 10; ++c)
            children.push_back(add(root));
    for (int child : children)
        for (int g = 0; g < 100; ++g)
            add(child);
    ds.MergeChangeLog();
    ds.SetIndexFieldNames(U("PARENTID"));
    ds.First();
    TDataSource source(&ds);

    const auto open = [&source](TDataSetTreeModel& model, bool smart) {
        model.SetSmartLoad(smart);
        model.SetKeyFieldName(U("ID"));
        model.SetColumnFields({U("NAME")});
        model.SetDataSource(&source);
        // What a view asks when it shows the roots, then opens the first child of the third root.
        for (int r = 0; r < model.rowCount(); ++r) {
            model.data(model.index(r, 0));
            model.hasChildren(model.index(r, 0));
        }
        const QModelIndex child = model.index(0, 0, model.index(2, 0));
        QStringList names;
        for (int r = 0; r < model.rowCount(child); ++r)
            names << model.data(model.index(r, 0, child)).toString();
        return names;
    };
    TDataSetTreeModel full, smart;
    const QStringList fullNames = open(full, false);
    const std::uint64_t before = smart.ValuesRead();
    const QStringList smartNames = open(smart, true);
    EXPECT_EQ(smartNames, fullNames);
    EXPECT_EQ(smartNames.size(), 100);
    EXPECT_GE(full.ValuesRead(), 2u * 10110u) << "every record's key and parent";
    // The roots, a binary search per record asked about (about 14 reads each), the grandchildren.
    const std::uint64_t read = smart.ValuesRead() - before;
    EXPECT_LT(read, 800u) << read;
    RecordProperty("smart_values_read", int(read));
    RecordProperty("full_values_read", int(full.ValuesRead()));
}

} // namespace
