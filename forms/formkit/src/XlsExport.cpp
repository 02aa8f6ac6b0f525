/*
 * Writes the records of a provider's data set into the cells of an Excel workbook and saves it
 * under the same file name in the output folder. Setup must come first: it resolves the node that
 * names the provider, fills the parameters and takes the two field names without which Export does
 * nothing. The workbook and sheet come from the run parameters or from the user, and the continue
 * button follows CanExport. Export opens the data only for the run, and each record gives both a
 * cell and its value.
 */
#include "formkit/XlsExport.h"

#include "FormKitLog.h"
#include "OfficeFiles.h"

#include <catalog/MDTrees.h>
#include <corelib/ContentsIntf.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <modkit/ConsoleModules.h>
#include <office/OfficeViewer.h>
#include <office/XlsxPatcher.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString NodeParam = QStringLiteral("MDNode");
const QString CaptionParam = QStringLiteral("_ForceModuleCaption_");
const QString BookFileParam = QStringLiteral("BookFile");
// Counted from 1, as the sheet list counts; 0 or no value leaves the sheet as it is.
const QString SheetIdxParam = QStringLiteral("SheetIdx");
// CellField names the field that tells the cell, DataField the one that holds its value, so the
// records themselves lay out the sheet.
const QString CellFieldParam = QStringLiteral("CellField");
const QString DataFieldParam = QStringLiteral("DataField");
const QString BusinessModule = QStringLiteral("MDBROWSER");

} // namespace

TfrmXLSExport::TfrmXLSExport(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_broker(std::make_unique<TQzConnectionBroker>()),
      m_data(std::make_unique<TQzADOClientDataSet>()), m_file(new QLineEdit(this)),
      m_sheets(new QComboBox(this)), m_progress(new QProgressBar(this)),
      m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmXLSExport"));
    setWindowTitle(QStringLiteral("Экспорт данных в Excel"));
    resize(355, 200);
    m_broker->SetBusinessModule(BusinessModule);
    m_data->SetName(QStringLiteral("cdsData"));
    m_data->SetRemoteServer(m_broker.get());
    m_data->SetReadOnly(true);

    m_file->setObjectName(QStringLiteral("edXLSFile"));
    m_file->setReadOnly(true);
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("edXLSFileButton"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(browse, &QToolButton::clicked, this, [this] { ChooseBook(); });
    m_sheets->setObjectName(QStringLiteral("edSheet"));
    m_sheets->setPlaceholderText(QStringLiteral("Выберите Лист Excel"));
    // Qt emits activated for a choice by the user only, so setCurrentIndex in SetSheet does not
    // lead back here. An entry's data is its sheet number as text, counted from 1.
    connect(m_sheets, &QComboBox::activated, this, [this](int index) {
        bool ok = false;
        const int number = m_sheets->itemData(index).toString().toInt(&ok);
        SetSheet(ok ? number : 1);
    });
    m_progress->setObjectName(QStringLiteral("pBar"));
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btContinue, btCancel}, btContinue);
    // The export decides whether the form closes: a failed one leaves it open.
    m_buttons->Buttons().Items(0)->SetModalResult(mrNone);
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClick(index); };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("1. Выберите файл Excel для записи данных отчета"), this));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    layout->addWidget(new QLabel(QStringLiteral("2. Выберите лист Excel для записи данных отчета"), this));
    layout->addWidget(m_sheets);
    layout->addWidget(new QLabel(QStringLiteral("3. Нажмите кнопку Продолжить для записи данных"), this));
    layout->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_buttons);
    layout->addLayout(bottom);
    UpdateButtons();
}

TfrmXLSExport::~TfrmXLSExport() = default;

