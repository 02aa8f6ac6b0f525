// The exports to Excel and Word and the import from Excel on a demo site of the test's own (the
// real ServerHost on SQLite, the administrator logged in), with the demo's templates in the
// site's Reports folder: the price list goes into a copy of its workbook and reads back; the
// invoice lists the orders in the export's order; three selected rows of a workbook become three
// orders read back from the server. Shown files go to a viewer of the test's own.

#include "formkit/DocExport.h"
#include "formkit/XlsExport.h"
#include "formkit/XlsImport.h"

#include "FormKitSite.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzParamsPropertyGrid.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <formrun/FormRunUtils.h>
#include <formrun/MDNodeRunner.h>
#include <formrun/MDScriptHandler.h>
#include <formrun/QzDBItemGrid.h>
#include <formrun/frmMDBrowser.h>
#include <modkit/FormClasses.h>
#include <modkit/QzHandlerModules.h>
#include <office/DocxDocument.h>
#include <office/OfficeViewer.h>
#include <office/XlsxBook.h>
#include <office/XlsxWorkbook.h>
#include <widgets/BarManager.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The console's catalog services, running the documents they are asked for as the console runs
// a ".class" module node: with the caller's parameters merged into the node's.
class RunningContents : public FakeContents {
public:
    using FakeContents::FakeContents;
    // Each module is held here from its run until TearDown, so the forms that LastStarted hands
    // out as raw pointers stay owned for the whole test. A module is added before it executes, so
    // the last entry may be one whose run failed and whose form is null.
    std::vector<std::shared_ptr<TCustomQzModule>> started;

    // The inherited call comes first and its result is dropped; the module made here is what the
    // caller gets. A node that is not found, or is not a document node, gives null and adds
    // nothing to the started list.
    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override {
        FakeContents::RunNodeByID(nodeID, contentsID, params, formStyle, paramsMode);
        auto* node = dynamic_cast<TCustomQzDocumentNode*>(FindNode(nodeID, contentsID));
        if (!node) return nullptr;
        auto module =
            TCustomQzModule::Create(ModuleClassOf<TQzHandlerModule>(QStringLiteral("TQzHandlerModule")), node,
                                    QString(), drmMDIChild, params, paramsMode);
        // Stored before Execute, so the module stays owned even when Execute fails and the caller
        // receives null.
        started.push_back(module);
        return module->Execute(femDefault, nullptr, true) ? module : nullptr;
    }
};

// Each test of this fixture runs once for each engine instantiated at the end, and GetParam tells
// which one. Where the engines differ, in required fields and in generated keys, the tests branch
// on it.
struct OfficeReadForms : ::testing::TestWithParam<TSqlEngine>, FormKitSite {
    std::shared_ptr<RunningContents> contents = std::make_shared<RunningContents>(log);
    QStringList shown;
    // Read while the fixture is being constructed, before SetUp points the setting at the site's
    // folder. Reading it any later would save the test's own path, and TearDown would then restore
    // the wrong one.
    QString savedReports = DeskClientSettings().Value(TDeskValue::ReportsDir);

    void SetUp() override {
        StartSite(GetParam());
        // A fatal assertion leaves only the function it stands in, so a failed or skipped
        // StartSite comes back here as a normal return and has to be checked for. GoogleTest calls
        // TearDown even after this early return, so the clean-up also runs for a set-up that
        // stopped halfway.
        if (HasFatalFailure() || IsSkipped()) return;
        DeskClientSettings().SetValue(TDeskValue::ReportsDir, session.site->Path(Q("Reports")));
        LogIn(Q("admin"), AdminPassword);
        if (HasFatalFailure()) return;
        RegisterFormClass(FormClassOf<TfrmXLSExport>(XLSExportClassName));
        RegisterFormClass(FormClassOf<TfrmXlsImport>(XlsImportClassName));
        RegisterFormClass(FormClassOf<TfrmDocExport>(DocExportClassName));
        RegisterMDFormClass(FormClassOf<TfrmMDBrowser>(MDBrowserFormClassName), QString());
        UseDemoCatalog(contents);
        // The callback captures the fixture, so TearDown has to take it away before the fixture is
        // destroyed. Returning true reports the file as shown, and the tests read the list to see
        // which files were passed on and in what order.
        SetOfficeFileViewer([this](const QString& file) {
            shown << file;
            return true;
        });
    }

    void TearDown() override {
        // The order matters: the forms of the started modules are closed while the list still
        // holds the modules, and only then is the list cleared. The form classes are unregistered
        // after the windows are closed, and the session, on whose site everything ran, ends last.
        for (const auto& module : contents->started)
            if (QWidget* form = module->GetForm()) form->close();
        contents->started.clear();
        CloseForms();
        SetOfficeFileViewer(nullptr);
        ContentsInterface.reset();
        UnRegisterMDFormClass(MDBrowserFormClassName);
        UnRegisterFormClass(DocExportClassName);
        UnRegisterFormClass(XlsImportClassName);
        UnRegisterFormClass(XLSExportClassName);
        DeskClientSettings().SetValue(TDeskValue::ReportsDir, savedReports);
        session.EndSession(HasFailure());
    }

