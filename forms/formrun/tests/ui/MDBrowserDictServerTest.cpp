// The dictionaries of the orders' window on a demo site of the test's own: the customer and the
// goods of an order line are picked from their books through the dictionary window (the cell's
// button and the script method alike), cleared, and added many at once in add mode; what the
// current row receives in each mode, what the extra filter finds with quotes and patterns typed,
// a book in query mode read by the conditions of its query panel, and how adding many rows goes
// to the server in one apply.

#include "BrowserSiteFixture.h"

#include "formrun/MDGridColumns.h"
#include "formrun/MDScriptHandler.h"
#include "formrun/QzFileSystem.h"
#include "formrun/frmMDBrowserLookup.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzFileDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/DataSource.h>
#include <script/ScriptRegistry.h>
#include <widgets/FilterBuilder.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// The form and its orders stay null until OpenOrders. The orders are the form's own dataset, so
// the pointer is good only as long as the form is.
struct MDBrowserDictServer : BrowserSite {
    TfrmMDBrowser* form = nullptr;
    TQzADOClientDataSet* orders = nullptr;

    // Tests that change the node, its script or its columns do so before this call, so that the
    // form opens with the changes in place.
    void OpenOrders() {
        form = Open(DemoOrdersNode);
        ASSERT_NE(form, nullptr);
        form->show();
        orders = &form->cdsMDBrowser();
        ASSERT_TRUE(orders->Active());
    }

    QString Value(const char* field) const { return orders->FieldByName(Q(field))->AsString(); }
};

TEST_P(MDBrowserDictServer, PickingAGoodsBringsItsKeyAndPriceIntoTheCurrentRow) {
    OpenOrders();
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(3)));
    TQzDBGrid& grid = *form->dgrMDBrowser();
    const int goodsColumn = grid.ColumnOfField(Q("GOODS"));
    ASSERT_GE(goodsColumn, 0);

    // The cell's button (number 0) opens the goods' book standing on the order's goods.
    QString shownOn, caption;
    int columns = 0;
    // The steps are handed over before the call that opens the dictionary and run while its window
    // is up. What they read goes into locals declared outside, to be checked once the call has
    // returned.
    During([&] {
        TfrmMDBrowserLookup& lookup = *form->Dicts().frmLookup();
        caption = lookup.Form() ? lookup.Form()->windowTitle() : QString();
        TQzADOClientDataSet* goods = lookup.LookupDataSet();
        shownOn = goods->FieldByName(Q("ID"))->AsString();
        columns = lookup.grLookup()->ColumnCount();
        // Without add mode the button for adding is not offered; the script of a later test turns
        // that mode on.
        EXPECT_FALSE(lookup.ButtonsPanel()->Buttons().Items(TfrmMDBrowserLookup::lbAdd)->Visible());
        ASSERT_TRUE(goods->Locate(Q("ID"), Variant(4)));
        lookup.ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbOk);
    });
    // Built by hand in place of a real click on the cell: it names the grid, the dataset and the
    // field, which is what the form needs to find the book.
    TMDGridColumnSender sender(&grid, orders, Q("GOODS"), nullptr, false);
    form->DoDictLookup(&sender, 0);
    EXPECT_EQ(caption, Q("Товар"));
    EXPECT_EQ(shownOn, Q("5")) << "the book stands on the order's goods";
    EXPECT_GT(columns, 0);
    EXPECT_EQ(orders->State(), TDataSetState::dsEdit) << "the row takes the pick, not posted";
    EXPECT_EQ(Value("GOODS"), Q("4"));
    // 420 is the price of goods 4 in the book, brought over along with the key.
    EXPECT_EQ(orders->FieldByName(Q("PRICE"))->AsFloat(), 420.0) << "the column's assignment PRICE=PRICE";
    orders->Post();

    // The script method picks the customer; cancelling leaves the row alone.
    const TGUID goodsBook = form->Dicts().DictNodeID;
    // Cancel makes the call return false, and CUSTOMER is still 2 afterwards.
    During([&] { form->Dicts().frmLookup()->ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbCancel); });
    EXPECT_FALSE(form->Dicts().CallLookupDict(orders, Q("CUSTOMER")));
    EXPECT_NE(form->Dicts().DictNodeID, goodsBook) << "another book builds its grid";
    EXPECT_EQ(Value("CUSTOMER"), Q("2"));
    During([&] {
        TQzADOClientDataSet* customers = form->Dicts().frmLookup()->LookupDataSet();
        ASSERT_TRUE(customers->Locate(Q("ID"), Variant(3)));
        // Ctrl+Enter in the book's grid picks the row just as the OK button does.
        form->Dicts().frmLookup()->grLookupKeyDown(Qt::Key_Return, Qt::ControlModifier);
    });
    EXPECT_TRUE(form->Dicts().CallLookupDict(orders, Q("CUSTOMER")));
    EXPECT_EQ(Value("CUSTOMER"), Q("3"));
    EXPECT_TRUE(form->Saving().SaveData());
    // Stored rows read as "ID:value", so "3:4" is order 3 with goods 4, and "3:3" below is the
    // same order with customer 3.
    EXPECT_TRUE(Stored(DemoOrdersNode, "GOODS").contains(Q("3:4")));
    EXPECT_TRUE(Stored(DemoOrdersNode, "CUSTOMER").contains(Q("3:3")));
}