// Throws EQzModuleError when MDNode is not a GUID or leads to no simple provider node; a workbook
// that cannot be used only gives a message.
void TfrmXLSExport::Setup(const TQzParams& runParams) {
    // Set before anything can throw, so DoShow does not repeat a setup that failed.
    m_setUp = true;
    const QString id = RunParamText(runParams, NodeParam);
    TGUID guid;
    TCustomQzNode* found = nullptr;
    if (TryStringToGUID(id, guid) && ContentsInterface) found = ContentsInterface->FindNode(guid, GUID_NULL);
    m_node = dynamic_cast<TMDSimpleProviderNode*>(found);
    if (!m_node) throw EQzModuleError(RSXlsExportNoNode.arg(id));
    const QString caption = RunParamText(runParams, CaptionParam);
    if (!caption.isEmpty()) setWindowTitle(caption);

    m_data->SetProviderName(m_node->GetValidProviderName());
    TQzParams params;
    // The node's list decides which parameters exist. A run parameter only replaces the value of
    // one with the same name, so MDNode or SheetIdx go no further unless the node declares them.
    // Object values are passed over.
    params.Assign(*m_node->Params());
    for (int i = 0; i < params.Count(); ++i)
        if (const TQzParam* given = runParams.FindParam(params.Items(i)->Name());
            given && !given->Value().IsObject())
            params.Items(i)->SetValue(given->Value());
    m_data->SetParams(params);

    // A name outside the reports folder is reported; a file that is merely absent is passed over
    // without a message, and the user picks one.
    if (const QString book = RunParamText(runParams, BookFileParam); !book.isEmpty()) {
        const QString path = ConfinedOfficeFile(ReportsFolder(), book);
        if (path.isEmpty())
            ErrorMsg(RSXlsBookOutsideReports.arg(QFileInfo(book).fileName()));
        else if (QFileInfo(path).isFile())
            OpenBook(path);
    }
    if (const int sheet = RunParamInt(runParams, SheetIdxParam, 0); sheet > 0) SetSheet(sheet);
    m_cellField = RunParamText(runParams, CellFieldParam).trimmed();
    m_dataField = RunParamText(runParams, DataFieldParam).trimmed();
    UpdateButtons();
}

// Checks the path itself because ChooseBook passes on whatever the file dialog returned. On
// failure m_bookFile keeps its earlier value, so a workbook chosen before stays the one to export.
bool TfrmXLSExport::OpenBook(const QString& name) {
    const QString path = ConfinedOfficeFile(ReportsFolder(), name);
    if (path.isEmpty()) {
        qCWarning(lcFormKit) << "workbook" << name << "is not in the reports folder" << ReportsFolder();
        ErrorMsg(RSXlsBookOutsideReports.arg(QFileInfo(name).fileName()));
        return false;
    }
    try {
        // Opened before the list is cleared, so an unreadable file leaves the old sheet names in
        // place.
        const TXlsxBook book = TXlsxBook::Open(path);
        m_sheets->clear();
        int number = 0;
        for (const TXlsxSheetData& sheet : book.Sheets())
            m_sheets->addItem(sheet.name, QString::number(++number));
        m_sheetCount = number;
    } catch (const Exception& e) {
        qCWarning(lcFormKit) << "workbook" << path << "not opened:" << e.Message();
        ErrorMsg(RSXlsBookNotOpened.arg(QFileInfo(path).fileName(), e.Message()));
        UpdateButtons();
        return false;
    }
    m_bookFile = path;
    m_file->setText(QFileInfo(path).fileName());
    SetSheet(m_sheet);
    return true;
}

// Keeps a number the list cannot show, since the sheet may be set before a workbook is chosen.
// With SheetIdx 3 and no workbook, m_sheet is 3 and nothing is selected; opening one with four
// sheets calls this again and selects index 2. Anything below 1 becomes 1.
void TfrmXLSExport::SetSheet(int number) {
    m_sheet = number > 0 ? number : 1;
    m_sheets->setCurrentIndex(m_sheet <= m_sheets->count() ? m_sheet - 1 : -1);
    UpdateButtons();
}

// Asks the disk each time, as the workbook may have gone since it was chosen. Whether the sheet
// exists is left to Export, which has the workbook open.
bool TfrmXLSExport::CanExport() const {
    return !m_bookFile.isEmpty() && QFileInfo(m_bookFile).isFile() && m_sheet > 0 && !m_cellField.isEmpty() &&
           !m_dataField.isEmpty();
}

