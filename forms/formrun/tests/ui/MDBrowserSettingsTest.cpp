// The browser window's own settings and view commands: the value list of find and replace and the
// page panel sizes are written to the node's settings file on close and read back on reopen (a
// damaged value list is dropped, the window still opens; a bottom panel saved closed comes back
// one pixel high), on SQLite and PostgreSQL; the quick filter finds goods by name
// ignoring case and takes quotes and "%" literally; the grid filter and the totals read all rows
// only within their limits.

#include "MDBrowserSite.h"

#include "formrun/DocFormView.h"
#include "formrun/MDSettings.h"

#include <clientkit/QzFormEventHandler.h>
#include <corelib/IniFiles.h>
#include <ctrlkit/QzDBGrid.h>
#include <sqldb/ADORecordset.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// Each test gets a site, settings folder and goods catalog of its own, for the engine passed as
// the parameter. Tests change the settings file or the open window, then reopen or query to see
// the effect.
struct MDBrowserSettings : ::testing::TestWithParam<TSqlEngine>, MDBrowserSite {
    void SetUp() override {
        StartSite(GetParam(), U8("ivanova"));
        // StartSite returns before making the catalog when the session fails, and clearing the
        // navigator needs the catalog. The counts of 7 below rely on the cleared navigator.
        if (catalog) WithoutGoodsNavigator();
    }
    void TearDown() override { StopSite(HasFailure()); }

    // The path hangs on the configuration folder that StartSite sets, so this is for use after
    // SetUp.
    QString SettingsFile() { return GetMDBrowserFileName(DemoGoodsNode); }
};

TEST_P(MDBrowserSettings, TheWindowsKeysAreWrittenOnCloseAndReadOnReopen) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    TMDReplaceValue price;
    price.Field = U8("PRICE");
    price.Value = U8("99.5");
    TMDReplaceValue unit;
    // This entry differs from the first in every part: unchecked, with Cyrillic text, an
    // apostrophe and a percent sign. The first keeps the default Checked, which must come back as
    // true.
    unit.Checked = false;
    unit.Field = U8("UNIT");
    unit.Value = U8("уп'к %");
    form->Import().ReplaceValues().Values = {price, unit};
    {
        // A page panel the window no longer has leaves no key behind.
        TMemIniFile ini(SettingsFile());
        ini.WriteInteger(mdsettings::Settings, mdsettings::PageSizeKey(U8("Bottom")), 0);
        // The edit stays in memory until UpdateFile writes it, and the closing window can only
        // remove a key that is on disk.
        ini.UpdateFile();
    }
    form->close();
    // This drops the modules and runs the deferred deletes, so the next Open builds a new window
    // and the values can come only from the file.
    CloseAll();

    TMemIniFile written(SettingsFile());
    EXPECT_FALSE(written.ReadString(mdsettings::Settings, mdsettings::BufferStream, QString()).isEmpty());
    EXPECT_FALSE(written.ValueExists(mdsettings::Settings, mdsettings::PageSizeKey(U8("Bottom"))));

    TfrmMDBrowser* again = Open(DemoGoodsNode);
    ASSERT_NE(again, nullptr);
    const std::vector<TMDReplaceValue>& values = again->Import().ReplaceValues().Values;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].Field, U8("PRICE"));
    EXPECT_EQ(values[0].Value, U8("99.5"));
    EXPECT_TRUE(values[0].Checked);
    EXPECT_EQ(values[1].Value, U8("уп'к %"));
    EXPECT_FALSE(values[1].Checked);
}

TEST_P(MDBrowserSettings, ADamagedValueListIsDroppedAndTheWindowOpens) {
    // The values fail at different depths: the first cannot be decoded, the second decodes to
    // something other than a list, the third to a list whose element is no replace value.
    for (const char* damaged : {"ZZ", "7B7D", "5B315D"}) { // no hex, "{}", "[1]"
        SCOPED_TRACE(damaged);
        {
            TMemIniFile ini(SettingsFile());
            ini.WriteString(mdsettings::Settings, mdsettings::BufferStream, U8(damaged));
            ini.UpdateFile();
        }
        TfrmMDBrowser* form = Open(DemoGoodsNode);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->Import().ReplaceValues().Values.empty());
        EXPECT_TRUE(form->cdsMDBrowser().Active());
        // The old window must be gone before the next pass plants its value, since closing writes
        // the settings file too.
        CloseAll();
    }
}

