/*
 * Edits the settings of an Excel report on a private TxlReport copy of the wrapper. The
 * constructor fills the copy, and RefreshParams shows it and matches its data sources to the tree
 * of datasets. The general fields are read back by SaveParams, while alias and range go into the
 * copy's current data source as they are typed. The wrapper receives the result in
 * DoCheckSaveWrapper. The field list window works on the same copy, so it has to be closed before
 * the copy goes away.
 */
#include "viewdesign/frmXLReportEd.h"

#include "viewdesign/frmXLReportInsp.h"

#include <catalog/QzReportTree.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/QzProviders.h>
#include <dataset/DataSet.h>
#include <variant/SysUtils.h>
#include <viewrun/UserRepClasses.h>
#include <viewrun/XLReport.h>

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

const QString RSXlsTemplateNotFilled =
    QStringLiteral("Шаблоны .xls не заполняются: сохраните шаблон в формате .xlsx и выберите его.");

// Matches the old format alone: "a.XLS " counts, since case and outer spaces are ignored, but
// "a.xlsx" does not end in ".xls".
bool IsXlsTemplate(const QString& fileName) {
    return fileName.trimmed().endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive);
}

// The row holds the dataset as an untyped pointer. No row, or a row with nothing stored, gives
// null.
TDataSet* ItemDataSet(const QTreeWidgetItem* item) {
    return item ? static_cast<TDataSet*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// The report's data sources made to match the datasets of the tree, in the tree's order.
void MatchDataSources(TxlDataSources& sources, const QStringList& dataSets) {
    // Sources whose dataset is no longer in the tree are dropped together with their alias and
    // range. Running backwards keeps the remaining indexes valid while deleting.
    for (int i = sources.Count() - 1; i >= 0; --i) {
        if (!dataSets.contains(sources.GetItem(i)->DataSet())) sources.Delete(i);
    }
    // Puts the source for each name at that name's position. With sources B, X, A and a tree of A,
    // B, X is dropped above, A is then moved from 1 to 0, and B is already at 1.
    for (int position = 0; position < dataSets.size(); ++position) {
        const QString& name = dataSets.at(position);
        TxlDataSource* found = nullptr;
        for (int i = sources.Count() - 1; i >= 0 && !found; --i) {
            if (sources.GetItem(i)->DataSet() == name) found = sources.GetItem(i);
        }
        // A dataset seen for the first time gets a source whose alias is the dataset's own name
        // until the user changes it.
        if (!found) {
            found = sources.Add();
            found->SetDataSet(name);
            found->SetAlias(name);
        }
        if (found->Index() != position) found->SetIndex(position);
    }
}
} // namespace