    // The module node run as the console runs a ".class" module; the form it opened.
    QWidget* Open(TCustomQzDocumentNode& node) { return RunModule(node); }

    // The browser window of a table node, as the forms runner opens it.
    TfrmMDBrowser* OpenBrowser(const TGUID& id) {
        auto module = TCustomQzModule::Create(ModuleClassOf<TMDBrowserModule>(Q("TMDBrowserModule")),
                                              &Node(id), QString(), drmMDIChild, nullptr, rpmMergeConvert);
        // Kept before Execute, so the module outlives this function; the returned form pointer is
        // raw and the caller does not own it.
        modules.push_back(module);
        if (!module->Execute(femDefault, nullptr, true)) return nullptr;
        return qobject_cast<TfrmMDBrowser*>(module->GetForm());
    }

    // The entries of a window's "Сервис" by caption.
    static QHash<QString, TBarButton*> ServiceEntries(QWidget& form) {
        // A window without the submenu gives an empty hash, so the caller's check for a caption
        // fails with a message rather than on a null pointer. Links to items other than buttons
        // are passed over, and of two buttons with the same caption the later one wins.
        QHash<QString, TBarButton*> entries;
        auto* service = form.findChild<TBarSubItem*>(Q("SubMenu_Advanced"));
        if (!service) return entries;
        EXPECT_EQ(service->Caption(), Q("Сервис"));
        for (int i = 0; i < service->ItemLinks().Count(); ++i)
            if (auto* button = qobject_cast<TBarButton*>(service->ItemLinks().Items(i)->Item()))
                entries.insert(button->Caption(), button);
        return entries;
    }

    // The form the last run of the catalog services opened.
    template <typename Form> Form* LastStarted() {
        // Null has several causes: nothing was started, the last module has no form, or its form
        // is of another class. Callers therefore assert the result before using it.
        return contents->started.empty() ? nullptr : qobject_cast<Form*>(contents->started.back()->GetForm());
    }

    // The run parameters of a demo node, with the caller's items added as the browser adds them.
    static void RunParams(TQzParams& params, TCustomQzDocumentNode& node, TMDBrowserItems& items) {
        // The node's own parameters come first and the hidden one is added to them. It carries the
        // address of the caller's items, so the items must outlive the parameters and any form set
        // up with them.
        params.Assign(*node.Params());
        params
            .CreateParamEx(TFieldType::ftUnknown, MDBrowserItemsName, QString(), QString(), poHidden,
                           TParamType::ptInput)
            ->SetValue(Variant::FromObject(&items));
    }

    // The rows of a provider as the server holds them now, "field:field..." in key order.
    QStringList Stored(const TGUID& node, const QStringList& fields) {
        // A cast to a reference throws std::bad_cast when the node is not a table node, which
        // fails the test at once instead of passing a null pointer on.
        auto& table = dynamic_cast<TMDTableNode&>(Node(node));
        // A connection and dataset of its own keep this reading apart from the caller's grid: rows
        // that are only appended there and not yet saved do not show up here.
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TQzADOClientDataSet rows;
        rows.SetRemoteServer(&broker);
        rows.SetProviderName(table.GetValidProviderName());
        rows.Open();
        // The sort field need not be among the fields asked for. Callers compare by position or by
        // whole line, so the order has to be fixed here and not left to the database.
        rows.SetSort(Q("ID"));
        QStringList values;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            QStringList texts;
            for (const QString& field : fields)
                texts << rows.FieldByName(field)->AsString();
            // An imported order reads "902:1:2:20:Товар". The separator is not escaped, so a
            // caller that splits the line again depends on values without a colon.
            values << texts.join(u':');
        }
        rows.Close();
        return values;
    }
};

// The calling form of the invoice and the import: the orders in a grid of their own.
struct TOrdersCaller {
    // Members are destroyed in reverse order: the items and the item grid go before the grid, the
    // grid before its source, the source before the dataset, and the dataset before its
    // connection. The item grid is built on the address of the grid, so it must also stay declared
    // after it.
    TQzConnectionBroker broker;
    TQzADOClientDataSet orders;
    TDataSource source;
    TQzDBGrid grid;
    std::unique_ptr<TQzDBItemGrid> itemGrid = std::make_unique<TQzDBItemGrid>(&grid);
    TMDBrowserItems items;

