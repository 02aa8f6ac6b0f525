// Keys shown by the names their dictionaries give, in the goods' window on a demo site of the
// test's own: the category of the goods by its name in the grid and in the record form, whose
// editor takes a name or a key typed; the names read once, and again only when the rows come to
// show a category they do not name; the dictionary of a book without column definitions lists its
// names under the column's caption, standing on the current category.

#include "BrowserSiteFixture.h"

#include "formrun/DocFormView.h"
#include "formrun/FormRunUtils.h"
#include "formrun/MDGridColumns.h"
#include "formrun/frmMDBrowserLookup.h"

#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <widgets/DataEditors.h>
#include <widgets/DataSetModel.h>

#include <QLineEdit>

namespace {

struct MDBrowserLookupNamesServer : BrowserSite {
    TfrmMDBrowser* form = nullptr;
    TQzADOClientDataSet* goods = nullptr;

    void OpenGoods() {
        WithoutGoodsNavigator();
        form = Open(DemoGoodsNode);
        ASSERT_NE(form, nullptr);
        form->show();
        QCoreApplication::processEvents();
        goods = &form->cdsMDBrowser();
        ASSERT_TRUE(goods->Active());
        ASSERT_TRUE(goods->Locate(Q("ID"), Variant(1)));
    }
    // What the grid shows in the category cell of the goods `id`.
    QString ShownCategory(int id) {
        TDataSetModel& model = *form->dgrMDBrowser()->Model();
        const int column = form->dgrMDBrowser()->ColumnOfField(Q("CATEGORY"));
        for (int row = 0; row < model.rowCount(); ++row) {
            const int record = model.RecordOfIndex(model.index(row, column));
            if (record >= 0 && goods->FieldValueAt(record, goods->FieldByName(Q("ID"))).ToInt() == id)
                return model.data(model.index(row, column)).toString();
        }
        return Q("(нет строки)");
    }
    TDataButtonEditor* CategoryEditor() const {
        return form->FormView()->findChild<TDataButtonEditor*>(Q("Edit_CATEGORY"));
    }
    // Types into the record form's category as the user does, leaving it for the field.
    void TypeCategory(const QString& text) {
        TDataButtonEditor* editor = CategoryEditor();
        editor->LineEdit()->setText(text);
        Q_EMIT editor->LineEdit()->textEdited(text);
        form->FormView()->CommitEdits();
    }
    void Execute(const QString& sql) {
        TSqlConnection db(database);
        db.Open();
        TSqlStatement(db, sql).Execute();
    }
};

TEST_P(MDBrowserLookupNamesServer, TheCategoryShowsByNameAndItsEditorTakesANameOrAKey) {
    OpenGoods();
    EXPECT_EQ(ShownCategory(1), Q("Ручки"));
    EXPECT_EQ(goods->FieldByName(Q("CATEGORY"))->AsInteger(), 6) << "the key stays what is stored";
    ASSERT_NE(CategoryEditor(), nullptr);
    EXPECT_EQ(CategoryEditor()->LineEdit()->text(), Q("Ручки"));

    TypeCategory(Q("Шариковые ручки"));
    EXPECT_EQ(goods->FieldByName(Q("CATEGORY"))->AsInteger(), 12);
    EXPECT_EQ(ShownCategory(1), Q("Шариковые ручки"));
    TypeCategory(Q("7"));
    EXPECT_EQ(goods->FieldByName(Q("CATEGORY"))->AsInteger(), 7);
    EXPECT_EQ(CategoryEditor()->LineEdit()->text(), Q("Карандаши"));
    EXPECT_EQ(form->Items().LookupNamesReads(), 1) << "the grid and the form share one reading";
    {
        // A name the book does not hold is looked for once more (it may be new), then refused
        // as the dictionary refuses it, and the field keeps its category.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        TypeCategory(Q("Фломастеры"));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, Q("Значение \"Фломастеры\" не найдено для поля \"Категория\"."))
            << answers.Requests()[0].Text.toStdString();
    }
    EXPECT_EQ(goods->FieldByName(Q("CATEGORY"))->AsInteger(), 7);
    EXPECT_EQ(CategoryEditor()->LineEdit()->text(), Q("Карандаши"));
    ASSERT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(form->Items().LookupNamesReads(), 2);
    EXPECT_TRUE(Stored(DemoGoodsNode, "CATEGORY").contains(Q("1:7")));
}

TEST_P(MDBrowserLookupNamesServer, NamesAreReadAgainOnlyForACategoryTheyDoNotName) {
    OpenGoods();
    EXPECT_EQ(form->Items().LookupNamesReads(), 1);
    // Another user makes a category and moves the stapler there.
    Execute(Q("insert into categories (ID, PARENTID, NAME, SORTNO) values (14, 1, 'Маркеры', 3)"));
    Execute(Q("update goods set CATEGORY = 14 where ID = 5"));
    form->ReOpen();
    EXPECT_EQ(ShownCategory(5), Q("Маркеры"));
    EXPECT_EQ(form->Items().LookupNamesReads(), 2);
    form->ReOpen();
    EXPECT_EQ(ShownCategory(5), Q("Маркеры"));
    EXPECT_EQ(form->Items().LookupNamesReads(), 2) << "every category named: nothing read";

    // A key the book does not hold is looked for once, not at every showing.
    const TMDColumnItem& category = *Node(DemoGoodsNode).Columns()->ItemByName(Q("CATEGORY"));
    EXPECT_TRUE(form->Items().RenewLookupNames(category, QSet<QString>{Q("999")}));
    EXPECT_FALSE(form->Items().RenewLookupNames(category, QSet<QString>{Q("999")}));
    EXPECT_EQ(form->Items().LookupNamesReads(), 3);
}

TEST_P(MDBrowserLookupNamesServer, TheCategoryDictionaryListsItsNamesOnTheCurrentCategory) {
    OpenGoods();
    QString caption, current;
    QStringList captions;
    int rows = 0;
    During([&] {
        TfrmMDBrowserLookup& lookup = *form->Dicts().frmLookup();
        caption = lookup.Form() ? lookup.Form()->windowTitle() : QString();
        TQzDBGrid& grid = *lookup.grLookup();
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.Column(i).Visible) captions << grid.Model()->headerData(i, Qt::Horizontal).toString();
        TQzADOClientDataSet* categories = lookup.LookupDataSet();
        rows = categories->RecordCount();
        current = categories->FieldByName(Q("NAME"))->AsString();
        ASSERT_TRUE(categories->Locate(Q("ID"), Variant(12)));
        lookup.ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbOk);
    });
    TMDGridColumnSender sender(form->dgrMDBrowser(), goods, Q("CATEGORY"), nullptr, false);
    form->DoDictLookup(&sender, 0);
    EXPECT_EQ(caption, Q("Категория"));
    EXPECT_EQ(captions, QStringList{Q("Категория")}) << "the names under the column's caption";
    EXPECT_EQ(rows, 13) << "every category of the book";
    EXPECT_EQ(current, Q("Ручки")) << "the dictionary stands on the goods' category";
    EXPECT_EQ(goods->FieldByName(Q("CATEGORY"))->AsInteger(), 12);
    EXPECT_EQ(ShownCategory(1), Q("Шариковые ручки"));
    ASSERT_TRUE(form->Saving().SaveData());
    EXPECT_TRUE(Stored(DemoGoodsNode, "CATEGORY").contains(Q("1:12")));
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserLookupNamesServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserLookupNamesServer, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
