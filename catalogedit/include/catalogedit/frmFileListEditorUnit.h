#pragma once
// The dialog "Файлы приложения": the list of external files that belong to a catalog, one row per
// file name of the folder kind chosen above the list, with the install flags "Не инсталлировать"
// and "Запуск с Сервера" as check columns. It works on a copy of the list; OK puts the copy into
// the catalog, Cancel changes nothing.
//
// A click on a flag cell toggles the flag of that row; a click on a flag column's header sets, on
// every selected row, the opposite of the flag of the first selected row (of the focused row when
// none is selected). Added files are known by their names without folder: a name the chosen kind
// has already (ignoring case) is skipped; a name that is not one plain file name is refused.

#include <catalog/QzFileList.h>
#include <modkit/fmIniForm.h>

#include <QStringList>

class QAction;
class QComboBox;
class QTreeWidget;
class TCustomQzContents;
class TQzButtonsPanel;

inline const QString FileListEditorCaption = QStringLiteral("Файлы приложения");
inline const QString RemoveFilesQuestion = QStringLiteral("Удалить выделенные файлы из содержания приложения?");
inline const QString FileNamesNotPlain =
    QStringLiteral("Эти файлы не добавлены: имя файла не может содержать разделители папок и управляющие символы.\n%s");

class TfrmFileListEditor : public TfrmIniForm {
    Q_OBJECT
public:
    // Columns of the list, and the flag each stands for (none for the name).
    enum TColumn { colFileName, colExcludeFromInstall, colRemoteModule };

    explicit TfrmFileListEditor(QWidget* parent = nullptr);
    ~TfrmFileListEditor() override;

    // Shows the dialog over a copy of the catalog's file list; true on OK, the catalog's list
    // replaced by the copy.
    static bool Execute(TCustomQzContents& catalog);

    // Fills the dialog from `files` with the kind fdUnits shown.
    void SetFiles(const TQzFileList& files);
    const TQzFileList& Files() const noexcept { return m_files; }
    TQzFileDir ShownKind() const;
    void ShowKind(TQzFileDir kind);

    // The commands: files chosen by the user added to the shown kind; the selected rows removed
    // after asking.
    void AddFiles(const QStringList& paths);
    void RemoveSelectedFiles();
    void ToggleFlag(int row, int column);
    void HeaderClicked(int column);

    QComboBox* cbFolder() const { return m_folder; }
    QTreeWidget* VT() const { return m_list; }
    QAction* actAddFile() const { return m_addFile; }
    QAction* actRemoveFile() const { return m_removeFile; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

private:
    void Rebuild();
    void UpdateActions();
    void AddFromDialog();

    TQzFileList m_files;
    QComboBox* m_folder;
    QTreeWidget* m_list;
    QAction* m_addFile;
    QAction* m_removeFile;
    TQzButtonsPanel* m_buttons;
};