    explicit TOrdersCaller(TMDTableNode& node) {
        broker.SetBusinessModule(MDBrowserBusinessModule);
        orders.SetRemoteServer(&broker);
        orders.SetProviderName(node.GetValidProviderName());
        TQzParams params;
        params.Assign(*node.Params());
        orders.SetParams(params);
        orders.Open();
        orders.SetSort(Q("ID"));
        source.SetDataSet(&orders);
        grid.SetDataSource(&source);
        // Select addresses records by their row in the grid's model, so the rows are wanted there
        // from the start and not only as the user scrolls.
        grid.SetLoadAllRecords(true);
        grid.CreateDefaultColumns();
        items.Add(&orders, &source, itemGrid.get(), Q("Заказы"));
    }
    // The destructor body runs before any member is destroyed, so the grid lets go of the source
    // while both are still whole.
    ~TOrdersCaller() { grid.SetDataSource(nullptr); }

    // Records are counted from 0 in ID order. They are selected one by one in the order given,
    // which makes the last one current and keeps the order of selection that the invoice depends
    // on. An empty list only clears the selection.
    void Select(const std::vector<int>& records) {
        grid.SetMultiSelect(true);
        grid.selectionModel()->clearSelection();
        for (int record : records)
            grid.selectionModel()->setCurrentIndex(grid.model()->index(record, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// The day numbers the database may call today between two moments: SQLite's CURRENT_DATE is
// the UTC day, PostgreSQL's the session's, and the test may run across a midnight.
std::pair<qint64, qint64> DaysBetween(const QDateTime& first, const QDateTime& last) {
    // Day numbers count from this date, so 1 January 1900 is day 2 and 1 March 1900 is day 61. The
    // range takes the earlier of the local and UTC days at the start and the later at the end:
    // 01:00 on the 10th at UTC+3 is still the 9th in UTC, so both the 9th and the 10th pass.
    const QDate zero(1899, 12, 30);
    return {zero.daysTo(std::min(first.date(), first.toUTC().date())),
            zero.daysTo(std::max(last.date(), last.toUTC().date()))};
}

TEST_P(OfficeReadForms, ThePriceListGoesIntoACopyOfItsWorkbookAndReadsBack) {
    // Taken before the form is even opened, so the moment the database is asked for its date
    // surely falls between this time and the one taken at the check.
    const QDateTime started = QDateTime::currentDateTime();
    auto* form = qobject_cast<TfrmXLSExport*>(Open(Node(DemoPriceListExportNode)));
    ASSERT_NE(form, nullptr);
    form->show();
    EXPECT_EQ(form->edXLSFile()->text(), DemoPriceListTemplate);
    EXPECT_EQ(form->Sheet(), 1);
    ASSERT_TRUE(form->CanExport());

    QString written;
    {
        // The question after the export is answered with yes, which is why the viewer's list must
        // hold the file below. The test of the service menus answers no and expects a written file
        // that is not shown.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        written = form->Export();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSXlsExportDone);
    }
    const QString expected = QDir(QzDocumentsFolder()).filePath(DemoPriceListTemplate);
    EXPECT_EQ(QFileInfo(written).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    EXPECT_EQ(shown, QStringList{written});
    EXPECT_FALSE(form->cdsData().Active());

    // Every goods row of the server is a line of the copy, numbers as numbers.
    const TXlsxTable table = TXlsxBook::Open(written).ReadTable(Q("Товары"));
    // The fields are named in the order of the sheet's columns, and row r of the copy is compared
    // with line r here. The check therefore also requires the export to write the goods in ID
    // order.
    const QStringList stored = Stored(DemoGoodsNode, {Q("ID"), Q("NAME"), Q("UNIT"), Q("PRICE"), Q("QTY")});
    ASSERT_EQ(table.rows.size(), std::size_t(stored.size()));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<Variant>& row = table.rows[r];
        ASSERT_EQ(row.size(), 5u);
        // The cell types are checked on their own, because the comparisons below look only at
        // converted values and would not tell a number from a text with the same digits.
        EXPECT_TRUE(row[0].IsNumeric() && row[3].IsNumeric() && row[4].IsNumeric()) << r;
        const QStringList fields = stored[int(r)].split(u':');
        EXPECT_EQ(row[0].ToInt(), fields[0].toInt());
        EXPECT_EQ(row[1].ToString(), fields[1]);
        EXPECT_EQ(row[2].ToString(), fields[2]);
        EXPECT_DOUBLE_EQ(row[3].ToDouble(), QString(fields[3]).replace(u',', u'.').toDouble());
        EXPECT_EQ(row[4].ToInt(), fields[4].toInt());
    }
    // The cell named "Дата" holds the day of the export, as a date.
    const TXlsxBook copy = TXlsxBook::Open(written);
    TXlsxArea dateCell;
    ASSERT_TRUE(copy.Resolve(Q("Дата"), 0, dateCell));
    const TXlsxCell* date =
        copy.Sheets()[std::size_t(dateCell.sheet)].Cell(dateCell.first.Row, dateCell.first.Col);
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->isDate);
    const auto [firstDay, lastDay] = DaysBetween(started, QDateTime::currentDateTime());
    // The cast drops the fraction, so a time of day in the cell does not matter: only the whole
    // day is compared with the range.
    EXPECT_GE(qint64(date->value.number), firstDay);
    EXPECT_LE(qint64(date->value.number), lastDay);
    // The template itself is left as it was.
    EXPECT_TRUE(TXlsxBook::Open(session.site->Path(Q("Reports/") + DemoPriceListTemplate))
                    .ReadTable(Q("Товары"))
                    .rows.empty());
}

TEST_P(OfficeReadForms, AWorkbookOutsideTheReportsFolderOrDamagedIsRefusedWithAMessage) {
    auto* form = qobject_cast<TfrmXLSExport*>(Open(Node(DemoPriceListExportNode)));
    ASSERT_NE(form, nullptr);
    // The content begins with the signature of a ZIP archive, the container of an xlsx file, but
    // no archive follows. Extension and first bytes look right, so the refusal has to come from
    // reading the file itself.
    session.site->Write(Q("Reports/Битая.xlsx"), QByteArray("PK\x03\x04 not a workbook"));
    const struct {
        QString Name;
        QString Message;
    } cases[] = {
        // The workbook named by its file alone: no folder of the machine in the box.
        {Q("../Bin/ServerHost.ini"), RSXlsBookOutsideReports.arg(Q("ServerHost.ini"))},
        {session.site->Path(Q("Bin/ServerHost.ini")), RSXlsBookOutsideReports.arg(Q("ServerHost.ini"))},
        {Q("Битая.xlsx"), RSXlsBookNotOpened.arg(Q("Битая.xlsx"), QString())},
        {Q("Нет такой.xlsx"), RSXlsBookNotOpened.arg(Q("Нет такой.xlsx"), QString())},
    };
    // The same form is used for every case, so a refusal must also leave it able to try the next
    // name. The first two cases reach one file outside the folder by a relative and by an absolute
    // path, and both must give the same message.
    for (const auto& c : cases) {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(form->OpenBook(c.Name)) << c.Name.toStdString();
        ASSERT_EQ(answers.Requests().size(), 1u) << c.Name.toStdString();
        // The reason that fills the second place of the message depends on the failure, so it is
        // left empty here and only the beginning is compared. Trimming removes white space left at
        // the end by the empty reason.
        EXPECT_TRUE(answers.Requests()[0].Text.startsWith(c.Message.trimmed()))
            << answers.Requests()[0].Text.toStdString();
    }
    EXPECT_EQ(form->edXLSFile()->text(), DemoPriceListTemplate) << "the workbook open before stays";
}

TEST_P(OfficeReadForms, TheInvoiceListsTheOrdersInTheExportsOrder) {
    auto& orders = dynamic_cast<TMDTableNode&>(Node(DemoOrdersNode));
    // Selected holds row numbers from 0, Ids the keys expected in the document. Row 2 alone is
    // order 3, so orders 1 to 3 are listed. Rows 0, 3 and 1 are orders 1, 4 and 2, and read from
    // the last selected back they give 2, 4, 1.
    const struct {
        const char* Case;
        std::vector<int> Selected;
        QStringList Ids;
    } cases[] = {
        {"no selection: every order in order", {}, {Q("1"), Q("2"), Q("3"), Q("4"), Q("5")}},
        {"one selected: it and those before it", {2}, {Q("1"), Q("2"), Q("3")}},
        {"several: bottom-up in the order of selection", {0, 3, 1}, {Q("2"), Q("4"), Q("1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // A new caller for each case, so neither the selection nor the current record carries
        // over. It is declared before the parameters and the form, which use its items, and is
        // therefore destroyed after them.
        TOrdersCaller caller(orders);
        caller.Select(c.Selected);
        ASSERT_EQ(caller.grid.selectionModel()->selectedRows().size(), qsizetype(c.Selected.size()));
        TQzParams params;
        RunParams(params, Node(DemoInvoiceExportNode), caller.items);
        params.FindParam(Q("Номер"))->SetAsString(Q("15"));
        // The value contains the very marker it replaces. A replacement that searched its own
        // result again would find the marker once more; here it must stay in the document as plain
        // text.
        params.FindParam(Q("Покупатель"))->SetAsString(Q("ООО «###Покупатель&»"));
        TfrmDocExport form;
        form.Setup(params);
        EXPECT_EQ(form.edFileName()->text(), DemoInvoiceTemplate);
        // The hidden parameter with the caller's items serves the export alone and must not appear
        // among the parameters offered for input.
        EXPECT_EQ(form.EnterParams()->Params().FindParam(MDBrowserItemsName), nullptr);
        const QString written = form.Export();
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(QzDocumentsFolder()).absoluteFilePath());
        EXPECT_EQ(shown.last(), written);

        const TDocxDocument doc = TDocxDocument::Open(written);
        // Tables, rows and columns of the document are counted from 1, and row 1 is the heading.
        // Five orders therefore make six rows, and the loop below starts at row 2.
        ASSERT_EQ(doc.RowCount(1), 1 + int(c.Ids.size()));
        QStringList ids;
        for (int row = 2; row <= doc.RowCount(1); ++row)
            ids << doc.CellText(1, row, 1);
        EXPECT_EQ(ids, c.Ids);
        // The caller's dataset is moved to the first order listed, so its quantity can be compared
        // with the third cell of row 2. In the last case that is order 2, not the first order of
        // the dataset.
        ASSERT_TRUE(caller.orders.Locate(Q("ID"), Variant(c.Ids[0].toInt())));
        EXPECT_EQ(doc.CellText(1, 2, 3), caller.orders.FieldByName(Q("QTY"))->AsString());
        const QString text = doc.Text();
        EXPECT_TRUE(text.contains(Q("Накладная № 15"))) << text.toStdString();
        EXPECT_TRUE(text.contains(Q("Покупатель: ООО «###Покупатель&»")))
            << "a value is never searched again";
        EXPECT_FALSE(text.contains(Q("###Номер&")));
    }
}

TEST_P(OfficeReadForms, AnInvoiceWithoutItsTemplateOrCallerWritesNothingAndSaysWhy) {
    auto& orders = dynamic_cast<TMDTableNode&>(Node(DemoOrdersNode));
    TOrdersCaller caller(orders);
    {
        TQzParams params;
        RunParams(params, Node(DemoInvoiceExportNode), caller.items);
        // The node's template name is replaced in this run's parameters by a file that does not
        // exist. Setup still goes through, and the failure is reported by Export with one message
        // and an empty result.
        params.FindParam(Q("_TempFile_"))->SetAsString(Q("Нет такого.docx"));
        TfrmDocExport form;
        form.Setup(params);
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_TRUE(form.Export().isEmpty());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.startsWith(
            RSDocTemplateNotOpened.arg(Q("Нет такого.docx"), QString()).trimmed()));
    }
    {
        TQzParams params;
        RunParams(params, Node(DemoInvoiceExportNode), caller.items);
        // The step up leads out of the documents folder, so the export must refuse the name before
        // writing anything. This message has no variable part and is compared whole, together with
        // the two buttons of its dialog.
        params.FindParam(Q("_TagFile_"))->SetAsString(Q("../Накладная.docx"));
        TfrmDocExport form;
        form.Setup(params);
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_TRUE(form.Export().isEmpty());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSDocOutputOutsideDocuments);
        EXPECT_EQ(answers.Requests()[0].Captions(), (QStringList{Q("OK"), RSOpenFolder}));
    }
    {
        TQzParams params;
        // The parameters come straight from the node, without RunParams, so the form finds no
        // caller to take orders from.
        params.Assign(*Node(DemoInvoiceExportNode).Params());
        TfrmDocExport form;
        // The scope is opened before Setup, so a dialog raised by either Setup or Export gets its
        // answer. Two are expected in all, and the first must name the missing source.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
        form.Setup(params);
        EXPECT_TRUE(form.Export().isEmpty());
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, RSDocExportNoSource);
    }
    // Checked after all three refusals: nothing reached the viewer, and no half-made copy was left
    // under the template's name.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(QzDocumentsFolder()).filePath(DemoInvoiceTemplate)));
}

TEST_P(OfficeReadForms, ThreeSelectedRowsOfAWorkbookBecomeThreeOrdersOnTheServer) {
    // A workbook of the user's: five orders on the sheet "Заказы", the dates as dates; the third
    // has no quantity and no price.
    const QString file = QDir(session.appData.path()).filePath(Q("заказы.xlsx"));
    {
        TXlsxWorkbook book;
        TXlsxWorksheet& sheet = book.AddSheet(Q("Заказы"));
        const QStringList titles = {Q("Номер"),      Q("Покупатель"), Q("Товар"),
                                    Q("Количество"), Q("Дата"),       Q("Цена")};
        for (int c = 0; c < titles.size(); ++c)
            sheet.SetText(0, c, titles[c]);
        // Rows and columns of the sheet are counted from 0, and row 0 holds the titles. Row 2 gets
        // number 902, customer 1 + 0 = 1, goods 2, quantity 20 and price 25; row 5 gets 905,
        // customer 1 + 1 = 2, goods 5 and quantity 50.
        for (int r = 1; r <= 5; ++r) {
            sheet.SetNumber(r, 0, 900 + r);
            sheet.SetNumber(r, 1, 1 + r % 2);
            sheet.SetNumber(r, 2, r);
            if (r != 3) sheet.SetNumber(r, 3, 10 * r);
            sheet.SetNumber(r, 4, 46372);
            // A workbook stores a date as a number, and only the cell's format marks it as a date.
            // Without this line the column would be read as plain numbers.
            sheet.Format(r, 4).NumberFormat = Q("dd.mm.yyyy");
            if (r != 3) sheet.SetNumber(r, 5, 12.5 * r);
        }
        book.SaveToFile(file);
    }
    auto& orders = dynamic_cast<TMDTableNode&>(Node(DemoOrdersNode));
    TOrdersCaller caller(orders);
    const int before = caller.orders.RecordCount();
    // The price of an order line is the goods' own: SQLite reports the sub-select of their NOT
    // NULL column as a required field the import must fill; PostgreSQL gives it as read-only, a
    // field the import leaves alone.
    const TField& price = *caller.orders.FieldByName(Q("PRICE"));
    if (GetParam() == TSqlEngine::SQLite) EXPECT_TRUE(price.Required() && !price.ReadOnly());
    if (GetParam() == TSqlEngine::PostgreSQL) EXPECT_TRUE(price.ReadOnly());
    TfrmXlsImport form;
    TQzParams params;
    RunParams(params, Node(DemoOrdersImportNode), caller.items);
    form.Setup(params);
    // The import works on the caller's own dataset, not on a copy, so the imported rows appear
    // there as unsaved changes until ApplyUpdates sends them.
    ASSERT_EQ(form.Target(), &caller.orders);

    form.SetFile(file);
    // An area name that the workbook lacks must give one message and a false result, and leave the
    // form usable: the same form opens the right area next.
    form.edAreaName()->setText(Q("Нет такой"));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(form.OpenArea());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.startsWith(RSXlsImportReadError));
    }
    form.edAreaName()->setText(Q("Заказы"));
    ASSERT_TRUE(form.OpenArea());
    // The title row gives the column names and is not counted, so six sheet rows are five records.
    EXPECT_EQ(form.cdsSrc().RecordCount(), 5);

