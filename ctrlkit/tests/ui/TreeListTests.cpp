// The data tree list on the offscreen platform: records nested under their parents, the cursor
// of the dataset and the current node following each other, branches that stay expanded while
// records are edited and added, the footer, and the layout.

#include "ctrlkit/QzDBTreeList.h"

#include "QzGridFooter.h"
#include "support/PeopleTable.h"

#include <algorithm>
#include <corelib/IniFiles.h>
#include <coreui/QzDialogAnswers.h>
#include <dataset/DataSource.h>
#include <widgets/DataEditorDelegate.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct TreeList : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = std::make_unique<TClientDataSet>();
    TDataSource source{ds.get()};
    TQzDBTreeList tree;

    void SetUp() override {
        ds->FieldDefs().Add(U("ID"), TFieldType::ftInteger);
        ds->FieldDefs().Add(U("PARENTID"), TFieldType::ftInteger);
        ds->FieldDefs().Add(U("NAME"), TFieldType::ftString, 40);
        ds->FieldDefs().Add(U("QTY"), TFieldType::ftInteger);
        ds->CreateDataSet();
        ds->AppendRecord({Variant(1), Variant::Null(), Variant(U("Канцелярия")), Variant(10)});
        ds->AppendRecord({Variant(2), Variant(1), Variant(U("Ручки")), Variant(20)});
        ds->AppendRecord({Variant(3), Variant(2), Variant(U("Гелевые")), Variant(30)});
        ds->AppendRecord({Variant(4), Variant::Null(), Variant(U("Техника")), Variant(40)});
        ds->MergeChangeLog();
        ds->First();
        tree.SetKeyFieldName(U("ID"));
        tree.SetDataSource(&source);
        TQzDBGridColumn name;
        name.FieldName = U("NAME");
        name.Width = 200;
        TQzDBGridColumn qty;
        qty.FieldName = U("QTY");
        qty.FooterKind = dskSum;
        tree.Columns().Add(name);
        tree.Columns().Add(qty);
        tree.resize(400, 300);
        tree.show();
    }
    QString NameAt(const QModelIndex& index) const {
        return tree.Model()->data(index.siblingAtColumn(0)).toString();
    }
};

TEST_F(TreeList, TheCursorAndTheCurrentNodeFollowEachOther) {
    const QModelIndex office = tree.Model()->IndexOfRecord(0);
    EXPECT_EQ(tree.Model()->rowCount(office), 1);
    EXPECT_FALSE(tree.isExpanded(office));
    ds->SetRecNo(3); // Гелевые: its branch opens
    EXPECT_EQ(NameAt(tree.currentIndex()), U("Гелевые"));
    EXPECT_TRUE(tree.isExpanded(office));
    EXPECT_TRUE(tree.isExpanded(tree.Model()->IndexOfRecord(1)));
    tree.setCurrentIndex(tree.Model()->IndexOfRecord(3));
    EXPECT_EQ(ds->RecNo(), 4);

    // An edit keeps the branches open; the footer adds up every record.
    tree.Columns().SetShowFooter(true);
    EXPECT_EQ(tree.Columns().FooterText(1), U("100"));
    tree.setCurrentIndex(tree.Model()->IndexOfRecord(2, 0));
    QTest::keyClick(&tree, Qt::Key_Return);
    auto* editor = tree.Delegate()->OpenEditor();
    ASSERT_NE(editor, nullptr);
    auto* line = editor->findChild<QLineEdit*>();
    line->selectAll();
    // Typed as a keyboard sends text that has no key of its own.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, U("Гелевые ручки"));
    QCoreApplication::sendEvent(line, &typed);
    tree.setCurrentIndex(tree.Model()->IndexOfRecord(0));
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->FieldValueAt(2, ds->FieldByName(U("NAME"))).ToString(), U("Гелевые ручки"));
    EXPECT_TRUE(tree.isExpanded(tree.Model()->IndexOfRecord(1)));
    ds->SetRecNo(3);
    ds->Edit();
    ds->FieldByName(U("QTY"))->SetAsInteger(5);
    ds->Post();
    EXPECT_EQ(tree.Columns().FooterText(1), U("75"));
}

