/*
 * Edits the list of a catalog's files, grouped by folder, with two flags for each file. m_files is
 * a working copy and decides what is true: the list widget has a row for each entry, ShowKind
 * hides the rows of other folders, and each row stores its entry's index. Adding or removing files
 * changes m_files and then calls Rebuild, because the stored indexes may no longer fit; changing a
 * flag leaves the indexes alone and updates just the rows. Execute passes the copy to the catalog
 * only after OK.
 */
#include "catalogedit/frmFileListEditorUnit.h"

#include <catalog/QzContents.h>
#include <catalogui/FilePrompt.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/FileNames.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <modkit/QzRunner.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int FileListHelpContext = 501;
// The entry of the working copy a row shows.
constexpr int EntryRole = Qt::UserRole + 1;

// A name's position is the TQzFileDir value it stands for: the combo's index is cast to TQzFileDir
// and back, so the order here must follow the enumeration.
const QStringList FolderNames{QStringLiteral("Units"),    QStringLiteral("Bin"),    QStringLiteral("AppData"),
                              QStringLiteral("SysData"),  QStringLiteral("Help"),   QStringLiteral("DB"),
                              QStringLiteral("Public"),   QStringLiteral("Reports"), QStringLiteral("Schemes"),
                              QStringLiteral("Temp"),     QStringLiteral("Root"),   QStringLiteral("Update"),
                              QStringLiteral("Contents"), QStringLiteral("System"), QStringLiteral("Forms")};

TQzContentsFileFlags FlagOfColumn(int column) {
    switch (column) {
    case TfrmFileListEditor::colExcludeFromInstall:
        return cfExcludeFromInstall;
    case TfrmFileListEditor::colRemoteModule:
        return cfRemoteModule;
    // The file name column has no flag; callers take 0 as nothing to change.
    default:
        return 0;
    }
}

// The open dialog's filter for files of `kind`.
QString FilterOfKind(TQzFileDir kind) {
    QString filter;
    if (kind == fdUnits)
        filter = QStringLiteral("Модули сценариев (*.pas)|*.pas");
    else if (kind == fdHelp)
        filter = QStringLiteral("Файлы справки (*.hlp;*.chm)|*.hlp;*.chm");
    else
        filter = GetFilesFilterStr();
    // The separator is added only after a non-empty filter, otherwise the string would start with
    // an empty entry. The entry for all files is offered whatever the folder.
    if (!filter.isEmpty()) filter += u'|';
    return QzPromptFilter(filter + QStringLiteral("Все файлы (*.*)|*"));
}

