// The spreadsheet-report editor and its field list: the report's data sources following the
// view's providers, the template kept by its short name and opened by the desktop, the texts the
// field list drags, and that the editor writes only when the user finishes and closes its list.

#include "EditorFixture.h"

#include <viewdesign/WrapperEditors.h>
#include <viewdesign/frmXLReportEd.h>
#include <viewdesign/frmXLReportInsp.h>

#include <corelib/QzParams.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/QzProviders.h>
#include <viewrun/XLReport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Plays the user in the file prompts and keeps documents from being opened.
class TRecordingFiles : public TQzFileDialogService {
public:
    bool PromptOpen(TQzFilePrompt& prompt, QWidget*) override {
        // The prompt is copied before FileName is overwritten, so Prompts keeps what the editor
        // asked for and not the answer. An empty Chosen plays a cancelled prompt and returns
        // false.
        Prompts.push_back(prompt);
        prompt.FileName = Chosen;
        return !Chosen.isEmpty();
    }
    void OpenDocument(const QString& fileName) override { Opened << fileName; }

    QString Chosen;
    std::vector<TQzFilePrompt> Prompts;
    QStringList Opened;
};

class SpreadsheetEditor : public EditorFixture {
protected:
    // The kind is set before any editor exists. The member initializers have run by now, so the
    // service handed over is already a live object.
    SpreadsheetEditor() {
        node.SetReportKind(rkXLReport);
        SetQzFileDialogs(files);
    }
    // The file service is set globally, so it is taken out again when the test ends; otherwise
    // this recorder would go on answering prompts after its test.
    ~SpreadsheetEditor() override { SetQzFileDialogs(nullptr); }

    // The editor, the error of its providers (no server here) answered.
    std::unique_ptr<TfrmXLReportEd> Editor(TXLReportWrapper& wrapper) {
        // Holds one answer and covers construction alone: it ends on return, so a test that
        // expects a further dialog must open a scope of its own.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        return std::make_unique<TfrmXLReportEd>(nullptr, wrapper, node, &design);
    }

    // Builds an open dataset with no rows and two fields, ID and NAME, and attaches it to a new
    // provider. The field list test counts on exactly these two fields.
    static TClientDataSet* AddProvider(TProviders& providers, const QString& name) {
        auto* dataSet = providers.CreateDataset<TClientDataSet>();
        dataSet->SetName(name);
        dataSet->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        dataSet->FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 20);
        dataSet->CreateDataSet();
        providers.Add()->SetDataSet(dataSet);
        return dataSet;
    }

    // Flattens the sources, in report order, to "dataset=alias" pairs joined by blanks, so one
    // comparison checks names, aliases and order. A report without sources gives an empty string.
    static QString Sources(const TxlReport& report) {
        QStringList parts;
        for (int i = 0; i < report.DataSources()->Count(); ++i) {
            const TxlDataSource* source = report.DataSources()->GetItem(i);
            parts << source->DataSet() + QLatin1Char('=') + source->Alias();
        }
        return parts.join(QLatin1Char(' '));
    }

    std::shared_ptr<TRecordingFiles> files = std::make_shared<TRecordingFiles>();
    TXLReportWrapper wrapper;
};

TEST_F(SpreadsheetEditor, SourcesFollowProvidersAddedRenamedAndRemoved) {
    const auto editor = Editor(wrapper);
    TProviders& providers = editor->PM().Providers();
    TClientDataSet* orders = AddProvider(providers, QStringLiteral("cdsOrders"));
    AddProvider(providers, QStringLiteral("cdsGoods"));
    editor->RefreshParams();
    // A new source takes its dataset's name as alias, and the first one becomes current.
    EXPECT_EQ(Sources(editor->Report()), QStringLiteral("cdsOrders=cdsOrders cdsGoods=cdsGoods"));
    ASSERT_NE(editor->CurrentSource(), nullptr);
    EXPECT_EQ(editor->CurrentSource()->DataSet(), QStringLiteral("cdsOrders"));

    // The alias of the chosen dataset is edited in the lower panel.
    editor->Sources()->setCurrentItem(editor->Sources()->topLevelItem(1));
    EXPECT_FALSE(editor->SourcePanel()->isHidden());
    editor->Alias()->setText(QStringLiteral("Goods"));
    editor->Range()->setText(QStringLiteral("GoodsRange"));
    // The report is read with no save in between: text typed in the panel reaches the current
    // source at once.
    EXPECT_EQ(editor->Report().DataSources()->GetItem(1)->Range(), QStringLiteral("GoodsRange"));

    // Only an alias still equal to the dataset name follows a rename: cdsOrders=cdsOrders becomes
    // cdsSales=cdsSales, while cdsGoods keeps the alias Goods typed above.
    orders->SetName(QStringLiteral("cdsSales"));
    editor->RefreshParams();
    EXPECT_EQ(Sources(editor->Report()), QStringLiteral("cdsSales=cdsSales cdsGoods=Goods"));

    // The last provider is cdsGoods, so cdsSales must survive with its place and alias intact.
    providers.Delete(providers.Count() - 1);
    editor->RefreshParams();
    EXPECT_EQ(Sources(editor->Report()), QStringLiteral("cdsSales=cdsSales"));

    // Without any dataset the lower panel hides.
    providers.Delete(providers.Count() - 1);
    editor->RefreshParams();
    EXPECT_EQ(editor->Report().DataSources()->Count(), 0);
    EXPECT_TRUE(editor->SourcePanel()->isHidden());
}