    TXlsImportInspector& insp = *form.insp();
    // The place of a field in the inspector is looked up by name each time. A missing field is
    // recorded as a failure and gives -1, since the ASSERT macros cannot be used in a function
    // that returns a value.
    const auto row = [&insp](const char* field) {
        for (int r = 0; r < insp.rowCount(); ++r)
            if (insp.FieldName(r) == Q(field)) return r;
        ADD_FAILURE() << "no row for " << field;
        return -1;
    };
    insp.DropColumn(row("ID"), Q("Номер"));
    insp.DropColumn(row("CUSTOMER"), Q("Покупатель"));
    insp.DropColumn(row("GOODS"), Q("Товар"));
    insp.DropColumn(row("QTY"), Q("Количество"));
    insp.DropColumn(row("ORDER_DATE"), Q("Дата"));
    insp.DropColumn(row("PRICE"), Q("Цена"));
    // Typed by hand, a source column's name is a text like any other.
    insp.SetTypedText(row("NOTE"), Q("Товар"));
    // The tag tells the two kinds of row apart: 1 takes the value from a source column, 0 writes
    // the text itself. This is why every imported order ends up with the note "Товар" and not with
    // a goods number.
    EXPECT_EQ(insp.Tag(row("QTY")), 1);
    EXPECT_EQ(insp.Tag(row("NOTE")), 0);