TEST_P(MDBrowserDictServer, ClearingEmptiesTheKeyAndAFieldWithoutBookIsReported) {
    OpenOrders();
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(4)));
    // The last argument is the button's number, and 1 clears. No book is opened for it, so no
    // steps are prepared.
    EXPECT_TRUE(form->Dicts().CallLookupDictByField(orders, orders->FieldByName(Q("CUSTOMER")), 1));
    EXPECT_EQ(orders->State(), TDataSetState::dsEdit);
    EXPECT_TRUE(orders->FieldByName(Q("CUSTOMER"))->IsNull());
    EXPECT_EQ(Value("GOODS"), Q("6")) << "only the cleared column";
    orders->Cancel();

    // A column without a dictionary.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // NOTE has no book to pick from: the call returns false after one message, and the prepared
    // Enter closes it.
    EXPECT_FALSE(form->Dicts().CallLookupDictByField(orders, orders->FieldByName(Q("NOTE")), 0));
    ASSERT_EQ(answers.Requests().size(), 1u);
    // The start and the end of the message are checked; what stands between them is left open.
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(Q("Справочник для данного поля не найден.")));
    EXPECT_TRUE(answers.Requests()[0].Text.endsWith(Q("Проверьте настройки.")));

    // A typed key the book does not hold is refused on the field.
    orders->Edit();
    // The book's keys run from 1 to 7, so 999 is refused on assignment and not first when the row
    // is posted.
    EXPECT_ANY_THROW(orders->FieldByName(Q("GOODS"))->SetAsString(Q("999")));
    // The row is still in edit after the refusal; cancelling brings back the goods it had.
    orders->Cancel();
    EXPECT_EQ(Value("GOODS"), Q("6"));
}

TEST_P(MDBrowserDictServer, TheExtraFilterTakesTypedTextLiterallyAndKeepsTheBooksOwnFilter) {
    OpenOrders();
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(1)));
    std::vector<int> counts;
    QString field;
    During([&] {
        TfrmMDBrowserLookup& lookup = *form->Dicts().frmLookup();
        TQzADOClientDataSet& goods = *lookup.LookupDataSet();
        field = lookup.edtFields()->currentData().toString();
        const int all = goods.RecordCount();
        counts.push_back(all);
        // Typed text is searched for as it stands. As patterns "%" and "_" would match names, but
        // no name contains these characters, so each gives 0.
        for (const char* typed : {"Бумага", "'", "%", "_"}) {
            // The filter follows the text at once, so the count can be read in the next line.
            lookup.edtFilter()->setText(Q(typed));
            counts.push_back(goods.RecordCount());
        }
        // A filter of the book's own stays under the typed one.
        lookup.BaseFilter = Q("PRICE < 100");
        // Three goods cost less than 100 and one of them matches the text. Clearing the text
        // brings back those three and not all seven, because the book's own filter stays.
        lookup.edtFilter()->setText(Q("Ручка"));
        counts.push_back(goods.RecordCount());
        lookup.edtFilter()->clear();
        counts.push_back(goods.RecordCount());
        lookup.ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbCancel);
    });
    form->Dicts().CallLookupDict(orders, Q("GOODS"));
    EXPECT_EQ(field, Q("NAME")) << "the first text column";
    // In order: all rows, "Бумага", the quote, the two pattern characters, "Ручка" under the price
    // filter, and the price filter alone.
    EXPECT_EQ(counts, (std::vector<int>{7, 1, 0, 0, 0, 1, 3}));
}

