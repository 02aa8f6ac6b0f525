/*
 * Edits one ini section as a grid of aliases and file names. Initialize loads the section's lines
 * into an in-memory dataset sorted by alias, and Update writes the records back over the whole
 * section. Edits made in between reach DoChange through the dataset's AfterPost and AfterDelete
 * hooks.
 */
#include "catalogui/frBusiness.h"

#include "DataSetGridModel.h"
#include "catalogui/FilePrompt.h"

#include <corelib/ConsoleSettings.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString Section = QStringLiteral("CT_CONSOLE");
const QString AliasField = QStringLiteral("Alias");
const QString FileNameField = QStringLiteral("FileName");
constexpr int FieldSize = 64;

} // namespace

TfmBusiness::TfmBusiness(QWidget* parent, TCustomQzIniFile* settings)
    : TFrameBaseForm(parent), m_data(std::make_unique<TClientDataSet>()) {
    // Fields and index are defined before CreateDataSet, which builds the dataset from them.
    m_data->FieldDefs().Add(AliasField, TFieldType::ftString, FieldSize);
    m_data->FieldDefs().Add(FileNameField, TFieldType::ftString, FieldSize);
    m_data->AddIndex(QStringLiteral("ByAlias"), AliasField);
    m_data->SetIndexName(QStringLiteral("ByAlias"));
    m_data->CreateDataSet();

    auto* column = new QVBoxLayout(this);
    m_grid = new QTableView(this);
    m_model = new TDataSetGridModel(m_data.get(), {AliasField, FileNameField},
                                    {QStringLiteral("Идентификатор"), QStringLiteral("Имя файла")}, this);
    m_model->Attach(m_grid);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    column->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    m_fileButton = new QToolButton(this);
    m_fileButton->setText(QStringLiteral("Имя файла..."));
    buttons->addWidget(m_fileButton);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_fileButton, &QToolButton::clicked, this, &TfmBusiness::ChooseFile);
    // Runs last because the hooks it sets pass m_grid to DoChange.
    Initialize(settings);
}

// Members are destroyed before the QObject base deletes its children, so a model left to its
// parent would outlive m_data.
TfmBusiness::~TfmBusiness() {
    delete m_model; // its link leaves the dataset before the dataset goes
    m_model = nullptr;
}

void TfmBusiness::Initialize(TCustomQzIniFile* settings) {
    if (!settings) return;
    TFilling filling(*this);
    m_dataHooks.Bind(m_data.get());
    m_data->EmptyDataSet();
    QStringList lines;
    settings->ReadSectionValues(Section, lines);
    for (const QString& line : lines) {
        // Splits at the first "=": "calc=a=b.pas" gives alias "calc" and file "a=b.pas". A line
        // without "=" becomes an alias with an empty file name.
        const qsizetype eq = line.indexOf(u'=');
        m_data->AppendRecord(
            {Variant(eq < 0 ? line : line.left(eq)), Variant(eq < 0 ? QString() : line.mid(eq + 1))});
    }
    // Makes the loaded records the baseline instead of a list of pending inserts.
    m_data->MergeChangeLog();
    m_data->First();
    // Set after the loop, so that on first loading the appended records do not count as changes by
    // the user.
    m_dataHooks.Set(&TDataSet::AfterPost, [this](TDataSet&) { DoChange(m_grid); })
        .Set(&TDataSet::AfterDelete, [this](TDataSet&) { DoChange(m_grid); });
}

void TfmBusiness::Update(TCustomQzIniFile* settings, QStringList*) {
    if (!settings) return;
    // The section is erased as a whole, so that deleted and renamed aliases do not survive in it.
    settings->EraseSection(Section);
    // Settles a record still being edited, so its values are in the dataset before the walk below.
    m_data->CheckBrowseMode();
    const TBookmark position = m_data->Bookmark();
    // Keeps the grid from following the cursor through the loop; the bookmark then returns to the
    // user's record.
    m_data->DisableControls();
    for (m_data->First(); !m_data->Eof(); m_data->Next()) {
        // A record with a blank alias has no key to be written under, so it stays in the grid but
        // not in the settings.
        const QString alias = m_data->FieldByName(AliasField)->AsString().trimmed();
        if (!alias.isEmpty())
            settings->WriteString(Section, alias, m_data->FieldByName(FileNameField)->AsString());
    }
    // With no records there may be no valid position to return to.
    if (m_data->BookmarkValid(position)) m_data->GotoBookmark(position);
    m_data->EnableControls();
    m_data->MergeChangeLog();
}

void TfmBusiness::DoActionExecute(QObject*, int, TQzParams*, bool& permission) {
    permission = true;
}

TDataSet* TfmBusiness::GetMasterDataSet() {
    return m_data.get();
}

void TfmBusiness::ChooseFile() {
    const QStringList files =
        PromptOpenFiles(this, {QString(), QStringLiteral("Скрипты (*.pas);;Библиотеки (*.so);;Все файлы (*)"),
                               DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir)), false});
    // Without a chosen file or a current record there is nothing to change.
    if (files.isEmpty() || m_data->IsEmpty()) return;
    m_data->Edit();
    // Only the name is stored, without its directory: "/units/calc.pas" becomes "calc.pas". The
    // Post that follows reports the change through the AfterPost hook.
    m_data->FieldByName(FileNameField)->SetAsString(QFileInfo(files.first()).fileName());
    m_data->Post();
}