TfrmXLReportEd::TfrmXLReportEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node,
                               TDataSet* dataSet)
    : TfrmBaseWrapperEd(owner, wrapper, node), m_report(std::make_unique<TxlReport>()) {
    // Called for the wrapper conversion inside it, before any widgets are built.
    Wrapped();
    setWindowTitle(QStringLiteral("Excel"));
    m_report->SetDataExportMode(0);
    m_pages = new QTabWidget(pnlClientArea());
    auto* clientLayout = new QVBoxLayout(pnlClientArea());
    clientLayout->addWidget(m_pages);

    auto* general = new QWidget(m_pages);
    auto* form = new QFormLayout(general);
    m_template = new QLineEdit(general);
    m_template->setObjectName(QStringLiteral("edtXLSTemplate"));
    m_chooseTemplate = new QPushButton(QStringLiteral("..."), general);
    m_editTemplate = new QPushButton(QStringLiteral("Изменить"), general);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(m_template, 1);
    templateRow->addWidget(m_chooseTemplate);
    templateRow->addWidget(m_editTemplate);
    form->addRow(QStringLiteral("Файл шаблона:"), templateRow);
    m_templateNote = new QLabel(RSXlsTemplateNotFilled, general);
    m_templateNote->setObjectName(QStringLiteral("lblTemplateNote"));
    m_templateNote->setWordWrap(true);
    m_templateNote->setVisible(false);
    form->addRow(QString(), m_templateNote);
    m_startSheet = new QLineEdit(general);
    form->addRow(QStringLiteral("Стартовый лист:"), m_startSheet);
    auto* multi = new QGroupBox(QStringLiteral(" Многостраничный отчет  "), general);
    auto* multiForm = new QFormLayout(multi);
    m_multiAlias = new QLineEdit(multi);
    m_multiField = new QLineEdit(multi);
    multiForm->addRow(QStringLiteral("Источник данных:"), m_multiAlias);
    multiForm->addRow(QStringLiteral("Имя поля:"), m_multiField);
    form->addRow(multi);
    auto* macros = new QGroupBox(QStringLiteral(" Макросы "), general);
    auto* macroForm = new QFormLayout(macros);
    m_macroBefore = new QLineEdit(macros);
    m_macroAfter = new QLineEdit(macros);
    macroForm->addRow(QStringLiteral("До исполнения:"), m_macroBefore);
    macroForm->addRow(QStringLiteral("После исполнения:"), m_macroAfter);
    form->addRow(macros);
    m_pages->addTab(general, QStringLiteral("Общие"));

    auto* sourcesPage = new QWidget(m_pages);
    auto* sourcesLayout = new QVBoxLayout(sourcesPage);
    auto* sourceForm = new QFormLayout;
    m_sources = new QTreeWidget(sourcesPage);
    m_sources->setHeaderHidden(true);
    sourceForm->addRow(QStringLiteral("Источник:"), m_sources);
    sourcesLayout->addLayout(sourceForm);
    m_sourcePanel = new QWidget(sourcesPage);
    auto* panelForm = new QFormLayout(m_sourcePanel);
    m_alias = new QLineEdit(m_sourcePanel);
    m_alias->setProperty("tag", 1);
    m_range = new QLineEdit(m_sourcePanel);
    m_range->setProperty("tag", 2);
    panelForm->addRow(QStringLiteral("Псевдоним:"), m_alias);
    panelForm->addRow(QStringLiteral("Имя области:"), m_range);
    sourcesLayout->addWidget(m_sourcePanel);
    m_pages->addTab(sourcesPage, QStringLiteral("Источники"));

    // Connected before RefreshParams loads the template name, so that a stored .xls name brings up
    // the note at once.
    connect(m_template, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_templateNote->setVisible(IsXlsTemplate(text)); });
    connect(m_chooseTemplate, &QPushButton::clicked, this, &TfrmXLReportEd::ChooseTemplate);
    connect(m_editTemplate, &QPushButton::clicked, this, &TfrmXLReportEd::EditTemplate);
    // Selecting a dataset switches the alias and range fields to its data source.
    connect(m_sources, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { SetDetailDS(ItemDataSet(item)); });
    // Typing goes straight into the current data source. The flag keeps SetDetailDS from writing
    // back the text it loads, and without a current source there is nowhere to write.
    connect(m_alias, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_filling && m_current) m_current->SetAlias(text);
    });
    connect(m_range, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_filling && m_current) m_current->SetRange(text);
    });

    // The copy has to be filled first, because RefreshParams reads the settings from it.
    m_report->Assign(wrapper);
    m_pages->setCurrentIndex(0);
    RefreshParams();
    SetDataSet(dataSet);
}

TfrmXLReportEd::~TfrmXLReportEd() {
    // The field list refers to this editor's report.
    CloseXLReportInspector();
}

// Returns the editor's working copy, not the report inside the wrapper; the conversion result is
// dropped.
TxlReport* TfrmXLReportEd::Wrapped() const {
    WrapperAs<TXLReportWrapper>();
    return m_report.get();
}

// Replaces the settings in the copy but not the text in the input fields. RefreshParams has to
// follow, or the next SaveParams puts the old field text back.
void TfrmXLReportEd::SetxlReport(const TxlReport& report) {
    m_report->SetXLSTemplate(report.XLSTemplate());
    m_report->SetFirstSheet(report.FirstSheet());
    m_report->SetMultisheetAlias(report.MultisheetAlias());
    m_report->SetMultisheetField(report.MultisheetField());
    m_report->SetMacroBefore(report.MacroBefore());
    m_report->SetMacroAfter(report.MacroAfter());
    m_report->SetDataExportMode(report.DataExportMode());
    // This may replace the source objects that m_current points to, another reason to call
    // RefreshParams afterwards, which looks the current one up again.
    m_report->DataSources()->Assign(*report.DataSources());
}

