#pragma once
// The base of the forms-and-queries node editors, and on its own the editor of external
// procedure and assign nodes. The node edit dialog (frmEditMDNodeUnit.h) embeds it.
//
// It works on the dialog's working copy only: ReadData fills the controls from the copy,
// WriteData writes them back (derived editors call the inherited versions first), and CloseQuery
// checks the copy before the dialog may close with OK.
//
// Pages and what they move of the node:
//   "Общие"      "Заголовок:" caption; "Описание:" hint; "База данных:" the DB connection (provider
//                nodes; a pick list of the server's connection names, typed or left empty);
//                "Провайдер:" the provider name (table, view and external view nodes); "Таблица БД:" the
//                table of a table node, picked from the tables list of the connection with the
//                tables and fields of the live database its data dictionary does not describe yet
//                (MDLiveTables.h), and below it one line saying what is not described and how to
//                describe it
//   "Параметры"  the node's run parameters
// and from the dialog: the hide switch (not Visible) and the icon (image index, -1 the default).
// Writing also stamps the update time.
//
// Checks on OK, each refused with its message and the dialog left open:
//   an empty caption: "Укажите заголовок для модуля."
//   table and view nodes: an empty provider name "Укажите имя провайдера.", a name another node
//   publishes (ProviderNames.h) "Имя провайдера "%s" уже используется. Имя провайдера должно быть
//   уникальным."
//   table nodes: what the table editor checks (frmMDTableEdUnit.h)

#include <ctrlkit/QzPropertyGrid.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TCustomMDDocumentNode;
class TCustomQzContents;
class TQzClientDataSet;
class TQzImageListEx;
class TSQLSyntaxParams;
class TfraParamsEdit;
class TfrmEditMDNode;

class TfrmMDBaseEd : public QWidget {
    Q_OBJECT
public:
    // `dialog` holds the hide switch and the icon picker; `editNode` is the working copy,
    // `sourceNode` the catalog node (nullptr while adding).
    TfrmMDBaseEd(TfrmEditMDNode* dialog, TCustomQzContents* contents, TCustomMDDocumentNode* editNode,
                 TCustomMDDocumentNode* sourceNode);
    ~TfrmMDBaseEd() override;

    virtual void ReadData();
    virtual void WriteData();
    // Whether the dialog may close with OK (after writing the controls into the working copy).
    virtual bool CloseQuery();

    // The DB connection whose tables are listed: the source node's (else the catalog default),
    // else the catalog root's parameter "pQzDB", else empty (the server's default).
    QString GetDBConnectName() const;
    // The catalog searched for clashing provider names.
    TCustomQzContents* GetTree() const;
    // Check rows: "1" and "0"; only exactly "1" is true.
    static QString BoolToStr(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    static bool StrToBool(const QString& text) { return text == QLatin1String("1"); }
    // `fields` (a comma list) with one more column of the node, picked by the user; unchanged
    // when nothing is picked or the node has no columns.
    QString SetupGroupFields(const QString& fields);
    void CreateParamsFrame(QWidget* parent);
    // The script file row's buttons. `file` is relative to the Units folder (ScriptFileFullPath);
    // a file outside it is refused with a message. PickScriptFile: an open-file dialog; true when
    // a file was chosen. CreateDefaultScriptFile: the default script of the node's kind written to
    // `file` (a save dialog asks for it when empty), then `createdMessage` shown; true when written.
    bool PickScriptFile(QString& file);
    bool CreateDefaultScriptFile(QString& file, const QString& createdMessage);

    QTabWidget* PageControl() const { return m_pages; }
    QWidget* tshGeneral() const { return m_general; }
    QWidget* tshParams() const { return m_paramsPage; }
    QLineEdit* edtName() const { return m_name; }
    QPlainTextEdit* memHint() const { return m_hint; }
    QComboBox* edtDbConnection() const { return m_dbConnection; }
    QLineEdit* edtProviderName() const { return m_providerName; }
    QComboBox* edtDbTableName() const { return m_dbTable; }
    TfraParamsEdit* ParamsFrame() const { return m_paramsFrame; }
    TQzClientDataSet& cdsDBTables() const { return *m_dbTables; }
    TSQLSyntaxParams& SQLSyntaxParams() const { return *m_syntax; }
    TCustomMDDocumentNode* EditNode() const { return m_editNode; }
    TCustomMDDocumentNode* SourceNode() const { return m_sourceNode; }
    TQzImageListEx& imlSmall() const { return *m_images; }
    int RootImagesOffset() const { return m_rootImagesOffset; }
    int ActionImagesOffset() const { return m_actionImagesOffset; }
    // The SQL keywords the script memos mark besides the standard ones.
    const QStringList& ExtraKeywords() const { return m_extraKeywords; }
    // An option row named `name` under `category` (none: at the top); a check row is stored as
    // "1"/"0" and starts unchecked.
    static TQzInspectorRow* AddOptionRow(TQzInspectorModel& model, TQzInspectorRow* category, TQzRowKind kind,
                                         const char* name, const QString& caption);
    // A page "Скрипт" ("tshScript") inserted at `index`, holding the SQL memo "memScript"
    // (SqlMemo.h: fixed-width font, keywords marked, line numbers); returns the memo (its parent
    // is the page).
    QPlainTextEdit* InsertScriptPage(int index);
    // The connection whose list is shown.
    const QString& LoadedConnection() const { return m_loadedConnection; }
    // Table nodes: the fields of `table` the live database has and the dictionary does not
    // describe join its record in cdsDBTables (read from the server once per table and list).
    void DescribeLiveFields(const QString& table);
    // The line under the table field for `table` (what of it, or of the list when it is empty, is
    // not described).
    void ShowUndescribed(const QString& table);
    QLabel* lblUndescribed() const { return m_undescribed; }
    // The tables the list holds from the live database only.
    const QStringList& UndescribedTables() const { return m_undescribedTables; }

protected:
    TfrmEditMDNode* Dialog() const { return m_dialog; }
    // After another connection's list came (not at ReadData).
    virtual void DBTablesReloaded();

private:
    void PrepareImages();
    void PrepareResWords();
    void DbConnectionChanged();
    // cdsDBTables as a copy of the hooker's list with the live database's undescribed tables (table
    // nodes), and the table picker's items from it.
    void CloneDBTables();
    bool ListsLiveTables() const;
    bool CheckProviderName();
    bool HasProviderName() const;

    TfrmEditMDNode* m_dialog;
    TCustomQzContents* m_contents;
    TCustomMDDocumentNode* m_editNode;
    TCustomMDDocumentNode* m_sourceNode;
    std::unique_ptr<TSQLSyntaxParams> m_syntax;
    std::unique_ptr<TQzClientDataSet> m_dbTables;
    TQzImageListEx* m_images;
    int m_rootImagesOffset = 0;
    int m_actionImagesOffset = 0;
    QStringList m_extraKeywords;
    QString m_loadedConnection;
    bool m_generalShown = false;
    QStringList m_undescribedTables;
    QHash<QString, QStringList> m_undescribedFields; // by the table's name in lower case
    QSet<QString> m_liveFieldsRead;                  // the same
    QFormLayout* m_generalFields = nullptr;
    QLabel* m_undescribed = nullptr;

    QTabWidget* m_pages;
    QWidget* m_general;
    QWidget* m_paramsPage;
    QLineEdit* m_name;
    QPlainTextEdit* m_hint;
    QComboBox* m_dbConnection;
    QLineEdit* m_providerName;
    QComboBox* m_dbTable;
    TfraParamsEdit* m_paramsFrame = nullptr;
};
