// The window of the demo's orders journal over rows of its own: a cancelled parameter dialog opens
// nothing, the grid takes the view's captions and totals, the menu saves what the grid shows, a
// failed save names the file, filtering by a value with a quote keeps it one value, and the filter
// row over many rows asks first.

#include "formrun/frmMDViewPreview.h"

#include "support/FakeConsole.h"

#include <DemoCatalog.h>
#include <catalog/MDQueryCondition.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <widgets/BarManager.h>

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The literals hold Cyrillic text as UTF-8 bytes, so they are decoded explicitly.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Stands in for the parameter dialog, so OpenView can run with nobody at the screen. Asked counts
// the calls, and Answer is what the dialog would return; it starts as false, a cancelled dialog.
class TAnsweredView : public TfrmMDViewPreview {
public:
    int Asked = 0;
    bool Answer = false;

protected:
    bool AskParams(TQzParams& params) override {
        ++Asked;
        // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_NE(params.FindParam(Q("DFROM")), nullptr);
        return Answer;
    }
};

// A view in query mode, its query dialog played by the test.
class TQueriedView : public TfrmMDViewPreview {
public:
    int Asked = 0;
    bool Answer = false;
    QString Text;

protected:
    bool AskParams(TQzParams&) override {
        // ADD_FAILURE records the failure without leaving the function, so the override still
        // returns false and the open ends as if cancelled.
        ADD_FAILURE() << "query mode asked the parameters";
        return false;
    }
    bool AskQuery(QString& queryText) override {
        ++Asked;
        // The text is handed over only on a confirmed dialog; a cancelled one leaves the caller's
        // string as it was.
        if (Answer) queryText = Text;
        return Answer;
    }
};

// Each test gets a demo catalog of its own. The journal is looked up by its node ID, and the cast
// gives null if that node is missing or is no view node, which the first test asserts.
class MDViewPreview : public ::testing::Test {
protected:
    MDViewPreview() : catalog(MakeDemoCatalog()) {
        journal = dynamic_cast<TMDViewNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersJournalNode));
    }

    // The rows as the server gives them, made here.
    void FillRows(TfrmMDViewPreview& form, int extra = 0) {
        // Server mode and read-only are switched off first, because the set is created and filled
        // here. The first customer holds double quotes, for the CSV quoting. The other two share a
        // name with an apostrophe and a semicolon, so a filter by that name keeps two rows of
        // three.
        TQzADOClientDataSet& rows = form.DataSet();
        rows.SetAppServerMode(false);
        rows.SetReadOnly(false);
        rows.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
        rows.FieldDefs().Add(Q("CUSTOMER"), TFieldType::ftString, 60);
        rows.FieldDefs().Add(Q("QTY"), TFieldType::ftInteger);
        rows.FieldDefs().Add(Q("TOTAL"), TFieldType::ftFloat);
        rows.CreateDataSet();
        rows.AppendRecord({Variant(1), Variant(Q("ООО \"Канцторг\"")), Variant(10), Variant(150.5)});
        rows.AppendRecord({Variant(2), Variant(Q("O'Brien; партнер")), Variant(100), Variant(2000.0)});
        rows.AppendRecord({Variant(3), Variant(Q("O'Brien; партнер")), Variant(5), Variant(75.0)});
        // IDs run from 4 to 3 + extra, so the set ends with 3 + extra rows; extra = 0 adds none.
        for (int id = 4; id < 4 + extra; ++id)
            rows.AppendRecord({Variant(id), Variant(Q("Покупатель")), Variant(1), Variant(1.0)});
        // Appending moves the cursor, so it is put back on row 1; the save test relies on that
        // position.
        rows.First();
    }

    // Owns the node tree that journal points into, so journal is valid only while catalog lives.
    std::unique_ptr<TQzContents> catalog;
    TMDViewNode* journal = nullptr;
};