void TfrmXLReportEd::RefreshParams() {
    m_template->setText(m_report->XLSTemplate());
    m_startSheet->setText(QString::number(m_report->FirstSheet()));
    m_multiAlias->setText(m_report->MultisheetAlias());
    m_multiField->setText(m_report->MultisheetField());
    m_macroBefore->setText(m_report->MacroBefore());
    m_macroAfter->setText(m_report->MacroAfter());

    // Rebuilding the tree changes its current item. With signals blocked, SetDetailDS does not run
    // until the sources have been matched, and it is then called by hand at the end.
    const QSignalBlocker block(m_sources);
    FillDataSetsTree(PM().Providers(), *m_sources);
    m_sources->expandAll();
    QStringList dataSets;
    // The walk goes from top to bottom with children after their parent, and this order becomes
    // the order of the report's data sources. Rows without a dataset are skipped.
    for (QTreeWidgetItemIterator it(m_sources); *it; ++it) {
        if (const TDataSet* dataSet = ItemDataSet(*it)) dataSets << dataSet->Name();
    }
    MatchDataSources(*m_report->DataSources(), dataSets);
    // An empty tree leaves no current item, so the call below gets null and hides the source
    // panel.
    m_sources->setCurrentItem(m_sources->topLevelItem(0));
    SetDetailDS(ItemDataSet(m_sources->currentItem()));
}

// Makes the dataset's source the target of the alias and range fields. With no dataset, or none of
// that name in the report, the fields are emptied and the panel is hidden.
void TfrmXLReportEd::SetDetailDS(TDataSet* dataSet) {
    m_current = dataSet ? m_report->DataSources()->FindDataSet(dataSet->Name()) : nullptr;
    m_sourcePanel->setVisible(m_current != nullptr);
    m_filling = true;
    m_alias->setText(m_current ? m_current->Alias() : QString());
    m_range->setText(m_current ? m_current->Range() : QString());
    m_filling = false;
}

// Copies the general fields into the working copy. Alias and range are absent because they are
// stored while typing.
void TfrmXLReportEd::SaveParams() {
    // The path is stored in relative form, which also replaces the full path that EditTemplate
    // puts into the copy.
    m_report->SetXLSTemplate(GetRelativeReportFileName(m_template->text()));
    m_report->SetFirstSheet(StrToInt(m_startSheet->text().trimmed()));
    m_report->SetMultisheetAlias(m_multiAlias->text());
    m_report->SetMultisheetField(m_multiField->text());
    m_report->SetMacroBefore(m_macroBefore->text().trimmed());
    m_report->SetMacroAfter(m_macroAfter->text().trimmed());
}

void TfrmXLReportEd::ChooseTemplate() {
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Выберите шаблон отчета");
    prompt.Filter = QStringLiteral("Книги Excel (*.xlsx)|*.xlsx");
    prompt.DefaultExt = QStringLiteral("xlsx");
    // An old .xls name is not offered as the starting point, since the dialog filters for .xlsx.
    prompt.FileName = IsXlsTemplate(m_template->text()) ? QString() : GetFullReportFileName(m_template->text());
    if (!QzFileDialogs().PromptOpen(prompt, this)) return;
    // A file dialog's filter need not stop a name from being typed in, so the chosen file is
    // checked again. On refusal the template field stays unchanged.
    if (IsXlsTemplate(prompt.FileName)) {
        WarningMsg(RSXlsTemplateNotFilled);
        return;
    }
    m_template->setText(GetRelativeReportFileName(prompt.FileName));
}

// Opens the template document if it exists, and the field list in either case. A missing or empty
// template leaves the copy with an empty template name.
void TfrmXLReportEd::EditTemplate() {
    const QString full = GetFullReportFileName(m_template->text());
    const bool exists = !m_template->text().isEmpty() && QFileInfo(full).isFile();
    // The field list works with the copy, so it gets the full path here; the text in the input
    // field is not changed.
    m_report->SetXLSTemplate(exists ? full : QString());
    // Opened for editing only: the template's macros are the spreadsheet program's to run.
    if (exists) QzFileDialogs().OpenDocument(full);
    ShowXLReportInspector(PM().Providers(), *m_report, &GetParams());
}

// The input fields must reach the copy before the wrapper takes it over, or the latest edits would
// be lost. The field list is closed once the settings are handed over.
void TfrmXLReportEd::DoCheckSaveWrapper() {
    SaveParams();
    Wrapper().Assign(*m_report);
    CloseXLReportInspector();
}
