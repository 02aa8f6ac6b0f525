// The grid base form: columns from a table node's definitions or from the dataset, built once
// per dataset on its after-open event, and the quick filter that looks for the typed text
// literally while keeping the dataset's own filter.

#include "support/TestForms.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/ClientDataSet.h>
#include <modkit/frmDBGridBaseFormUnit.h>
#include <widgets/DataEditorDelegate.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// ID, NAME, KIND (1 опт, 2 розница), VIP (0/1), NOTE: made (and opened) anew.
void FillCustomers(TClientDataSet* ds) {
    TFieldDefs& d = ds->FieldDefs();
    // The same dataset may be filled twice, as the test with the later opening does; without
    // clearing, the second round would add each field again.
    d.Clear();
    d.Add(S("ID"), TFieldType::ftInteger);
    d.Add(S("NAME"), TFieldType::ftString, 60);
    d.Add(S("KIND"), TFieldType::ftInteger);
    d.Add(S("VIP"), TFieldType::ftInteger);
    d.Add(S("NOTE"), TFieldType::ftString, 60);
    // Leaves the dataset open while it is still empty, so AfterOpen fires here and the grid
    // columns are built before the first row is appended.
    ds->CreateDataSet();
    // The rows come in near pairs that a careless filter would mix up: a name with and without the
    // quote, and notes with "50%", "500" and "50". One name holds an underscore.
    const struct {
        int id;
        const char* name;
        int kind;
        int vip;
        const char* note;
    } rows[] = {{1, "ООО «Северный ветер»", 1, 0, "Скидка 50%"},
                {2, "O'Brien и партнёры", 2, 1, "500 коробок"},
                {3, "OBrien", 2, 0, "Скидка 5"},
                {4, "Петров_Сидоров", 1, 1, "50 шт."}};
    for (const auto& r : rows) {
        ds->Append();
        ds->FieldByName(S("ID"))->SetAsInteger(r.id);
        ds->FieldByName(S("NAME"))->SetAsString(S(r.name));
        ds->FieldByName(S("KIND"))->SetAsInteger(r.kind);
        ds->FieldByName(S("VIP"))->SetAsInteger(r.vip);
        ds->FieldByName(S("NOTE"))->SetAsString(S(r.note));
        ds->Post();
    }
    // Folds the appended rows into the base data, so they no longer count as pending changes.
    ds->MergeChangeLog();
    // Posting leaves the cursor on the last row. The editing test reads the fields of the current
    // record and counts on it being the first.
    ds->First();
}

std::unique_ptr<TClientDataSet> Customers() {
    auto ds = std::make_unique<TClientDataSet>();
    FillCustomers(ds.get());
    return ds;
}

// Reads by index and does not move the cursor. The result holds just the rows that pass the
// current filter, in dataset order.
QStringList Shown(TDataSet& ds, const char* field = "NAME") {
    QStringList values;
    for (int i = 0; i < ds.RecordCount(); ++i)
        values << ds.FieldValueAt(i, ds.FieldByName(S(field))).ToString();
    return values;
}

// A catalog with the table "Покупатели" over the customers: ID hidden, NAME, KIND a pick list,
// VIP a check box, NOTE kept out of dictionaries.
struct CustomersNode {
    CustomersNode() {
        // The downcast holds because the node is created from the very class passed in the call.
        node = static_cast<TMDTableNode*>(contents.GetRootNode()->AddDocumentNode(
            nullptr, &TMDTableNode::StaticClass(), S("Покупатели"), QString()));
        node->SetStrProp(tsKeyField, S("ID"));
        Add("ID", "Код")->SetHidden(true);
        Add("NAME", "Наименование");
        TMDColumnItem* kind = Add("KIND", "Вид");
        kind->SetEditControl(ectPickList);
        // One entry a line, the description before the sign and the stored value after it: "Опт=1"
        // shows "Опт" for a 1 in the field.
        kind->SetStrProp(csPickList, S("Опт=1\r\nРозница=2"));
        Add("VIP", "Особый")->SetEditControl(ectCheckBox);
        Add("NOTE", "Примечание")->SetBoolValue(cbDictionaryOutput, false);
    }
    // Returns the new column so that the caller can chain the one setting that differs from the
    // default.
    TMDColumnItem* Add(const char* name, const char* caption) {
        auto* column = static_cast<TMDColumnItem*>(node->Columns()->Add());
        column->SetName(S(name));
        column->SetCaption(S(caption));
        return column;
    }
    TQzContents contents;
    // Points into the tree of the contents above, so it must not be used after this object is
    // gone.
    TMDTableNode* node;
};

