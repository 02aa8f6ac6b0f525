/*
 * Builds a Word document from a template, fills it with rows of a calling browser's dataset and
 * with values the user may edit, saves it and shows it. Setup has to come before Export: it splits
 * the run parameters into the export's own settings and the marks listed in the inspector, and
 * DoShow runs it if that has not happened yet. "OK" goes through ButtonClick to Export, which
 * looks up the caller's items again, checks both file paths, then fills and saves. An empty string
 * from Export means failure and keeps the form open.
 */
#include "formkit/DocExport.h"

#include "FormKitLog.h"
#include "OfficeFiles.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <ctrlkit/QzParamsPropertyGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <formrun/FormRunUtils.h>
#include <formrun/MDScriptHandler.h>
#include <office/DocxTemplateFill.h>
#include <office/OfficeViewer.h>

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString CaptionParam = QStringLiteral("_ForceModuleCaption_");
const QString TableItemParam = QStringLiteral("_TableItem_");
const QString DocTableParam = QStringLiteral("_DocTable_");
const QString TempFileParam = QStringLiteral("_TempFile_");
const QString TagFileParam = QStringLiteral("_TagFile_");

// The records of the item's dataset chosen for the export: the selected grid rows as record
// indexes in the order of selection; the cursor comes back.
std::vector<int> SelectedRecords(TMDBrowserItem& item, TDataSet& dataSet) {
    std::vector<int> rows;
    TMDItemGrid* grid = item.Grid();
    if (!grid) return rows;
    const std::vector<TBookmark> selected = grid->SelectedRows();
    if (selected.empty()) return rows;
    // Turning a bookmark into a record number needs the cursor moved onto it, so the current place
    // is remembered first and taken back after the loop.
    const TBookmark current = dataSet.Bookmark();
    for (const TBookmark& mark : selected) {
        // A selected row whose record has gone since is left out instead of failing the export.
        if (!dataSet.BookmarkValid(mark)) continue;
        dataSet.GotoBookmark(mark);
        // RecNo counts from 1 and the indexes from 0: the fifth record is stored as 4, and Export
        // adds the one back before SetRecNo.
        rows.push_back(dataSet.RecNo() - 1);
    }
    if (dataSet.BookmarkValid(current)) dataSet.GotoBookmark(current);
    return rows;
}

} // namespace

TfrmDocExport::TfrmDocExport(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_params(new TQzParamsInspector(this)), m_fileName(new QLineEdit(this)),
      m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmDocExport"));
    setWindowTitle(QStringLiteral("Экспорт в MS Word"));
    resize(420, 320);
    m_params->setObjectName(QStringLiteral("EnterParams"));
    m_fileName->setObjectName(QStringLiteral("edFileName"));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("edFileNameButton"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(browse, &QToolButton::clicked, this, [this] { ChooseFile(); });
    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    // The export decides whether the form closes: a failed one leaves it open.
    m_buttons->Buttons().Items(0)->SetModalResult(mrNone);
    // The index follows the order given to CreateButtons, so 0 is "OK" and 1 is "Отмена".
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClick(index); };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_params, 1);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Записать в файл:"), this));
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    layout->addWidget(m_buttons);
}

TfrmDocExport::~TfrmDocExport() = default;

// The guard is asked at each call and no raw pointer is kept, so items destroyed after Setup come
// back as nullptr. Callers have to test the result each time.
TMDBrowserItems* TfrmDocExport::Items() const {
    return m_items ? dynamic_cast<TMDBrowserItems*>(m_items->object.load()) : nullptr;
}