    // Multiple selection has to be on before rows are selected, because the checks below choose
    // three at a time.
    form.btMulti()->setChecked(true);
    QItemSelectionModel* selection = form.grFile()->selectionModel();
    const auto select = [&](std::initializer_list<int> records) {
        selection->clearSelection();
        for (int record : records)
            selection->setCurrentIndex(form.grFile()->model()->index(record, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    EXPECT_EQ(insp.RowReadOnly(row("PRICE")), price.ReadOnly());
    EXPECT_EQ(insp.Text(row("PRICE")).isEmpty(), price.ReadOnly()) << "a read-only field takes no drop";

    // A chosen row without a value the target needs: nothing is appended and the message says
    // which row and field.
    const auto refused = [&](std::initializer_list<int> records, int line, const char* field) {
        SCOPED_TRACE(field);
        select(records);
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
            EXPECT_EQ(form.Import(), 0);
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text,
                      RSXlsImportMissingValue.arg(line).arg(
                          Q("Заказы"), caller.orders.FieldByName(Q(field))->DisplayName()));
        }
        // In the first refusal the record before the faulty one is complete, so an import that
        // kept what it had already appended would show here. The dataset must also be back in
        // browse state, ready for the next attempt.
        EXPECT_EQ(caller.orders.RecordCount(), before);
        EXPECT_EQ(caller.orders.GetChangeCount(), 0);
        EXPECT_EQ(caller.orders.State(), TDataSetState::dsBrowse);
    };
    refused({1, 2, 4}, 3, "QTY");
    if (!price.ReadOnly()) {
        insp.SetTypedText(row("PRICE"), QString());
        refused({1, 3, 4}, 2, "PRICE");
        insp.DropColumn(row("PRICE"), Q("Цена"));
    }

    select({1, 3, 4});
    {
        // Nothing is to be asked: whatever shows is the failure.
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        EXPECT_EQ(form.Import(), 3);
        for (const TQzDialogRequest& request : answers.Requests())
            ADD_FAILURE() << "shown while importing: " << request.Text.toStdString();
    }
    EXPECT_EQ(caller.orders.RecordCount(), before + 3);

    // The rows reach the server as changed rows of the orders' provider.
    {
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        caller.orders.ApplyUpdates(0);
        for (const TQzDialogRequest& request : answers.Requests())
            ADD_FAILURE() << "shown while saving: " << request.Text.toStdString();
    }
    EXPECT_EQ(caller.orders.GetChangeCount(), 0);
    // Read through a separate connection, so the lines prove what the server stores and not what
    // the caller's dataset still holds in memory.
    const QStringList stored =
        Stored(DemoOrdersNode, {Q("ID"), Q("CUSTOMER"), Q("GOODS"), Q("QTY"), Q("NOTE")});
    EXPECT_EQ(stored.size(), before + 3);
    // Records 1, 3 and 4 are sheet rows 2, 4 and 5. Row 4, for example, gives 904, customer 1 + 0
    // = 1, goods 4 and quantity 40.
    for (const char* line : {"902:1:2:20:Товар", "904:1:4:40:Товар", "905:2:5:50:Товар"})
        EXPECT_TRUE(stored.contains(Q(line))) << line << " in " << stored.join(u'|').toStdString();
    EXPECT_FALSE(stored.join(u'|').contains(Q("901:"))) << "an unselected row stays out";
}

TEST_P(OfficeReadForms, TheServiceItemsOfTheGoodsAndTheOrdersAreInTheirServiceMenusAndRun) {
    // "Товары": the price list into a copy of its template, and the goods' import with the units'
    // pick list.
    TfrmMDBrowser* goods = OpenBrowser(DemoGoodsNode);
    ASSERT_NE(goods, nullptr);
    goods->show();
    QHash<QString, TBarButton*> entries = ServiceEntries(*goods);
    ASSERT_TRUE(entries.contains(Q("Прайс-лист в Excel"))) << entries.keys().join(u'|').toStdString();
    ASSERT_TRUE(entries.contains(Q("Товары из Excel"))) << entries.keys().join(u'|').toStdString();
    // The click runs the node through the catalog services set in SetUp, which add the module to
    // their list, so its form can be fetched on the next line. If it did not open, the log of the
    // run is printed.
    entries[Q("Прайс-лист в Excel")]->Click();
    auto* price = LastStarted<TfrmXLSExport>();
    ASSERT_NE(price, nullptr) << log.join(u'\n').toStdString();
    price->show();
    EXPECT_EQ(price->windowTitle(), Q("Прайс-лист в Excel"));
    ASSERT_TRUE(price->CanExport());
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
        const QString written = price->Export();
        ASSERT_FALSE(written.isEmpty());
        EXPECT_FALSE(TXlsxBook::Open(written).ReadTable(Q("Товары")).rows.empty());
    }
    EXPECT_TRUE(shown.isEmpty()) << "not shown when the user said no";