struct GridBaseForm : ::testing::Test {
    // Runs while the scopes below are still in force, so objects that go late do not reach into
    // the next test.
    ~GridBaseForm() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    FormsScope forms;
    // No message box is expected: one would raise instead of waiting for a user.
    TQzDialogAnswerScope noBoxes{std::vector<TQzDialogAnswer>{}};
};

} // namespace

TEST_F(GridBaseForm, ATableNodeGivesTheColumnsAndTheFieldsTheirLabels) {
    CustomersNode c;
    auto ds = Customers();
    TfrmDBGridBaseForm form;
    // The node is given before the dataset: this dataset is already open and builds the columns at
    // once, from the definitions if they are there.
    form.SetMDTableNode(c.node);
    form.SetDataSet(ds.get());
    ASSERT_TRUE(form.Prepared());
    const TQzDBGrid* grid = form.dgrBrowser();
    // Hidden columns count too: ID and the note stay in the grid and are only made invisible.
    ASSERT_EQ(grid->ColumnCount(), 5);
    struct Expected {
        const char* field;
        const char* caption;
        bool visible;
        TQzDBGridColumnKind kind;
    } expected[] = {{"ID", "Код", false, gckPlain},
                    {"NAME", "Наименование", true, gckPlain},
                    {"KIND", "Вид", true, gckImage},
                    {"VIP", "Особый", true, gckCheck},
                    {"NOTE", "Примечание", false, gckPlain}};
    for (int i = 0; i < 5; ++i) {
        const TQzDBGridColumn& column = grid->Column(i);
        EXPECT_EQ(column.FieldName, S(expected[i].field));
        EXPECT_EQ(column.Caption, S(expected[i].caption));
        EXPECT_EQ(column.Visible, expected[i].visible) << expected[i].field;
        EXPECT_EQ(column.Kind, expected[i].kind) << expected[i].field;
        const TField* field = ds->FieldByName(S(expected[i].field));
        // The visibility of a column is passed on to the field as well; the list of fields for the
        // quick filter is made of visible text fields.
        EXPECT_EQ(field->Visible(), expected[i].visible) << expected[i].field;
        EXPECT_EQ(field->DisplayLabel(), S(expected[i].caption));
    }
    // The two lists run in parallel: entry 0 pairs "Опт" with "1", entry 1 pairs "Розница" with
    // "2".
    EXPECT_EQ(grid->Column(2).Descriptions, QStringList({S("Опт"), S("Розница")}));
    EXPECT_EQ(grid->Column(2).Values, QStringList({S("1"), S("2")}));
    EXPECT_EQ(grid->Column(3).ValueChecked, S("1")); // an integer field, not a Boolean one
    EXPECT_EQ(grid->Column(3).ValueUnchecked, S("0"));
    EXPECT_EQ(grid->KeyFieldName(), S("ID"));
    EXPECT_EQ(form.MDTableNode(), c.node);

    // A key field the dataset lacks falls back to its first field.
    c.node->SetStrProp(tsKeyField, S("CODE"));
    // The columns are asked for again, as the dataset has not changed and would not trigger a
    // rebuild. It has no CODE field, and its first field is ID.
    form.RecreateGridColumns();
    EXPECT_EQ(grid->KeyFieldName(), S("ID"));
}