void TfrmDocExport::Setup(const TQzParams& runParams) {
    // Set before anything else, so a later DoShow does not read the run parameters again over what
    // the user has entered.
    m_setUp = true;
    if (const QString caption = RunParamText(runParams, CaptionParam); !caption.isEmpty())
        setWindowTitle(Module() ? caption + QStringLiteral(" - ") + Module()->GetModuleCaption() : caption);
    // A missing parameter and an object of another type both end as nullptr here, which disables
    // "OK" below.
    auto* items = dynamic_cast<TMDBrowserItems*>(RunParamObject(runParams, MDBrowserItemsName));
    m_items = items ? items->Guard() : nullptr;
    m_tableItem = RunParamInt(runParams, TableItemParam, 0);
    m_docTable = RunParamInt(runParams, DocTableParam, 0);
    m_template = RunParamText(runParams, TempFileParam).trimmed();
    m_fileName->setText(RunParamText(runParams, TagFileParam).trimmed());

    // What is left is the user's to see and change: the values of the parameter marks.
    TQzParams shown;
    for (int i = 0; i < runParams.Count(); ++i) {
        const TQzParam* param = runParams.Items(i);
        const QString& name = param->Name();
        if (param->Value().IsObject() || name.compare(MDBrowserItemsName, Qt::CaseInsensitive) == 0) continue;
        // Names of the export's own settings are matched ignoring case, so "_doctable_" is held
        // back from the inspector just like "_DocTable_".
        bool service = false;
        for (const QString& known :
             {CaptionParam, TableItemParam, DocTableParam, TempFileParam, TagFileParam})
            service = service || name.compare(known, Qt::CaseInsensitive) == 0;
        if (service) continue;
        // The inspector gets its own parameters with the type and value copied, so editing there
        // does not touch the caller's runParams.
        shown.CreateParamEx(param->DataType(), name, QString(), QString(), 0, param->ParamType())
            ->Assign(*param);
    }
    m_params->SetParams(shown);

    // Without the caller's items the form still opens, but "OK" is disabled and the reason is
    // shown at once.
    const bool reachable = Items() != nullptr;
    m_buttons->Buttons().Items(0)->SetEnabled(reachable);
    if (!reachable) ErrorMsg(RSDocExportNoSource);
}

// Empty when the entered name does not resolve to a file within the output folder; Export refuses
// to go on in that case.
QString TfrmDocExport::OutputFile() const {
    return ConfinedOfficeFile(OutputFolder(), m_fileName->text());
}