QToolButton* CommandButton(QAction* action, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

TfrmFileListEditor::TfrmFileListEditor(QWidget* parent)
    : TfrmIniForm(parent), m_folder(new QComboBox(this)), m_list(new QTreeWidget(this)),
      m_addFile(new QAction(QStringLiteral("Добавить файл..."), this)),
      m_removeFile(new QAction(QStringLiteral("Удалить файл"), this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmFileListEditor"));
    SetCaption(FileListEditorCaption);
    SetBorderWidth(3);
    SetCenterOnScreen(true);
    SetHelpContext(FileListHelpContext);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_folder->setObjectName(QStringLiteral("cbFolder"));
    m_folder->addItems(FolderNames);
    m_folder->setMinimumWidth(135);
    m_addFile->setObjectName(QStringLiteral("actAddFile"));
    m_addFile->setToolTip(QStringLiteral("Добавить файл"));
    m_removeFile->setObjectName(QStringLiteral("actRemoveFile"));
    m_removeFile->setToolTip(QStringLiteral("Удалить файл"));
    auto* bar = new QHBoxLayout;
    auto* folderLabel = new QLabel(QStringLiteral("Папка"), this);
    folderLabel->setBuddy(m_folder);
    bar->addWidget(folderLabel);
    bar->addWidget(m_folder);
    bar->addWidget(CommandButton(m_addFile, this));
    bar->addWidget(CommandButton(m_removeFile, this));
    bar->addStretch(1);

    m_list->setObjectName(QStringLiteral("VT"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Имя файла"), QStringLiteral("Не инсталлировать"),
                             QStringLiteral("Запуск с Сервера")});
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(colFileName, QHeaderView::Stretch);
    for (const int column : {colExcludeFromInstall, colRemoteModule}) {
        m_list->header()->setSectionResizeMode(column, QHeaderView::Interactive);
        // At least 80 pixels, more when the heading needs it.
        m_list->setColumnWidth(column, std::max(80, m_list->header()->sectionSizeHint(column)));
    }

    m_buttons->CreateButtons({btOk, btCancel, btHelp}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_buttons);
    resize(528, 415);

    connect(m_folder, &QComboBox::currentIndexChanged, this, [this](int index) { ShowKind(TQzFileDir(index)); });
    connect(m_addFile, &QAction::triggered, this, [this] { AddFromDialog(); });
    connect(m_removeFile, &QAction::triggered, this, [this] { RemoveSelectedFiles(); });
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { ToggleFlag(m_list->indexOfTopLevelItem(item), column); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { HeaderClicked(column); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    Constructed();
}

TfrmFileListEditor::~TfrmFileListEditor() = default;

bool TfrmFileListEditor::Execute(TCustomQzContents& catalog) {
    TfrmFileListEditor dialog;
    dialog.SetFiles(catalog.GetFileList());
    if (dialog.ShowModal() != mrOk) return false;
    catalog.SetFileList(dialog.Files());
    return true;
}

void TfrmFileListEditor::SetFiles(const TQzFileList& files) {
    m_files.Assign(files);
    m_folder->setCurrentIndex(fdUnits);
    Rebuild();
}

TQzFileDir TfrmFileListEditor::ShownKind() const {
    // A combo without a current entry reports -1, which is taken as the first folder.
    return TQzFileDir(std::max(0, m_folder->currentIndex()));
}

void TfrmFileListEditor::Rebuild() {
    m_list->clear();
    for (int i = 0; i < m_files.Count(); ++i) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(colFileName, m_files.Get(i));
        item->setData(colFileName, EntryRole, i);
        for (const int column : {colExcludeFromInstall, colRemoteModule})
            item->setCheckState(column, (m_files.GetFileFlags(i) & FlagOfColumn(column)) ? Qt::Checked : Qt::Unchecked);
    }
    // The new rows all start visible; this hides those of other folders.
    ShowKind(ShownKind());
}

void TfrmFileListEditor::ShowKind(TQzFileDir kind) {
    if (m_folder->currentIndex() != int(kind)) {
        m_folder->setCurrentIndex(int(kind)); // shows it through the combo's notice
        return;
    }
    // The selection does not carry over between folders: it starts at the folder's first file, and
    // an empty folder leaves nothing selected, which disables removal.
    m_list->clearSelection();
    QTreeWidgetItem* first = nullptr;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const bool shown = m_files.GetFileDir(item->data(colFileName, EntryRole).toInt()) == int(kind);
        item->setHidden(!shown);
        if (shown && !first) first = item;
    }
    if (first) {
        m_list->setCurrentItem(first);
        first->setSelected(true);
    }
    UpdateActions();
}

void TfrmFileListEditor::UpdateActions() {
    m_removeFile->setEnabled(!m_list->selectedItems().isEmpty());
}

void TfrmFileListEditor::AddFromDialog() {
    const TQzFileDir kind = ShownKind();
    AddFiles(PromptOpenFiles(this, {QStringLiteral("Добавить файл"), FilterOfKind(kind),
                                    DeskClientSettings().GetPaths(kind), true}));
}

void TfrmFileListEditor::AddFiles(const QStringList& paths) {
    const TQzFileDir kind = ShownKind();
    QStringList refused;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // Names that fail the check are gathered and reported in one message at the end, after the
        // others have been added.
        if (!IsPlainTypedFileName(name)) {
            refused << name;
            continue;
        }
        // A name may be listed once per folder, ignoring case, but again in another folder. Count
        // is read anew for each path, so files added by this loop are compared too: "a/Main.pas"
        // and "b/main.pas" add one entry.
        bool listed = false;
        for (int i = 0; i < m_files.Count() && !listed; ++i)
            listed = m_files.GetFileDir(i) == int(kind) && m_files.Get(i).compare(name, Qt::CaseInsensitive) == 0;
        if (!listed) m_files.Add(name, kind);
    }
    Rebuild();
    // Rebuild has selected the folder's first row; the last visible one is selected instead, also
    // when nothing new was added. An empty folder has no such row and the selection is left alone.
    QTreeWidgetItem* last = nullptr;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (!m_list->topLevelItem(row)->isHidden()) last = m_list->topLevelItem(row);
    if (last) {
        m_list->clearSelection();
        m_list->setCurrentItem(last);
        last->setSelected(true);
    }
    if (!refused.isEmpty()) ErrorMsg(Format(FileNamesNotPlain, {Variant(refused.join(u'\n'))}));
}

void TfrmFileListEditor::RemoveSelectedFiles() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // With nothing selected the question is not even asked.
    if (selected.isEmpty() || !YesNoMsg(RemoveFilesQuestion, btYes)) return;
    std::vector<int> entries;
    for (const QTreeWidgetItem* item : selected)
        entries.push_back(item->data(colFileName, EntryRole).toInt());
    // Highest index first, since a deletion shifts the later entries down: removing 2 and 5 in
    // rising order would delete entry 2 and then the former entry 6 instead of 5.
    std::sort(entries.rbegin(), entries.rend());
    for (const int entry : entries)
        m_files.Delete(entry);
    Rebuild();
}

