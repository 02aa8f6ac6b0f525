/*
 * Keeps an editable list of package file names, each shown with the description read from the file
 * itself. Names given at construction and names picked in the dialog both go through AddEntry,
 * which refuses duplicates. The tree rows are the only store, and Update reads the names back from
 * them. The buttons and the console actions run the same two handlers. LoadTest stands apart from
 * the list: it loads one package, tells the user the outcome and unloads it again.
 */
#include "catalogui/frImp.h"

#include "catalogui/FilePrompt.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/VersionInfo.h>
#include <coreui/QzDialogs.h>
#include <coreui/WaitCursor.h>

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum TColumn { icName, icNote };
constexpr int ActionAppend = 1; // actNewRecord
constexpr int ActionDelete = 5; // actDelRecord

// The description of the package file's version resource; empty without one.
QString FileDescription(const QString& name) {
    // The name is appended to the bin path as it is, so that path has to end in a separator.
    const QString path = QFileInfo(name).isAbsolute() ? name : DeskClientSettings().GetBinPath() + name;
    if (!QFileInfo::exists(path)) return {};
    try {
        return TVersionInfo(path).GetFileDescription();
    } catch (const std::exception&) {
        return {}; // a file that cannot be read has no description to show
    }
}

} // namespace

TfmImports::TfmImports(QWidget* parent, const QStringList& packages, const QString& fileMask,
                       TNotifyEvent onChange)
    : TFrameBaseForm(parent), m_fileMask(fileMask) {
    auto* column = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Имя файла"), QStringLiteral("Примечание")});
    column->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("Добавить..."), this);
    m_delete = new QPushButton(QStringLiteral("Удалить"), this);
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &TfmImports::AddPackages);
    connect(m_delete, &QPushButton::clicked, this, &TfmImports::DeleteSelected);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TfmImports::UpdateButtons);
    Initialize(nullptr);
    // The callback is attached after Initialize, so nothing that call reports reaches it, and
    // AddEntry below does not call DoChange.
    OnChange = std::move(onChange);
    m_list->clear();
    for (const QString& name : packages)
        AddEntry(name);
    UpdateButtons();
}

// Compares names without regard to case: with "Core.so" listed, "core.so" returns false and the
// first spelling stays.
bool TfmImports::AddEntry(const QString& name) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->text(icName).compare(name, Qt::CaseInsensitive) == 0) return false;
    // Giving the tree as parent both appends the row and hands its ownership to the tree.
    new QTreeWidgetItem(m_list, {name, FileDescription(name)});
    return true;
}

void TfmImports::UpdateButtons() {
    m_delete->setEnabled(m_list->currentItem() != nullptr);
}

void TfmImports::AddPackages() {
    const QStringList files =
        PromptOpenFiles(this, {QString(), QStringLiteral("Пакеты (*.so);;Все файлы (*)"),
                               DeskClientSettings().GetBinPath(), true});
    // Only the bare name is stored, so descriptions are looked up in the bin directory.
    for (const QString& file : files)
        AddEntry(QFileInfo(file).fileName());
    if (!files.isEmpty()) DoChange(m_add);
}

void TfmImports::DeleteSelected() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) return;
    // Destroying the item also takes it out of its tree, which may pick another current row; the
    // buttons are therefore refreshed afterwards.
    delete item;
    UpdateButtons();
    DoChange(m_delete);
}

void TfmImports::Update(TCustomQzIniFile*, QStringList* list) {
    // Without a list or a modification the caller's list stays untouched; otherwise it is replaced
    // whole, in display order.
    if (!list || !Modified()) return;
    list->clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        *list << m_list->topLevelItem(i)->text(icName);
}

void TfmImports::DoUpdateActions(QObject*, TConsoleActions& enabled, TConsoleActions&) {
    // The actions follow the buttons' state, so UpdateButtons is the one place that decides
    // whether deleting is possible.
    if (m_add->isEnabled()) enabled.set(ActionAppend);
    if (m_delete->isEnabled()) enabled.set(ActionDelete);
}

void TfmImports::DoActionExecute(QObject*, int action, TQzParams*, bool&) {
    if (action == ActionAppend) AddPackages();
    if (action == ActionDelete) DeleteSelected();
}

void TfmImports::LoadTest(const QString& fileName) {
    void* handle = nullptr;
    {
        // The inner scope ends the wait cursor before a message box opens.
        TWaitCursor wait;
        try {
            handle = LoadPackage(fileName);
        } catch (const std::exception& e) {
            qWarning("Package test of %s: %s", qUtf8Printable(fileName), e.what());
        }
    }
    // A null handle stands for both a caught exception and a loader that returned nothing.
    if (!handle) {
        ErrorMsg(QStringLiteral("Ошибка загрузки ") + fileName + QStringLiteral(" !"));
        return;
    }
    InfoMsg(QStringLiteral("Успешная загрузка ") + fileName);
    UnloadPackage(handle);
}