TEST_F(MDViewPreview, ACancelledDialogOpensNothingAndTheGridTakesTheViewsColumns) {
    ASSERT_NE(journal, nullptr);
    TAnsweredView form;
    TMDNodeFormSetup setup;
    setup.Caption = journal->GetText();
    form.SetupNodeForm(*journal, *journal->Params(), setup);
    // Answer is still false here: the dialog is asked once, and the data set must stay closed.
    EXPECT_FALSE(form.OpenView());
    EXPECT_EQ(form.Asked, 1);
    EXPECT_FALSE(form.DataSet().Active());
    EXPECT_EQ(form.DataSet().ProviderName(), journal->GetValidProviderName());

    FillRows(form);
    ASSERT_TRUE(form.Prepared());
    TQzDBGrid& grid = *form.Grid();
    const int total = grid.ColumnOfField(Q("TOTAL"));
    // A field without a column gives a negative index, so the test stops here before Column() is
    // called with it.
    ASSERT_GE(total, 0);
    EXPECT_EQ(grid.Column(total).Caption, Q("Сумма"));
    EXPECT_EQ(grid.Column(total).FooterKind, dskSum);
    EXPECT_EQ(grid.Column(grid.ColumnOfField(Q("ID"))).FooterKind, dskCount);
    // The footer kinds are set on the columns while the footer itself is still hidden; the summary
    // action only brings it into view.
    EXPECT_FALSE(grid.ShowFooter());
    form.actSummary()->trigger();
    EXPECT_TRUE(grid.ShowFooter());
    EXPECT_TRUE(grid.LoadAllRecords());

    // Shown: the menus, and the journal's link to the customers in "Сервис" and in the pane (the
    // window's copy of the node finds its targets through the console's catalogs).
    QStringList log;
    auto contents = std::make_shared<FakeContents>(log);
    contents->nodes.insert(DemoCustomersNode, catalog->GetRootNode()->GetNodeByID(DemoCustomersNode));
    // Must be set before show(), since the window looks up the targets of its links through it.
    ContentsInterface = contents;
    form.show();
    auto* service = form.findChild<TBarSubItem*>(Q("SubMenu_Advanced"));
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->Enabled());
    // ASSERT, because the next line indexes the first button.
    ASSERT_EQ(form.ServiceButtons().size(), 1u);
    EXPECT_TRUE(form.ServiceButtons()[0]->Enabled());
    auto* pane = form.findChild<TLinksNavBar*>(Q("DocLinksNavBar"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->parentWidget()->objectName(), Q("pDocView"));
    EXPECT_EQ(pane->Group(0)->text(0), Q("Справочники"));
    EXPECT_NE(form.findChild<TBarButton*>(Q("Menu_SaveAs")), nullptr);
    form.hide();
    // ContentsInterface outlives the test, while the node registered in it belongs to this
    // fixture's catalog, so it is cleared before the catalog goes.
    ContentsInterface.reset();
}

TEST_F(MDViewPreview, QueryModeAsksTheConditionInsteadOfTheParameters) {
    auto query = dynamic_cast<TMDViewNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersQueryNode));
    ASSERT_NE(query, nullptr);
    TQueriedView form;
    TMDNodeFormSetup setup;
    // This flag sends OpenView to AskQuery; TQueriedView fails the test if AskParams is called
    // instead.
    setup.QueryMode = true;
    form.SetupNodeForm(*query, *query->Params(), setup);
    EXPECT_TRUE(form.QueryMode());
    // Cancelled: nothing opens.
    EXPECT_FALSE(form.OpenView());
    EXPECT_EQ(form.Asked, 1);
    EXPECT_FALSE(form.DataSet().Active());

    // Confirmed: the condition goes with the rows' parameters (rows of no server here: the
    // failure to read is reported and the window stays as it was).
    form.DataSet().SetAppServerMode(false);
    form.Answer = true;
    // One item: CUSTOMER equals a text value with an apostrophe. The encoded text must reach the
    // parameter below unchanged.
    form.Text = EncodeMDQuery({TMDQueryItem{false, Q("CUSTOMER"), TMDQueryOp::Equal, TMDQueryValueType::Text,
                                            false, {Q("O'Brien")}}});
    // Presses Enter on the error message that the failed open shows, and records it for the checks
    // below. It has to exist before OpenView is called.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(form.OpenView());
    // The count includes the cancelled call above, so the second dialog makes it 2.
    EXPECT_EQ(form.Asked, 2);
    ASSERT_NE(form.DataSet().Params().FindParam(MDForceQueryParam), nullptr);
    EXPECT_EQ(form.DataSet().Params().FindParam(MDForceQueryParam)->AsString(), form.Text);
    ASSERT_EQ(answers.Requests().size(), 1u);
    // Only the beginning is compared, since what follows may vary with the read error.
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(RSViewOpenError.trimmed()));
}