    entries[Q("Товары из Excel")]->Click();
    auto* goodsImport = LastStarted<TfrmXlsImport>();
    ASSERT_NE(goodsImport, nullptr) << log.join(u'\n').toStdString();
    goodsImport->show();
    // The import opened from the menu must write into the dataset of the window it was called
    // from, so that the window's own saving can send the new row.
    EXPECT_EQ(goodsImport->Target(), &goods->cdsMDBrowser());
    TXlsImportInspector& insp = *goodsImport->insp();
    int unit = -1;
    for (int r = 0; r < insp.rowCount(); ++r)
        if (insp.FieldName(r) == Q("UNIT")) unit = r;
    ASSERT_GE(unit, 0);
    EXPECT_EQ(insp.PickDescriptions(unit),
              (QStringList{Q("штука"), Q("пачка"), Q("упаковка"), Q("килограмм")}));
    insp.SetTypedText(unit, Q("упаковка"));
    // A description chosen from the list is translated into the value stored for it: "упаковка"
    // becomes "упак.". The stored line checked further down shows the same short form.
    EXPECT_EQ(insp.TypedValue(unit), Q("упак."));
    insp.SetTypedText(unit, Q("ящик"));
    EXPECT_EQ(insp.TypedValue(unit), Q("ящик")) << "a text off the list is written as typed";
    for (int r = 0; r < insp.rowCount(); ++r)
        if (r != unit) EXPECT_TRUE(insp.PickDescriptions(r).isEmpty()) << insp.FieldName(r).toStdString();
    // One goods row of a workbook, its unit chosen from the list.
    const QString file = QDir(session.appData.path()).filePath(Q("товары.xlsx"));
    {
        TXlsxWorkbook book;
        TXlsxWorksheet& sheet = book.AddSheet(Q("Товары"));
        const QStringList titles = {Q("Код"), Q("Категория"), Q("Товар"), Q("Цена"), Q("Остаток")};
        for (int c = 0; c < titles.size(); ++c)
            sheet.SetText(0, c, titles[c]);
        // This number is not used: the code column is missing from the map of dropped columns
        // below, so the new row's key has to come from elsewhere. The workbook has no unit column
        // either, and the unit is typed instead.
        sheet.SetNumber(1, 0, 950);
        sheet.SetNumber(1, 1, 4);
        sheet.SetText(1, 2, Q("Скрепки 28 мм"));
        sheet.SetNumber(1, 3, 35.5);
        sheet.SetNumber(1, 4, 100);
        book.SaveToFile(file);
    }
    goodsImport->SetFile(file);
    goodsImport->edAreaName()->setText(Q("Товары"));
    ASSERT_TRUE(goodsImport->OpenArea());
    for (int r = 0; r < insp.rowCount(); ++r) {
        const QHash<QString, QString> sources = {{Q("CATEGORY"), Q("Категория")},
                                                 {Q("NAME"), Q("Товар")},
                                                 {Q("PRICE"), Q("Цена")},
                                                 {Q("QTY"), Q("Остаток")}};
        if (sources.contains(insp.FieldName(r))) insp.DropColumn(r, sources[insp.FieldName(r)]);
    }
    // Typed again because the check above left "ящик" in this row. Dropping the columns does not
    // touch the unit, as the map does not name it.
    insp.SetTypedText(unit, Q("упаковка"));
    const int goodsBefore = goods->cdsMDBrowser().RecordCount();
    if (GetParam() == TSqlEngine::SQLite) {
        // The database gives the new row its key; it is saved with the window's changes.
        {
            TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
            EXPECT_EQ(goodsImport->Import(), 1);
            // Import only appends the row to the window's dataset. The window's own saving sends
            // it to the server, and without it the reading below would not find the row.
            EXPECT_TRUE(goods->Saving().SaveData());
            for (const TQzDialogRequest& request : answers.Requests())
                ADD_FAILURE() << "shown while importing: " << request.Text.toStdString();
        }
        const QStringList stored = Stored(DemoGoodsNode, {Q("NAME"), Q("UNIT"), Q("W")});
        EXPECT_TRUE(stored.contains(Q("Скрепки 28 мм:упак.:0"))) << stored.join(u'|').toStdString();
    } else {
        // PostgreSQL wants the goods' key, a hidden column without a row of the import: the
        // dataset refuses the first row, nothing is appended.
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        // Here one dialog is the expected result, so it is counted and its text checked, whereas
        // in the other branch any dialog is a failure. The record and change counts show that the
        // refused row was taken back.
        EXPECT_EQ(goodsImport->Import(), 0);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("должно иметь значение")))
            << answers.Requests()[0].Text.toStdString();
        EXPECT_EQ(goods->cdsMDBrowser().RecordCount(), goodsBefore);
        EXPECT_EQ(goods->cdsMDBrowser().GetChangeCount(), 0);
    }

    // "Заказы": the invoice of the orders, dated by the current order.
    TfrmMDBrowser* orders = OpenBrowser(DemoOrdersNode);
    ASSERT_NE(orders, nullptr);
    orders->show();
    entries = ServiceEntries(*orders);
    ASSERT_TRUE(entries.contains(Q("Накладная"))) << entries.keys().join(u'|').toStdString();
    EXPECT_TRUE(entries.contains(Q("Заказы из Excel")));
    TQzADOClientDataSet& rows = orders->cdsMDBrowser();
    // The current order has to be set before the click, because the invoice takes its date from
    // the current record when it is started.
    ASSERT_TRUE(rows.Locate(Q("ID"), Variant(2)));
    entries[Q("Накладная")]->Click();
    auto* invoice = LastStarted<TfrmDocExport>();
    ASSERT_NE(invoice, nullptr) << log.join(u'\n').toStdString();
    invoice->show();
    const TQzParam* date = invoice->EnterParams()->Params().FindParam(Q("Дата"));
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->AsString().isEmpty());
    const QString written = invoice->Export();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(shown.last(), written);
    const TDocxDocument doc = TDocxDocument::Open(written);
    // Nothing was selected in the window, so every order is listed although the current one is ID
    // 2; the extra row is the heading. The current record decides only the date.
    EXPECT_EQ(doc.RowCount(1), 1 + rows.RecordCount());
    EXPECT_TRUE(doc.Text().contains(Q("от ") + date->AsString())) << doc.Text().toStdString();
}

// Two instantiations instead of one list of values give each engine its own prefix in the test
// names, so the tests of one engine can be chosen with a filter.
INSTANTIATE_TEST_SUITE_P(SQLite, OfficeReadForms, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, OfficeReadForms, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