TEST_F(GridBaseForm, WithoutANodeTheDatasetGivesTheColumnsAndTheSameDatasetBuildsThemOnce) {
    auto ds = Customers();
    TfrmDBGridBaseForm form;
    form.SetDataSet(ds.get());
    EXPECT_EQ(form.dgrBrowser()->ColumnCount(), 5);
    EXPECT_EQ(form.dgrBrowser()->KeyFieldName(), S("ID"));
    EXPECT_EQ(form.EventHandler()->DataSetsOrder().Items(0)->DataSet(), ds.get());

    // Emptying the grid by hand makes a rebuild visible: had the second call built the columns
    // again, the count would be back at 5.
    form.dgrBrowser()->ClearColumns();
    form.SetDataSet(ds.get());
    EXPECT_EQ(form.dgrBrowser()->ColumnCount(), 0) << "the same dataset again rebuilds nothing";
}

TEST_F(GridBaseForm, ADatasetOpenedLaterBuildsTheColumnsAfterItsOwnHandler) {
    auto ds = std::make_unique<TClientDataSet>();
    QStringList log;
    TfrmDBGridBaseForm form;
    // Set before the form gets the dataset, so the form has to keep this handler and call it. The
    // logged column count shows who came first: 0 means the form had not built anything yet.
    ds->AfterOpen = [&](TDataSet&) {
        log << S("own handler, columns ") + QString::number(form.dgrBrowser()->ColumnCount());
    };
    form.SetDataSet(ds.get());
    EXPECT_FALSE(form.Prepared());
    // Opens the dataset from within, which is what sets off the handler and then the building of
    // the columns.
    FillCustomers(ds.get());
    EXPECT_EQ(log, QStringList({S("own handler, columns 0")}));
    EXPECT_TRUE(form.Prepared());
    EXPECT_EQ(form.dgrBrowser()->ColumnCount(), 5);

    // Let go, the dataset has its own handler back.
    form.SetDataSet(nullptr);
    // Closed so that filling it opens it once more. The log then has two entries, one for each
    // opening, so the handler is neither lost nor called twice.
    ds->Close();
    FillCustomers(ds.get());
    EXPECT_EQ(log.size(), 2);
}

TEST_F(GridBaseForm, TheQuickFilterTakesTheTypedTextLiterallyAndKeepsTheDatasetsOwnFilter) {
    auto ds = Customers();
    // Keeps out the fourth customer, so a row that slips past the dataset's own filter would be
    // noticed.
    ds->SetFilter(S("ID < 4"));
    ds->SetFiltered(true);
    TfrmDBGridBaseForm form;
    form.SetDataSet(ds.get());
    form.show();
    EXPECT_EQ(form.BaseFilter(), S("ID < 4"));
    ASSERT_EQ(form.edtFields()->count(), 2); // the visible text fields: NAME and NOTE
    EXPECT_EQ(form.edtFields()->currentData().toString(), S("NAME"));

    // The filter takes effect as the text changes, without a key press or a delay. The quote must
    // be escaped in the expression, and the row "OBrien" must not match.
    form.edtFilter()->setText(S("O'Brien"));
    EXPECT_EQ(Shown(*ds), QStringList({S("O'Brien и партнёры")}));
    EXPECT_TRUE(ds->Filtered());
    // The parentheses matter when the own filter contains an "or": without them, the added
    // condition would bind to its last part only.
    EXPECT_TRUE(ds->Filter().startsWith(S("(ID < 4) and (")));

    // Taken as a wildcard, the underscore would stand for any one character, and all three
    // remaining customers would be shown.
    form.edtFilter()->setText(S("_"));
    EXPECT_TRUE(Shown(*ds).isEmpty()) << "Петров_Сидоров is beyond the own filter; _ is no wildcard";

    // Entry 1 is the note. With the percent sign as a wildcard, "500 коробок" of the second
    // customer would match as well; taken literally, only "Скидка 50%" does.
    form.edtFields()->setCurrentIndex(1);
    form.edtFilter()->setText(S("50%"));
    EXPECT_EQ(Shown(*ds), QStringList({S("ООО «Северный ветер»")}));

    form.edtFilterButton()->trigger();
    EXPECT_TRUE(form.edtFilter()->text().isEmpty());
    // The own filter comes back exactly as it was, without the parentheses, and filtering stays on
    // because it was on before.
    EXPECT_EQ(ds->Filter(), S("ID < 4"));
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(Shown(*ds).size(), 3);
}