TEST_F(MDViewPreview, SavedRowsReadBackAndAFailedSaveNamesTheFile) {
    TAnsweredView form;
    form.SetupNodeForm(*journal, *journal->Params(), {});
    FillRows(form);
    QTemporaryDir dir;
    const QString csv = dir.filePath(Q("journal.csv"));
    ASSERT_TRUE(form.SaveAs(csv, gefCsv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "marked as UTF-8";
    // mid(3) drops the three bytes of the mark, and SkipEmptyParts drops the empty piece after a
    // closing line break. That leaves the caption line and three rows, 4 in all.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(Q("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], Q("Номер;Покупатель;Количество;Сумма"));
    // A value with a quote or a semicolon is put in quotes and its inner quotes are doubled. The
    // comparison stops after the quantity, so the way the total is written is not fixed here.
    EXPECT_TRUE(lines[1].startsWith(Q("1;\"ООО \"\"Канцторг\"\"\";10;"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(Q("2;\"O'Brien; партнер\";100;"))) << lines[2].toStdString();
    EXPECT_EQ(form.DataSet().RecNo(), 1) << "the cursor stays where it was";

    // The folder in this path was never created, so the file cannot be opened for writing.
    const QString blocked = dir.filePath(Q("нет такой папки/journal.xlsx"));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(form.SaveAs(blocked, gefXlsx));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("journal.xlsx"))) << answers.Requests()[0].Text.toStdString();
    EXPECT_FALSE(QFile::exists(blocked));
}

TEST_F(MDViewPreview, FilteringByAValueWithAQuoteKeepsItOneValue) {
    TAnsweredView form;
    form.SetupNodeForm(*journal, *journal->Params(), {});
    FillRows(form);
    TQzDBGrid& grid = *form.Grid();
    // Record numbers start at 1 and model rows at 0, so record 2 and index row 1 are the same row,
    // the first of the two O'Brien rows.
    form.DataSet().SetRecNo(2);
    grid.setCurrentIndex(grid.model()->index(1, grid.ColumnOfField(Q("CUSTOMER"))));
    // The flag goes both ways: it enters as true, and comes back false once the window has carried
    // out the action itself.
    bool allow = true;
    form.BeforeActionExecute(actAutoFilter, allow);
    EXPECT_FALSE(allow);
    TMDBrowserItem* item = form.Items().GetItem(0);
    // The apostrophe is doubled inside the literal and the semicolon stays part of the value, so
    // the filter is still a single comparison.
    EXPECT_EQ(item->Filter(), Q("CUSTOMER = 'O''Brien; партнер'"));
    EXPECT_EQ(form.DataSet().RecordCount(), 2);
    // The previous call left the flag false, and a false flag going in counts as a refusal, so it
    // is set again.
    allow = true;
    form.BeforeActionExecute(actDelFilter, allow);
    EXPECT_FALSE(item->Filtered());
    EXPECT_EQ(form.DataSet().RecordCount(), 3);
    allow = false;
    form.BeforeActionExecute(actGotoNext, allow);
    EXPECT_FALSE(allow) << "a script or item that refused keeps it refused";
}

TEST_F(MDViewPreview, TheFilterRowOverManyRowsAsksBeforeReadingThemAll) {
    TAnsweredView form;
    form.SetupNodeForm(*journal, *journal->Params(), {});
    // Three rows more than the limit, so the question is due whether or not the limit itself
    // counts.
    FillRows(form, TfrmMDViewPreview::AutoFilterAskRecords);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
    form.SetAutoFilter(true);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, RSViewLoadAllRecords);
    // Answering "no" refuses only the reading of all rows; the filter row is still switched on.
    EXPECT_TRUE(form.AutoFilter());
    EXPECT_FALSE(form.Grid()->LoadAllRecords());
}

} // namespace