// The form's script reaches the dictionary through the form's method "CallLookupDict".
TEST_P(MDBrowserDictServer, TheScriptMethodCallLookupDictPicksIntoTheRowItIsGiven) {
    // The process id keeps test runs going on at the same time from writing to one file.
    const QString script = Q("DictCall%1.pas").arg(QCoreApplication::applicationPid());
    QFile file(ScriptUnitsFolder() + script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty handler is enough: the script need only load for the form's script handler to
    // become active.
    file.write("procedure OnCreate(Sender: TObject);\nbegin\nend;\n");
    file.close();
    // Runs on leaving the test in any way, so a failed ASSERT does not leave the script behind in
    // the units folder.
    const auto removeScript = qScopeGuard([&file] { file.remove(); });
    RegisterFormRunScripts();
    // Has to be set before the form opens, which is when the node's script is loaded.
    Node(DemoOrdersNode).SetScriptFile(script);
    OpenOrders();
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(1)));
    TMDScriptHandler& handler = form->Items().ScriptHandler();
    ASSERT_TRUE(handler.Active());

    During([&] {
        TQzADOClientDataSet* customers = form->Dicts().frmLookup()->LookupDataSet();
        ASSERT_TRUE(customers->Locate(Q("ID"), Variant(3)));
        form->Dicts().frmLookup()->ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbOk);
    });
    // Item 0 of the form's items has the orders as its dataset, so the pick can be read through
    // the test's own pointer.
    EXPECT_TRUE(handler.Evaluate(Q("MainForm.CallLookupDict(_MDBrowserItems_.Items[0].DataSet, 'CUSTOMER')"))
                    .ToBool());
    EXPECT_EQ(Value("CUSTOMER"), Q("3"));
    EXPECT_EQ(orders->State(), TDataSetState::dsEdit) << "the row takes the pick, not posted";
    // Drops the pick, so CUSTOMER is 1 again; the last check relies on this.
    orders->Cancel();

    // A field the dataset has not got, or no dataset: nothing opens and nothing is said.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(
        handler.Evaluate(Q("MainForm.CallLookupDict(_MDBrowserItems_.Items[0].DataSet, 'NOSUCH')")).ToBool());
    EXPECT_FALSE(handler.Evaluate(Q("MainForm.CallLookupDict(nil, 'CUSTOMER')")).ToBool());
    // An answer was prepared, so a message that did come up would be closed and recorded here.
    EXPECT_TRUE(answers.Requests().empty());
    EXPECT_EQ(Value("CUSTOMER"), Q("1"));
}

// The goods picked from the demo's book in query mode: its query panel reads the rows of the
// conditions set in it, as structured conditions with the typed values taken literally; an empty
// condition changes nothing.
TEST_P(MDBrowserDictServer, ADictionaryInQueryModeReadsTheRowsOfItsConditions) {
    // Points the column to the book in query mode before the form opens.
    Node(DemoOrdersNode).Columns()->ItemByName(Q("GOODS"))->SetLookupNodeID(DemoGoodsQueryBookNode);
    OpenOrders();
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(1)));
    bool panel = false;
    std::vector<QStringList> keys;
    During([&] {
        TfrmMDBrowserLookup& lookup = *form->Dicts().frmLookup();
        // The two fields looked up are those the conditions below are set on.
        panel = lookup.QueryPanelShown() && !lookup.pDictQuery()->isHidden() &&
                lookup.FltBld().FindField(Q("PRICE")) && lookup.FltBld().FindField(Q("NAME"));
        TQzADOClientDataSet& goods = *lookup.LookupDataSet();
        // The keys are sorted, so the order in which the server returns rows does not matter. They
        // have one digit each, so text order is also number order.
        const auto read = [&] {
            QStringList ids;
            for (goods.First(); !goods.Eof(); goods.Next())
                ids << goods.FieldByName(Q("ID"))->AsString();
            ids.sort();
            keys.push_back(ids);
        };
        // Read once as the window opens and once after loading with no condition set; both lists
        // must hold all seven goods.
        read();
        lookup.sbLoadDictClick();
        read();
        const auto condition = [](const char* field, int kind, const char* value) {
            TFilterCondition c;
            c.FieldName = Q(field);
            c.Template = kind;
            c.Value = Q(value);
            return c;
        };
        // The second value holds quotes and an "or". Compared as plain text it is the beginning of
        // no name, so its list is empty.
        for (const TFilterCondition& c :
             {condition("PRICE", ftLess, "100"), condition("NAME", ftTextBegins, "Ручка' or '1'='1")}) {
            // The earlier condition is removed first, or the next one would be added to it.
            // AddItem then makes the place that SetItem(0, ...) fills.
            lookup.FltBld().ClearItems();
            lookup.FltBld().AddItem();
            lookup.FltBld().SetItem(0, c);
            lookup.sbLoadDictClick();
            read();
        }
        // The last condition left no rows, so the price condition is loaded again to have goods 5
        // to stand on.
        lookup.FltBld().ClearItems();
        lookup.FltBld().AddItem();
        lookup.FltBld().SetItem(0, condition("PRICE", ftLess, "100"));
        lookup.sbLoadDictClick();
        ASSERT_TRUE(goods.Locate(Q("ID"), Variant(5)));
        lookup.ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbOk);
    });
    EXPECT_TRUE(form->Dicts().CallLookupDict(orders, Q("GOODS")));
    EXPECT_TRUE(panel) << "the query panel of a book in query mode";
    const QStringList all{Q("1"), Q("2"), Q("3"), Q("4"), Q("5"), Q("6"), Q("7")};
    // The four reads in order: on opening, without a condition, PRICE below 100, and the name with
    // quotes.
    EXPECT_EQ(keys, (std::vector<QStringList>{all, all, {Q("1"), Q("2"), Q("5")}, {}}));
    EXPECT_EQ(Value("GOODS"), Q("5"));
    EXPECT_EQ(orders->FieldByName(Q("PRICE"))->AsFloat(), 65.0);
}