TEST_F(GridBaseForm, WithoutAnOwnFilterClearingTheBoxSwitchesFilteringOff) {
    auto ds = Customers();
    TfrmDBGridBaseForm form;
    form.SetDataSet(ds.get());
    form.show();
    // Put into the expression unescaped, this text would end the string early and let every row
    // through by "ID > 0". Taken as plain text it matches no name.
    form.edtFilter()->setText(S("' or ID > 0 or NAME = '"));
    EXPECT_TRUE(Shown(*ds).isEmpty());
    form.edtFilter()->clear();
    // Here there is no filter to return to, so filtering itself is switched off, unlike in the
    // test above.
    EXPECT_FALSE(ds->Filtered());
    EXPECT_TRUE(ds->Filter().isEmpty());
    EXPECT_EQ(Shown(*ds).size(), 4);
}

TEST_F(GridBaseForm, GroupPanelGroupsAndADoubleClickThatPicks) {
    CustomersNode c;
    auto ds = Customers();
    TfrmDBGridBaseForm form;
    form.SetMDTableNode(c.node);
    form.SetDataSet(ds.get());
    form.show();
    EXPECT_FALSE(form.GroupPanel()->isVisible());
    form.actShowGroupPanel()->trigger();
    EXPECT_TRUE(form.GroupPanel()->isVisible());
    EXPECT_EQ(form.actShowGroupPanel()->text(), S("Панель группировки"));

    TQzDBGrid* grid = form.dgrBrowser();
    // Customers 1 and 4 are of kind 1, customers 2 and 3 of kind 2. Collapsed, that gives 2 group
    // rows; expanded, 2 + 4 = 6 rows.
    grid->SetGroupFields({S("KIND")});
    ASSERT_TRUE(grid->Model()->IsGroupRow(0));
    form.btColps()->trigger();
    EXPECT_EQ(grid->model()->rowCount(), 2);
    form.btExpand()->trigger();
    EXPECT_EQ(grid->model()->rowCount(), 6);

    // Row 0 is a group heading, so row 1 is the first customer, the kind of row that a double
    // click can pick.
    Q_EMIT grid->doubleClicked(grid->model()->index(1, 1));
    EXPECT_EQ(form.ModalResult(), mrOk);
}

namespace {

// The grid edits the form's dataset: a pick-list column offers its descriptions and stores the
// value, a check column stores its "1"; a dataset no one may change opens no editor.
TEST_F(GridBaseForm, TheGridEditsTheDatasetUnlessItIsReadOnly) {
    CustomersNode c;
    auto ds = Customers();
    TfrmDBGridBaseForm form;
    form.SetMDTableNode(c.node);
    form.SetDataSet(ds.get());
    form.show();
    TQzDBGrid* grid = form.dgrBrowser();
    TDataSetModel* model = grid->Model();
    EXPECT_TRUE(grid->EditingEnabled());
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), S("Опт"));
    // Column 2 is KIND. The stored value is written here, while reading the same cell gives its
    // description.
    ASSERT_TRUE(model->setData(model->index(0, 2), S("2")));
    ASSERT_TRUE(model->setData(model->index(0, 3), Qt::Checked, Qt::CheckStateRole));
    // Both changes belong to one row edit, which is posted before the fields of the current record
    // are checked.
    ASSERT_TRUE(model->Post());
    EXPECT_EQ(ds->FieldByName(S("KIND"))->AsInteger(), 2);
    EXPECT_EQ(ds->FieldByName(S("VIP"))->AsInteger(), 1);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), S("Розница"));

    ds->SetReadOnly(true);
    // The flags follow the dataset as it is now: it was made read-only after the columns had been
    // built.
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    grid->setCurrentIndex(model->index(1, 1));
    grid->edit(model->index(1, 1));
    EXPECT_EQ(grid->Delegate()->OpenEditor(), nullptr);
}

} // namespace