void TfrmXLSExport::UpdateButtons() {
    if (TQzButtonItem* proceed = m_buttons->Buttons().Items(0)) proceed->SetEnabled(CanExport());
}

// Changes only the folder. Empty when no workbook is chosen or ConfinedOfficeFile gives no path.
QString TfrmXLSExport::OutputFile() const {
    return m_bookFile.isEmpty() ? QString()
                                : ConfinedOfficeFile(OutputFolder(), QFileInfo(m_bookFile).fileName());
}

// Returns the path written, or an empty string when the export did not succeed; ButtonClick closes
// the form by that. Declining to view the file, or having no program for it, still counts as
// success.
QString TfrmXLSExport::Export() {
    if (!CanExport() || !m_node) return QString();
    const QString output = OutputFile();
    if (output.isEmpty()) {
        ErrorMsg(RSXlsExportFailed.arg(QStringLiteral("Нет папки для записи книги.")));
        return QString();
    }
    // The loop below processes events, so the form is disabled meanwhile. Restore closes the data
    // and enables the form on every way out, the return in the handler included.
    setEnabled(false);
    struct Restore {
        TfrmXLSExport& form;
        ~Restore() {
            form.m_data->Close();
            form.setEnabled(true);
        }
    } restore{*this};
    try {
        TXlsxPatcher book(m_bookFile);
        // The file is read anew here and may have fewer sheets than the list showed.
        if (m_sheet > book.SheetCount())
            throw Exception(QStringLiteral("Лист %1 не найден в книге \"%2\".")
                                .arg(m_sheet)
                                .arg(QFileInfo(m_bookFile).fileName()));
        m_data->Open();
        TField* cell = m_data->FieldByName(m_cellField);
        TField* value = m_data->FieldByName(m_dataField);
        // At least 1, because Qt shows a range of 0 to 0 as a busy indicator.
        m_progress->setMaximum(std::max(1, m_data->RecordCount()));
        m_progress->setValue(0);
        for (m_data->First(); !m_data->Eof(); m_data->Next()) {
            // The patcher counts sheets from 0, the form from 1.
            book.SetValue(cell->AsString().trimmed(), m_sheet - 1, TXlsxValue::FromEntry(value->AsString()));
            m_progress->setValue(m_progress->value() + 1);
            // Lets the progress bar repaint while clicks and keys wait.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // Reached only after every record was set, so a record that throws leaves the output file
        // untouched.
        book.SaveAs(output);
    } catch (const Exception& e) {
        qCWarning(lcFormKit) << "export to" << output << "failed:" << e.Message();
        ErrorMsg(RSXlsExportFailed.arg(e.Message()));
        return QString();
    }
    qCInfo(lcFormKit) << "workbook written:" << output;
    if (YesNoMsg(RSXlsExportDone) && !ShowOfficeFile(output))
        FileMsg(diExclamation, RSXlsNoProgram.arg(QFileInfo(output).fileName()),
                QFileInfo(output).absolutePath());
    return output;
}

void TfrmXLSExport::ChooseBook() {
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Выберите файл Excel");
    prompt.Filter = QStringLiteral("Файлы Excel (*.xlsx)|*.xlsx");
    prompt.DefaultExt = QStringLiteral("xlsx");
    prompt.FileName = m_bookFile.isEmpty() ? ReportsFolder() : m_bookFile;
    if (!QzFileDialogs().PromptOpen(prompt, this)) return;
    OpenBook(prompt.FileName);
}

// Handles the continue button, index 0, alone. A failed export leaves the form open for another
// try; a form that is not modal is closed here directly.
void TfrmXLSExport::ButtonClick(int index) {
    if (index != 0) return;
    if (!Export().isEmpty()) {
        SetModalResult(mrOk);
        if (!isModal()) close();
    }
}

// Runs Setup from the run parameters unless it was called before. When it throws, the form closes
// and the base DoShow is skipped.
void TfrmXLSExport::DoShow() {
    if (!m_setUp && RunParams()) {
        try {
            Setup(*RunParams());
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
            close();
            return;
        }
    }
    TfmConsoleFormBase::DoShow();
}
