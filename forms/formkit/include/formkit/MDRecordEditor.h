#pragma once
// Unit MDRecordEditor: one row of a table node in an inspector, one line per column of the node
// (by the column's edit control: text, calculator, date, dictionary, pick list (with the
// catalog's pictures when the column gives ImageIndexes), picture, memo (a taller row), custom
// editor, file name, check). Opened by "TfrmMDRecordEditor.class" modules. The rest is
// the browser's (frmMDBrowser.h): the master "cdsMDBrowser" on the node's provider, the node's
// script, the dictionaries and custom editors of the columns, the save through the form's event
// handler with the service items that listen to it, and the rights, which are the server's.
//
// Run parameters (read once, when the form is made; names ignoring case):
//   MDNode                GUID of the table node (required)
//   _ForceModuleCaption_  the caption (else the module's)
//   AppendMode = 1        a new row as soon as the rows are open; "Применить" disabled
//   PostMode = 1          saving uploads a file to the public folder first
//   PostMessage           the notice shown once the upload and the save are done
//   _PostFile_            the local file to upload; empty: the row's field SRCFILE names it
//   _TagDir_              a folder under "PDOCS" of the public folder
//   any other             the dataset parameter of that name
// No parameter dialog is shown: the node script's OnParamsInitialized sees the parameters (and
// no display texts) before the rows are read.
//
// The upload's name on the server is only the folder, the row's ID and the local file's
// extension: "PDOCS\<_TagDir_>\<ID><.ext>" (RecordUploadName). A folder or ID that is not one
// plain name (a separator, "..", an absolute name, a control character) is refused before
// anything is sent; the server confines names to its public folder as well. A local file that
// does not exist uploads nothing and the row is saved as it is. A failed upload is an error: the
// row stays unsaved and the notice is not shown.
//
// "OK" and "Применить" save (and close: a modal editor ends with OK); "Отмена" drops the changes
// and closes; closing in any other way drops whatever is still unsaved.

#include <dataset/HookBinding.h>
#include <formrun/frmMDBrowser.h>

#include <QString>
#include <memory>

class TCustomImageList;
class TQzButtonsPanel;
class TQzDBInspector;
class TQzInspectorRow;
class TMDColumnItem;

inline const QString MDRecordEditorClassName = QStringLiteral("TfrmMDRecordEditor");
inline const QString RSRecordEditorNoTableNode =
    QStringLiteral("Карточка не открыта: параметр \"MDNode\" должен указывать таблицу каталога (%1).");
inline const QString RSRecordUploadBadName =
    QStringLiteral("Файл не записан на сервер: недопустимое имя \"%1\" (нужно простое имя без папок).");
inline const QString RSRecordUploadFailed = QStringLiteral("Файл \"%1\" не записан на сервер.\n%2");
// The folder of the uploads in the public folder.
inline const QString RecordUploadFolder = QStringLiteral("PDOCS");

// The server name of an upload (see top), or the refusal's text.
struct TRecordUploadName {
    QString Name;
    QString Refusal;
};
TRecordUploadName RecordUploadName(const QString& tagDir, const QString& rowID, const QString& localFile);

class TfrmMDRecordEditor : public TfrmMDBrowser {
    Q_OBJECT
public:
    explicit TfrmMDRecordEditor(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMDRecordEditor() override;

    TQzDBInspector* inspRecData() const noexcept { return m_inspector; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }
    TDataSource& dsRecData() const noexcept { return *m_recData; }
    // The rows' button glyphs, 11 x 11: 0 clears, 1 runs a column's details.
    TCustomImageList& ImageList() const noexcept { return *m_buttonImages; }
    // The catalog's pictures that pick-list rows show by the columns' ImageIndexes (a copy made
    // when the form is).
    TCustomImageList& PickImages() const noexcept { return *m_pickImages; }
    bool PostMode() const noexcept { return m_postMode; }
    const QString& PostMessage() const noexcept { return m_postMessage; }

    // The inspector's rows, one per column of the node (see top).
    void CreateColumns();
    // The row of a field, nullptr when none.
    TQzInspectorRow* RowOfField(const QString& fieldName) const;
    // What "OK" and "Применить" do; true when the row was saved (and uploaded with PostMode).
    bool SaveRecord();
    // The local file of the upload: "_PostFile_", else the row's SRCFILE.
    QString PostFile() const;
    // Uploads `localFile` under `serverName` to the public folder; true when the server took it,
    // else false with `error` set.
    static bool UploadPublicFile(const QString& localFile, const QString& serverName, QString& error);

protected:
    bool AskParams() override;
    bool DoCloseQuery() override;

private:
    void ButtonClick(int index);
    void RefreshRows();
    void RowEdited(TQzInspectorRow& row);
    void RowButton(TQzInspectorRow& row, int button);
    TMDColumnItem* ColumnOfRow(const TQzInspectorRow& row) const;
    void DropPending();

    TQzDBInspector* m_inspector;
    TQzButtonsPanel* m_buttons;
    std::unique_ptr<TDataSource> m_recData;
    THookBinding<TDataSource> m_recDataHooks;
    TCustomImageList* m_buttonImages;
    TCustomImageList* m_pickImages;
    bool m_postMode = false;
    QString m_postMessage;
    QString m_postFile;
    QString m_tagDir;
    bool m_syncing = false;
};