TEST_P(MDBrowserSettings, TheQuickFilterFindsGoodsByNameTakingTheTextLiterally) {
    TfrmMDBrowser* form = Open(DemoGoodsNode);
    ASSERT_NE(form, nullptr);
    QComboBox* field = form->ViewCommands().QuickFilterField();
    QLineEdit* text = form->ViewCommands().QuickFilterText();
    ASSERT_EQ(field->objectName(), U8("Menu_FldList"));
    ASSERT_EQ(text->objectName(), U8("Menu_SmartFilter"));
    // Field names as the database spells them (PostgreSQL: lower case).
    const int name = field->findData(U8("NAME"), Qt::UserRole, Qt::MatchFixedString);
    ASSERT_GE(name, 0) << "the goods' name is offered";
    // MatchFixedString ignores case, and findData returns -1 when nothing matches.
    EXPECT_LT(field->findData(U8("PRICE"), Qt::UserRole, Qt::MatchFixedString), 0) << "numbers are not";
    field->setCurrentIndex(name);
    TQzADOClientDataSet& goods = form->cdsMDBrowser();
    // SQLite's own UPPER folds only ASCII, so "ручка" and "РУЧКА" each finding one row shows that
    // Cyrillic folds as well. Wildcards and quotes must find nothing, as no name holds them, while
    // the empty text brings all 7 rows back.
    const struct {
        const char* Text;
        int Rows;
    } cases[] = {{"ручка", 1}, {"РУЧКА", 1}, {"48 лист", 1}, {"а", 7}, {"'", 0},
                 {"%", 0},     {"_", 0},     {"*", 0},       {"", 7},  {"Ручка' or '1'='1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // No events are processed before the count is read, so the filter must take effect inside
        // setText. QLineEdit signals only a changed text, and each case differs from the one
        // before.
        text->setText(U8(c.Text));
        EXPECT_EQ(goods.RecordCount(), c.Rows);
    }
    // For 50%' the percent sign gets a backslash and the quote is doubled, giving 50\%'', and then
    // the outer % signs are added.
    EXPECT_EQ(MDBrowserQuickFilterCondition(U8("NAME"), U8("50%'")),
              U8("UPPER(NAME) like UPPER('%50\\%''%') escape '\\'"));

    text->setText(U8("ручка"));
    form->dgrMDBrowser()->setFocus();
    form->DoGetHandler()->DoActionExecute(actDelFilter);
    EXPECT_TRUE(text->text().isEmpty()) << "removing the filter empties the quick filter";
    // The text had left one row, so 7 shows that the condition left the data set too, not just the
    // edit box.
    EXPECT_EQ(goods.RecordCount(), 7);
}

TEST_P(MDBrowserSettings, PagePanelSizesComeBackAndABottomPanelSavedClosedCanBeTaken) {
    const QString file = GetMDBrowserFileName(DemoCustomersNode);
    const QString key = mdsettings::PageSizeKey(U8("Bottom"));
    {
        TMemIniFile ini(file);
        // The customers' window does have a bottom panel, so here the 0 is read rather than
        // removed as in the goods' window.
        ini.WriteInteger(mdsettings::Settings, key, 0);
        ini.UpdateFile();
    }
    // The customers show their orders on a bottom page panel.
    const auto holder = [](TfrmMDBrowser& form) -> QWidget* {
        // Either the form view or the page control may be missing; the null result is caught by
        // the assertions of the callers.
        QTabWidget* pages = form.FormView() ? form.FormView()->GetPageControls(lplBottom) : nullptr;
        return pages ? pages->parentWidget() : nullptr;
    };
    TfrmMDBrowser* form = Open(DemoCustomersNode);
    ASSERT_NE(form, nullptr);
    form->show();
    QWidget* bottom = holder(*form);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->maximumHeight(), 1) << "saved closed, it comes back one pixel high";
    // setFixedHeight sets both the minimum and maximum height, which is why maximumHeight can
    // stand for the panel's size.
    bottom->setFixedHeight(150);
    QCoreApplication::processEvents();
    form->close();
    CloseAll();
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(TMemIniFile(file).ReadInteger(mdsettings::Settings, key, -1), 150);

    TfrmMDBrowser* again = Open(DemoCustomersNode);
    ASSERT_NE(again, nullptr);
    again->show();
    ASSERT_NE(holder(*again), nullptr);
    EXPECT_EQ(holder(*again)->maximumHeight(), 150);
}