TEST_F(TreeList, ANewRecordGoesUnderTheParentItNames) {
    tree.expandAll();
    tree.setCurrentIndex(tree.Model()->IndexOfRecord(1));
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Insert);
    ASSERT_EQ(ds->State(), TDataSetState::dsInsert);
    ds->FieldByName(U("ID"))->SetAsInteger(5);
    ds->FieldByName(U("PARENTID"))->SetAsInteger(4);
    ds->FieldByName(U("NAME"))->SetAsString(U("Калькуляторы"));
    const QModelIndex fresh = tree.currentIndex();
    EXPECT_TRUE(tree.Model()->IsInsertingIndex(fresh));
    EXPECT_EQ(NameAt(fresh.parent()), U("Техника"));
    tree.setCurrentIndex(tree.Model()->IndexOfRecord(0));
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    const QModelIndex techs = tree.Model()->index(1, 0);
    ASSERT_EQ(tree.Model()->rowCount(techs), 1);
    EXPECT_EQ(NameAt(tree.Model()->index(0, 0, techs)), U("Калькуляторы"));
    EXPECT_TRUE(tree.isExpanded(tree.Model()->IndexOfRecord(2).parent())) << "the open branches stayed open";

    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U("Да"))});
    tree.setCurrentIndex(tree.Model()->IndexOfRecord(0));
    QTest::keyClick(&tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(ds->RecordCount(), 4);
}

TEST_F(TreeList, TheLayoutIsKept) {
    TMemIniFile ini;
    TQzIniGridSettings store(ini);
    tree.header()->resizeSection(1, 77);
    tree.Columns().SaveLayout(store, U("Tree"));
    TQzDBTreeList other;
    other.SetDataSource(&source);
    other.Columns().CreateDefault(ds.get());
    ASSERT_EQ(other.Columns().OfField(U("QTY")), 3);
    other.Columns().LoadLayout(store, U("Tree"));
    EXPECT_EQ(other.Columns().Column(3).Width, 77);
    EXPECT_EQ(other.header()->sectionSize(3), 77);
}

// A tree browser's tree: its key column first and hidden, the names after it.
TEST_F(TreeList, TheNamesFitWholeUnderAHiddenKeyAndWaitForTheRowsToFit) {
    TQzDBTreeList keyed;
    keyed.SetKeyFieldName(U("ID"));
    TQzDBGridColumn id;
    id.FieldName = U("ID");
    id.Visible = false;
    TQzDBGridColumn name;
    name.FieldName = U("NAME");
    name.Width = 20;
    keyed.Columns().Assign({id, name}, {});
    keyed.resize(400, 300);
    keyed.show();
    // Asked before the rows came (the dataset's controls were off): the fit waits for them.
    const QFontMetrics metrics(keyed.font());
    keyed.ApplyBestFit(1);
    EXPECT_LT(keyed.header()->sectionSize(1), metrics.horizontalAdvance(U("Канцелярия")));
    keyed.SetDataSource(&source);
    QCoreApplication::processEvents();
    EXPECT_EQ(keyed.treePosition(), 1) << "the branches stand where they show";
    EXPECT_EQ(keyed.Columns().Column(1).Width, keyed.header()->sectionSize(1)) << "kept for the layout";

    // Every name shows whole, those that were collapsed when the column was fitted too.
    keyed.expandAll();
    QCoreApplication::processEvents();
    for (int record = 0; record < ds->RecordCount(); ++record) {
        const QModelIndex index = keyed.Model()->IndexOfRecord(record, 1);
        const QString text = keyed.Model()->data(index).toString();
        EXPECT_GE(keyed.visualRect(index).width(), metrics.horizontalAdvance(text)) << text.toStdString();
    }

    // A width set before the rows came (a stored layout) is the user's: no fit to the names
    // overrides it, only the room the caption itself needs.
    TQzDBTreeList stored;
    stored.Columns().Assign({name}, {});
    stored.ApplyBestFit(0);
    stored.header()->resizeSection(0, 33);
    stored.SetDataSource(&source);
    QCoreApplication::processEvents();
    EXPECT_EQ(stored.header()->sectionSize(0), std::max(33, stored.header()->sectionSizeHint(0)));
    EXPECT_LT(stored.header()->sectionSize(0), metrics.horizontalAdvance(U("Канцелярия")));
}

} // namespace