// Add mode comes from the form's script: every row of the book becomes an order line, the edited
// row taking the first; they stay unsaved until one apply, and a refused apply keeps them all.
TEST_P(MDBrowserDictServer, AddingEveryRowOfTheBookIsOneApplyAndARefusalKeepsTheRows) {
    const QString script = Q("DictAddMode%1.pas").arg(QCoreApplication::applicationPid());
    QFile file(ScriptUnitsFolder() + script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The mode goes back to the form through the var parameter, and this is all that turns the
    // pick into adding.
    file.write("procedure OnCallLookupDict(Sender: TField; LookupDataSet: TDataSet;\n"
               "  var Mode: Integer; var AllowDefaultExecute: Boolean);\n"
               "begin\n  Mode := dcmAddRecord;\nend;\n");
    file.close();
    const auto removeScript = qScopeGuard([&file] { file.remove(); });
    RegisterFormRunScripts();
    TMDTableNode& node = Node(DemoOrdersNode);
    node.SetScriptFile(script);
    // New lines get one and the same number: the server refuses all of them at first.
    node.Columns()->ItemByName(Q("ID"))->SetStrProp(csDefaultValue, Q("600"));
    // With a default customer as well, the goods are what the book gives to each new line.
    node.Columns()->ItemByName(Q("CUSTOMER"))->SetStrProp(csDefaultValue, Q("1"));
    OpenOrders();
    // Taken before anything is added, as the base of the counts below.
    const int rows = orders->RecordCount();
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(5)));
    // The row must be in edit before the call: it takes the first goods, and new lines are made
    // only for the rest.
    orders->Edit();

    bool addShown = false;
    int bookRows = 0;
    QString firstGoods;
    During([&] {
        TfrmMDBrowserLookup& lookup = *form->Dicts().frmLookup();
        addShown = lookup.ButtonsPanel()->Buttons().Items(TfrmMDBrowserLookup::lbAddAll)->Visible();
        bookRows = lookup.LookupDataSet()->RecordCount();
        lookup.LookupDataSet()->First();
        firstGoods = lookup.LookupDataSet()->FieldByName(Q("ID"))->AsString();
        // Adding leaves the window open, so it is closed with Cancel, and the call returns false
        // although rows were added.
        lookup.ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbAddAll);
        lookup.ButtonsPanelButtonClick(TfrmMDBrowserLookup::lbCancel);
    });
    EXPECT_FALSE(form->Dicts().CallLookupDict(orders, Q("GOODS"))) << "adding is no pick";
    EXPECT_TRUE(addShown);
    ASSERT_EQ(bookRows, 7);
    // Seven goods, one of them in the edited row, make six new lines.
    EXPECT_EQ(orders->RecordCount(), rows + bookRows - 1) << "the edited row took the first goods";
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(5)));
    EXPECT_EQ(Value("GOODS"), firstGoods);

    int applies = 0;
    // The form's own handler is taken out and called from the new one, so applies are counted
    // while the form still does its part.
    auto afterApply = std::move(orders->AfterApplyUpdates);
    orders->AfterApplyUpdates = [&](TQzADOClientDataSet& sender, Variant& ownerData) {
        ++applies;
        afterApply(sender, ownerData);
    };
    const QStringList before = Stored(DemoOrdersNode, "GOODS");
    {
        // The refused save shows a message; Enter closes it.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(form->Saving().SaveData());
    }
    EXPECT_EQ(orders->RecordCount(), rows + bookRows - 1) << "the refused rows stay shown";
    EXPECT_GT(orders->GetChangeCount(), 0);
    // The change of order 5 is valid by itself, but it belongs to the same apply and is not stored
    // either.
    EXPECT_EQ(Stored(DemoOrdersNode, "GOODS"), before) << "nothing of the apply was kept";

    // The added lines are known by their common number 600. The six of them become 601 to 606,
    // since the counter grows before it is used.
    int id = 600;
    for (orders->First(); !orders->Eof(); orders->Next())
        if (orders->FieldByName(Q("ID"))->AsInteger() == 600) {
            orders->Edit();
            orders->FieldByName(Q("ID"))->SetValue(Variant(++id));
            orders->Post();
        }
    // Set back to zero, so that an apply counted during the refused save is left out.
    applies = 0;
    EXPECT_TRUE(form->Saving().SaveData());
    EXPECT_EQ(applies, 1) << "every added row in one apply";
    const QStringList after = Stored(DemoOrdersNode, "GOODS");
    // Six more rows than before; order 5 was there already and only changes its goods.
    EXPECT_EQ(after.size(), before.size() + size_t(bookRows - 1));
    EXPECT_TRUE(after.contains(Q("5:") + firstGoods));
}