// Every TEST_P above runs once per engine; the plain TEST below needs neither engine nor site.
INSTANTIATE_TEST_SUITE_P(SQLite, MDBrowserSettings, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDBrowserSettings, ::testing::Values(TSqlEngine::PostgreSQL));

// Rows of the goods made here, given to a window without a server.
void FillGoods(TfrmMDBrowser& form, int count) {
    TQzADOClientDataSet rows;
    rows.SetAppServerMode(false);
    rows.FieldDefs().Add(U8("ID"), TFieldType::ftInteger);
    rows.FieldDefs().Add(U8("NAME"), TFieldType::ftString, 80);
    rows.CreateDataSet();
    for (int i = 1; i <= count; ++i)
        rows.AppendRecord({Variant(i), Variant(QString::number(i))});
    form.cdsMDBrowser().SetAppServerMode(false);
    // Marshalling and unmarshalling gives the form a recordset of its own, as the local rows end
    // with this function.
    form.cdsMDBrowser().SetRecordset(TADORecordset::Unmarshal(rows.Recordset()->Marshal(false)));
}

TEST(MDBrowserViewCommands, TheGridFilterAndTheTotalsReadAllRowsWithinTheirLimits) {
    std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    auto& goods = *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
    // The two limits differ at the edge: the filter reads everything only below GridLoadAllLimit
    // and never asks, while the totals still read everything at the limit and ask from one row
    // above it.
    const struct {
        const char* Case;
        int Rows;
        bool Summary; // else the grid filter
        bool Asked;
        bool LoadsAll;
    } cases[] = {
        {"filter below the limit reads all", GridLoadAllLimit - 1, false, false, true},
        {"filter at the limit filters the read rows", GridLoadAllLimit, false, false, false},
        {"totals at the limit do not ask", GridLoadAllLimit, true, false, true},
        {"totals above the limit ask, no keeps them off", GridLoadAllLimit + 1, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TfrmMDBrowser form;
        form.SetupNodeForm(goods, TQzParams(), {});
        FillGoods(form, c.Rows);
        TQzDBGrid& grid = *form.dgrMDBrowser();
        // Starting from false, a later true can only come from the command under test.
        grid.SetLoadAllRecords(false);
        // The answer must be in place before the command runs, because the question is asked
        // inside it. Cases that do not ask leave it unused.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U8("Нет"))});
        if (c.Summary)
            form.ViewCommands().SetGridSummary(grid, true);
        else
            form.ViewCommands().SetGridFilter(grid, true);
        EXPECT_EQ(answers.Requests().size(), c.Asked ? 1u : 0u);
        if (c.Asked) EXPECT_EQ(answers.Requests()[0].Text, RSMDBrowserLoadAllRecords);
        EXPECT_EQ(grid.LoadAllRecords(), c.LoadsAll);
        // The only case that asks is answered with a no, so the footer must stay hidden there.
        if (c.Summary) EXPECT_EQ(grid.ShowFooter(), !c.Asked);
        // The filter goes on in both cases; the limit decides only whether the remaining rows are
        // read first.
        if (!c.Summary) EXPECT_TRUE(grid.FilterActive());
    }
}

} // namespace