void TfrmFileListEditor::ToggleFlag(int row, int column) {
    const TQzContentsFileFlags flag = FlagOfColumn(column);
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A click in the file name column changes nothing, and a row outside the list gives a null
    // item.
    if (!flag || !item) return;
    const int entry = item->data(colFileName, EntryRole).toInt();
    // The exclusive or flips this column's flag and leaves the other as it is: with both set, a
    // click on colRemoteModule leaves cfExcludeFromInstall.
    const TQzContentsFileFlags flags = m_files.GetFileFlags(entry) ^ flag;
    m_files.SetFileFlags(entry, flags);
    // A click on the box itself makes Qt flip it before itemClicked arrives, a click beside it
    // does not; setting the state from the flags gives the same result for both.
    item->setCheckState(column, (flags & flag) ? Qt::Checked : Qt::Unchecked);
}

void TfrmFileListEditor::HeaderClicked(int column) {
    const TQzContentsFileFlag flag = TQzContentsFileFlag(FlagOfColumn(column));
    if (!flag) return;
    QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    // With no selection the current row alone is changed.
    QTreeWidgetItem* first = rows.isEmpty() ? m_list->currentItem() : rows.front();
    if (!first) return;
    if (rows.isEmpty()) rows << first;
    // The first row decides for all: with the flag on, off, on, a click clears all three and a
    // second click sets all three. Mixed rows thus become equal instead of each being flipped.
    const bool set = !(m_files.GetFileFlags(first->data(colFileName, EntryRole).toInt()) & flag);
    for (QTreeWidgetItem* item : rows) {
        const int entry = item->data(colFileName, EntryRole).toInt();
        const TQzContentsFileFlags flags = set ? (m_files.GetFileFlags(entry) | flag) : (m_files.GetFileFlags(entry) & ~flag);
        m_files.SetFileFlags(entry, flags);
        item->setCheckState(column, set ? Qt::Checked : Qt::Unchecked);
    }
}