// The file prompt and the desktop's opening, played by the test.
struct FileDialogs : TQzFileDialogService {
    // An empty name plays a dismissed prompt, for which PromptOpen returns false.
    QString chosen;
    TQzFilePrompt asked;
    QStringList opened;
    bool PromptOpen(TQzFilePrompt& prompt, QWidget*) override {
        // Copied before the name is replaced, so it keeps the file name and filter the form asked
        // with.
        asked = prompt;
        prompt.FileName = chosen;
        return !chosen.isEmpty();
    }
    void OpenDocument(const QString& fileName) override { opened << fileName; }
};

TEST_P(MDBrowserDictServer, AFileNameColumnPicksAFileOpensItAndNamesOneThatIsMissing) {
    TMDColumnItem* note = Node(DemoOrdersNode).Columns()->ItemByName(Q("NOTE"));
    note->SetEditControl(ectGetFileName);
    note->SetStrProp(csLookupFilter, Q("Тексты (*.txt)|*.txt"));
    // Shared with the service setting, so the test keeps its own hold on the object and can read
    // what it recorded.
    auto files = std::make_shared<FileDialogs>();
    SetQzFileDialogs(files);
    // Takes the test's dialogs out again, also when an ASSERT ends the test early.
    const auto restore = qScopeGuard([] { SetQzFileDialogs(nullptr); });
    QTemporaryDir folder;
    // The name has Cyrillic letters, a space and quotes, and must come through the field and the
    // opening unchanged.
    files->chosen = folder.filePath(Q("счёт 'март'.txt"));
    QFile text(files->chosen);
    // The file has to exist, if only empty, because opening a missing one ends in a message.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    OpenOrders();
    ASSERT_TRUE(orders->Locate(Q("ID"), Variant(1)));
    TMDGridColumnSender sender(form->dgrMDBrowser(), orders, Q("NOTE"), nullptr, false);

    form->DoCustomEditor(&sender, 0);
    // The prompt starts from the field's present value, here the note of order 1, even though it
    // is no file name.
    EXPECT_EQ(files->asked.FileName, Q("Доставка до склада"));
    EXPECT_EQ(files->asked.Filter, Q("Тексты (*.txt)|*.txt"));
    EXPECT_EQ(Value("NOTE"), files->chosen);
    // Number 0 chooses a file, 1 clears the field and 2 opens the file.
    form->DoCustomEditor(&sender, 2);
    EXPECT_EQ(orders->State(), TDataSetState::dsBrowse) << "the edit is posted before opening";
    EXPECT_EQ(files->opened, QStringList{files->chosen});

    // The field still names the file, so the next opening meets a name with nothing behind it.
    text.remove();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        form->DoCustomEditor(&sender, 2);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.contains(files->chosen))
            << answers.Requests()[0].Text.toStdString();
    }
    // Still the one opening from before: the missing file was reported and not passed on to the
    // desktop.
    EXPECT_EQ(files->opened.size(), 1);
    form->DoCustomEditor(&sender, 1);
    EXPECT_TRUE(orders->FieldByName(Q("NOTE"))->IsNull());
    // Clearing a file name leaves the row posted, whereas clearing a dictionary key leaves it in
    // edit.
    EXPECT_EQ(orders->State(), TDataSetState::dsBrowse);
}

// Every test above runs once for each engine, so what it expects must hold on both.
INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserDictServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserDictServer, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