// Returns the path of the written file, or an empty string after telling the user why there is
// none. Both paths are settled before the template is opened, so a bad name costs no reading of
// data.
QString TfrmDocExport::Export() {
    TMDBrowserItems* items = Items();
    if (!items) {
        ErrorMsg(RSDocExportNoSource);
        return QString();
    }
    const QString templatePath = ConfinedOfficeFile(ReportsFolder(), m_template);
    if (templatePath.isEmpty()) {
        qCWarning(lcFormKit) << "template" << m_template << "is not in the reports folder" << ReportsFolder();
        ErrorMsg(RSDocTemplateOutsideReports.arg(QFileInfo(m_template).fileName()));
        return QString();
    }
    const QString output = OutputFile();
    if (output.isEmpty()) {
        FileMsg(diStop, RSDocOutputOutsideDocuments, OutputFolder());
        return QString();
    }
    // Optional because the document can only be made inside the try block, yet has to outlive it
    // for the filling and saving below.
    std::optional<TDocxDocument> doc;
    try {
        doc.emplace(TDocxDocument::Open(templatePath));
    } catch (const Exception& e) {
        qCWarning(lcFormKit) << "template" << templatePath << "not opened:" << e.Message();
        ErrorMsg(RSDocTemplateNotOpened.arg(m_template, e.Message()));
        return QString();
    }

    TDocxTemplateData data;
    data.table = m_docTable;
    try {
        // With a table number of 0 or less no dataset is touched, and the template receives the
        // parameter values alone.
        if (m_docTable > 0) {
            TMDBrowserItem* item = items->GetItem(m_tableItem);
            TDataSet* dataSet = item ? item->DataSet() : nullptr;
            if (!dataSet) throw Exception(RSDocExportNoSource);
            if (!dataSet->Active()) dataSet->Open();
            for (int f = 0; f < dataSet->FieldCount(); ++f)
                data.fields << dataSet->Fields(f)->FieldName();
            dataSet->DisableControls();
            // Puts the cursor back and then enables the controls, in that order, so the attached
            // views do not follow the export's walk through the records. As a destructor it also
            // runs when reading a field throws.
            struct Back {
                TDataSet& dataSet;
                TBookmark mark;
                ~Back() {
                    if (dataSet.BookmarkValid(mark)) dataSet.GotoBookmark(mark);
                    dataSet.EnableControls();
                }
            } back{*dataSet, dataSet->Bookmark()};
            // SelectedRecords moves the cursor too, so it is called after the bookmark in "back"
            // was taken and while the controls are disabled.
            const std::vector<int> order =
                DocExportRecordOrder(dataSet->RecordCount(), SelectedRecords(*item, *dataSet));
            for (const int record : order) {
                dataSet->SetRecNo(record + 1);
                QStringList texts;
                // The texts are added in the same field order as data.fields, so position f in a
                // record belongs to name f.
                for (int f = 0; f < dataSet->FieldCount(); ++f)
                    texts << dataSet->Fields(f)->AsString();
                data.records.push_back(texts);
            }
        }
        // Comes before Params is read, so that the marks get the values as the user last left
        // them.
        m_params->SaveChanges();
        const TQzParams& params = m_params->Params();
        for (int i = 0; i < params.Count(); ++i)
            data.params.emplace_back(params.Items(i)->Name(), params.Items(i)->AsString());
        // Filling works on the opened document, and the result is saved under the output path. An
        // exception in either step, or in reading the data above, ends in the handler below with
        // an empty result.
        const TDocxTemplateResult result = FillDocxTemplate(*doc, data);
        doc->SaveAs(output);
        qCInfo(lcFormKit) << "document written:" << output << result.rowsWritten << "rows,"
                          << result.marksReplaced << "marks";
    } catch (const Exception& e) {
        qCWarning(lcFormKit) << "document export to" << output << "failed:" << e.Message();
        ErrorMsg(RSDocExportFailed.arg(e.Message()));
        return QString();
    }
    // The document is already saved here, so failing to show it only brings a message: the path is
    // still returned and the form closes as after a success.
    if (!ShowOfficeFile(output))
        FileMsg(diExclamation, RSDocNoProgram.arg(QFileInfo(output).fileName()),
                QFileInfo(output).absolutePath());
    return output;
}

void TfrmDocExport::ChooseFile() {
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Записать в файл");
    prompt.Filter = QStringLiteral("Документы Word (*.docx)|*.docx");
    prompt.DefaultExt = QStringLiteral("docx");
    prompt.FileName = QDir(OutputFolder()).filePath(m_fileName->text().trimmed());
    if (!QzFileDialogs().PromptSave(prompt, this)) return;
    // The dialog lets the user go to any folder, so the choice passes the same check Export makes;
    // a refused one leaves the old name in the box.
    if (ConfinedOfficeFile(OutputFolder(), prompt.FileName).isEmpty()) {
        FileMsg(diStop, RSDocOutputOutsideDocuments, OutputFolder());
        return;
    }
    m_fileName->setText(QFileInfo(prompt.FileName).fileName());
}

void TfrmDocExport::ButtonClick(int index) {
    // "Отмена" has nothing to do here; only "OK" had its modal result taken away in the
    // constructor.
    if (index != 0) return;
    if (!Export().isEmpty()) {
        SetModalResult(mrOk);
        // A modal result ends a modal run only, so a window shown otherwise is closed explicitly.
        if (!isModal()) close();
    }
}

void TfrmDocExport::DoShow() {
    // Runs before the inherited DoShow, so the caption, parameters and button state are ready by
    // then. Showing the form again keeps the user's values, as m_setUp is already true.
    if (!m_setUp && RunParams()) Setup(*RunParams());
    TfmConsoleFormBase::DoShow();
}