TEST_F(SpreadsheetEditor, TemplateInTheReportsFolderIsKeptByItsBareName) {
    const QString full = GetFullReportFileName(QStringLiteral("Продажи.xlsx"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
    QFile file(full);
    // An empty file is enough, since the recorder notes the name and nothing reads the contents.
    // It has to exist, because EditTemplate opens nothing for a name that is no file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const auto editor = Editor(wrapper);
    files->Chosen = full;
    editor->ChooseTemplate();
    ASSERT_EQ(files->Prompts.size(), 1u);
    EXPECT_EQ(files->Prompts[0].Title, QStringLiteral("Выберите шаблон отчета"));
    EXPECT_EQ(files->Prompts[0].Filter, QStringLiteral("Книги Excel (*.xlsx)|*.xlsx"));
    EXPECT_EQ(files->Prompts[0].DefaultExt, QStringLiteral("xlsx"));
    EXPECT_EQ(editor->Template()->text(), QStringLiteral("Продажи.xlsx"));

    // Turns the bare name back into the full path, hands it to OpenDocument and shows the field
    // list. The report holds the full path from here on, and saving shortens it again.
    editor->EditTemplate();
    EXPECT_EQ(files->Opened, QStringList{full});
    EXPECT_EQ(editor->Report().XLSTemplate(), full);
    EXPECT_NE(XLReportInspector(), nullptr);

    // Macro names are kept, trimmed, and nothing runs them.
    editor->MacroBefore()->setText(QStringLiteral("  Подготовка "));
    // Saving writes the report into the wrapper and also closes the field list.
    editor->DoCheckSaveWrapper();
    EXPECT_EQ(XLReportInspector(), nullptr);
    // A fresh report loaded from the wrapper shows what was stored, apart from the editor's own
    // state.
    TxlReport stored;
    stored.Assign(wrapper);
    EXPECT_EQ(stored.XLSTemplate(), QStringLiteral("Продажи.xlsx"));
    EXPECT_EQ(stored.MacroBefore(), QStringLiteral("Подготовка"));

    // A name that is no file opens nothing and clears the report's template.
    editor->Template()->setText(QStringLiteral("нет такого.xlsx"));
    editor->EditTemplate();
    // Still the one document from the first EditTemplate call.
    EXPECT_EQ(files->Opened.size(), 1);
    EXPECT_TRUE(editor->Report().XLSTemplate().isEmpty());
    QFile::remove(full);
}

// The engine fills .xlsx workbooks only: a .xls file is refused at the picker, and a .xls template
// the view names already is shown with the line that says it is not filled.
TEST_F(SpreadsheetEditor, AnXlsTemplateIsRefusedAndAnOldOneIsToldNotFilled) {
    TxlReport report;
    report.SetXLSTemplate(QStringLiteral("Старый.xls"));
    // The wrapper is filled before the editor is made, as the editor takes its template name from
    // it on construction.
    wrapper.Assign(report);
    const auto editor = Editor(wrapper);
    EXPECT_FALSE(editor->TemplateNote()->isHidden());
    EXPECT_EQ(editor->TemplateNote()->text(),
              QStringLiteral("Шаблоны .xls не заполняются: сохраните шаблон в формате .xlsx и выберите его."));

    // The upper-case extension checks that the refusal ignores case. The file need not exist,
    // since the recorder returns the name as it is.
    files->Chosen = GetFullReportFileName(QStringLiteral("Продажи.XLS"));
    {
        // Answers the refusal message, which must repeat the note's text word for word. The
        // refused choice then leaves the old name in place.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        editor->ChooseTemplate();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, editor->TemplateNote()->text());
    }
    EXPECT_EQ(editor->Template()->text(), QStringLiteral("Старый.xls"));

    files->Chosen = GetFullReportFileName(QStringLiteral("Продажи.xlsx"));
    editor->ChooseTemplate();
    EXPECT_EQ(editor->Template()->text(), QStringLiteral("Продажи.xlsx"));
    EXPECT_TRUE(editor->TemplateNote()->isHidden());
}

TEST_F(SpreadsheetEditor, FieldListDragsReferencesAndClosesWithItsEditor) {
    auto editor = Editor(wrapper);
    TProviders& providers = editor->PM().Providers();
    AddProvider(providers, QStringLiteral("cdsGoods"));
    editor->RefreshParams();
    // The sole source is the current one, so this sets its alias without a selection first.
    editor->Alias()->setText(QStringLiteral("Goods"));

    // No view parameters: no parameter node.
    editor->EditTemplate();
    TfrmXLReportInsp* list = XLReportInspector();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Поля"));
    EXPECT_TRUE(list->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(list->parentWidget(), nullptr);
    EXPECT_EQ(list->Sources()->topLevelItemCount(), 1);
    ASSERT_EQ(list->Fields()->count(), 2);
    EXPECT_EQ(list->Fields()->currentRow(), 0);
    // The dragged text is "=", the alias, "_" and the field name: Goods and ID give =Goods_ID.
    EXPECT_EQ(list->DragText(), QStringLiteral("=Goods_ID"));
    list->Fields()->setCurrentRow(1);
    EXPECT_EQ(list->DragText(), QStringLiteral("=Goods_NAME"));

    // Parameters are added while the list is open; the next EditTemplate call must refresh that
    // same list with a second source.
    node.Params()->CreateParamEx(TFieldType::ftString, QStringLiteral("CUSTOMER"), QStringLiteral("Клиент"),
                                 QString(), 0, TParamType::ptInput);
    node.Params()->CreateParamEx(TFieldType::ftInteger, QStringLiteral("YEAR"), QStringLiteral("Год"),
                                 QString(), 0, TParamType::ptInput);
    editor->EditTemplate();
    ASSERT_EQ(XLReportInspector(), list); // one list, shown again
    ASSERT_EQ(list->Sources()->topLevelItemCount(), 2);
    EXPECT_EQ(list->Sources()->topLevelItem(1)->text(0), QStringLiteral("Параметры отчета"));
    list->ChooseSource(list->Sources()->topLevelItem(1));
    list->Sources()->setCurrentItem(list->Sources()->topLevelItem(1));
    // Two parameters give four rows, names first and captions after: CUSTOMER, YEAR,
    // CUSTOMER_Caption, YEAR_Caption. Row 1 therefore drags YEAR and row 2 CUSTOMER_Caption.
    ASSERT_EQ(list->Fields()->count(), 4);
    EXPECT_EQ(list->Fields()->item(0)->text(), QStringLiteral("CUSTOMER (Клиент)"));
    EXPECT_EQ(list->Fields()->item(3)->text(), QStringLiteral("YEAR_Caption"));
    list->Fields()->setCurrentRow(1);
    EXPECT_EQ(list->DragText(), QStringLiteral("=XLRParams_YEAR"));
    list->Fields()->setCurrentRow(2);
    EXPECT_EQ(list->DragText(), QStringLiteral("=XLRParams_CUSTOMER_Caption"));

    // Destroying the editor takes the list with it, so the check asks XLReportInspector() again
    // and leaves the old pointer alone.
    editor.reset();
    EXPECT_EQ(XLReportInspector(), nullptr);
}

TEST_F(SpreadsheetEditor, TheWrapperChangesOnlyWhenTheUserFinishes) {
    TxlReport report;
    report.SetXLSTemplate(QStringLiteral("Старый.xls"));
    wrapper.Assign(report);
    // A byte copy of the stored settings, to prove that an abandoned session changes nothing at
    // all.
    const QByteArray before = Blob(wrapper);
    {
        // Declared before the session, so it is destroyed after it. The session ends with this
        // block without Finish, and the typed name must be lost.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        TWrapperEditSession session(nullptr, wrapper, node, &design);
        // The cast holds because the fixture set the node's kind to rkXLReport, for which the
        // session makes this editor.
        auto& editor = *static_cast<TfrmXLReportEd*>(session.Editor());
        EXPECT_EQ(editor.Template()->text(), QStringLiteral("Старый.xls"));
        editor.Template()->setText(QStringLiteral("Новый.xls"));
    }
    EXPECT_EQ(Blob(wrapper), before);

    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    TWrapperEditSession session(nullptr, wrapper, node, &design);
    static_cast<TfrmXLReportEd*>(session.Editor())->Template()->setText(QStringLiteral("Новый.xls"));
    session.Finish();
    TxlReport stored;
    stored.Assign(wrapper);
    // A typed .xls name is stored as it stands; the refusal belongs to the picker.
    EXPECT_EQ(stored.XLSTemplate(), QStringLiteral("Новый.xls"));
}

} // namespace

namespace {

// The provider manager's datasets open one by one: one that fails shows its error and the next
// is still opened.
TEST_F(SpreadsheetEditor, OpeningTheDataSetsGoesOnPastAFailure) {
    const auto editor = Editor(wrapper);
    TProviders& providers = editor->PM().Providers();
    // Has a field definition, but neither CreateDataSet nor a file to load, so opening it fails.
    // It is added first, so the failure comes before the good dataset's turn.
    auto* broken = providers.CreateDataset<TClientDataSet>();
    broken->SetName(QStringLiteral("cdsBroken"));
    broken->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    providers.Add()->SetDataSet(broken);
    TClientDataSet* goods = AddProvider(providers, QStringLiteral("cdsGoods"));
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("goods.cds"));
    // The order matters: the data is saved while the dataset is open, then it is closed and
    // pointed at the file, which gives OpenDataSets something to load.
    goods->SaveToFile(saved);
    goods->Close();
    goods->SetFileName(saved);

    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    editor->OpenDataSets();
    EXPECT_FALSE(broken->Active());
    EXPECT_TRUE(goods->Active());
    // One request for two datasets: the broken one reported its error and the good one opened
    // silently.
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Caption, RSError);
}

} // namespace
