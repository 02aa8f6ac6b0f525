#pragma once
// The editor of a table node, embedded by the node edit dialog for nodes of kind mdtTable. It
// adds to the base editor (frmMDBaseEdUnit.h) the pages
//   "Условия"  the condition sets of the statements: "Условия:" "Выборка" (0), "Обновление" (1),
//              "Удаление" (2), each edited in a condition box "<Щелкните здесь для добавления
//              нового условия>" and kept in its blob of the node (FilterBuilder.h's bytes)
//   "Скрипты"  the four statements: "Скрипт:" "Выборка" (0 CommandText), "Вставка" (1 string 4),
//              "Обновление" (2 string 5), "Удаление" (3 string 6); "Запретить автоматическую
//              корректировку" protects the one shown from regeneration (TProtectSQLKinds);
//              "Сгенерировать" regenerates them at once
//   "Опции"    the option rows (below), and "Дополнительно" / "Выделение цветом в таблице", the
//              node's grid colour rules
// and on "Общие" a picker "Таблицы БД" (NAME, DESCR) behind the table field; the columns page
// "Поля" (frmMDColumnsPage.h) comes second.
//
// Option rows (name: caption -> node field); check rows hold "1" and "0", only "1" is true:
//   Вид           foViewStyle "Стиль отображения" -> view style (0..2); foFormCaption "Текст
//                 дополнительного заголовка" -> string 7; foOvrCaption "Текст на закладке Обзор"
//                 -> string 8; foGridEdit -> tnoDisableGridEdit; foShowHeader -> tnoShowHeader;
//                 foGroupCols -> group columns (button: pick a column); foTaskPanel -> links bar
//                 (0..2); foPagesStyle -> pages style (0..3); foTabs -> tnoNavPages;
//                 foNavModule "Модуль навигатора" -> the navigator's target (a table or view
//                 node of the catalog, picked; clearing it clears the list provider too);
//                 foNavTreeListProvider -> the navigator's text: the provider name of a picked
//                 table or view node
//   Запуск        foMulti -> multi-instance; foRunModal -> drmModal / drmMDIChild; foLookup ->
//                 useAsDictionary; foHandler -> script file relative to the Units folder
//                 (buttons: browse, write the default script); foHelp -> help reference
//   Правка        foAutoRefresh -> tnoRefreshAfterSave; foReadOnly -> tnoReadOnly; foPerms ->
//                 usePermissions; foEditRec, foInsRec, foDelRec, foPostRec, foUndoPostRec ->
//                 user rights; foImp -> the import source (a data source of the console's
//                 catalogs); foImpBind -> import bind map (the binding dialog); foCopyFrom ->
//                 tnoCopyToRecMode; foCopySet -> copy targets (cleared without foCopyFrom)
//   База данных   foKeyField -> string 2 (pick list of the table's fields); foIDField -> string 3
//                 = string 2 when checked, else empty; edPartitionName "Раздел " -> string 1;
//                 foAllowBatches -> usePostings; foBatchProc opens the posting procedures
//                 (frmBatchProcUnit.h)
// The reference rows take their values from their first button and are emptied by the second.
// The page "Сервис" (frmMDLinkedItemsPage.h) edits the linked items.
// tnoCustomForm has no row and is cleared on writing. The posting rows are shown only for a
// table with USEPOSTING = 1; when hidden, foAllowBatches reads "0" and the posting rights "1".
//
// Every write regenerates the statements (TableScripts.h), as does showing the scripts page.
// OK is refused, with a message, for a setting the statements lack (TableScripts.h: the table, the
// key field, a lookup column's key), statements that cannot be generated, or two columns with one
// alias ("Псевдоним "%s" повторяется в колонках."); nothing is written then. "Сгенерировать" and
// OK give one message for one cause, and show the page of the setting it names.

#include "formedit/TableScripts.h"
#include "formedit/frmMDBaseEdUnit.h"

#include <variant/Guid.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class TCustomQzContents;
class TfraMDColumns;
class TfraMDLinkedItems;
class QComboBox;
class QPlainTextEdit;
class QToolButton;
class TFilterBox;
class TFilterBuilder;
class TGridColors;
class TMDTableNode;
class TQzInspector;
class TQzInspectorRow;

// A field of the table in the tables list.
struct TDBTableField {
    int Num = 0;
    QString Name;
    QString Caption;
};

class TfrmMDTableEd : public TfrmMDBaseEd {
    Q_OBJECT
public:
    TfrmMDTableEd(TfrmEditMDNode* dialog, TCustomQzContents* contents, TCustomMDDocumentNode* editNode,
                  TCustomMDDocumentNode* sourceNode);
    ~TfrmMDTableEd() override;

    void ReadData() override;
    void WriteData() override;
    bool CloseQuery() override;

    TMDTableNode* GetTableNode() const;
    // Positions the tables list on the table field's text (as written, else in another letter
    // case); false when empty or missing.
    bool LocateDBTable();
    // The key field, identifier and posting rows from the table's record in the list (its live
    // fields joined first), and the line about what is not described.
    void DbTableNameChanged();
    // The fields of the table the tables list is positioned on (LocateDBTable first).
    std::vector<TDBTableField> DBTableFields() const;
    // The tree of all catalogs of the console, built on first use; nullptr without a console.
    TCustomQzContents* GetFullTree();
    // The table picker "Таблицы БД": the picked name goes into the table field and string 0.
    void PickDBTable();
    // The table picker's answer in tests: the row index to pick, or -1 to cancel.
    static std::function<int(const QStringList& names)> PickDBTableHook;
    // Tests answer the import source picker (caption and GUID out; false is Cancel) and the
    // binding dialog (the text in and out; false is Cancel) here.
    static std::function<bool(QString& caption, TGUID& id)> PickImportSourceHook;
    static std::function<bool(QString& bindMap)> EditImportBindHook;
    // The button `button` of a reference row (navigator, import source and binding, posting
    // procedures); false for other rows.
    bool ReferenceButtonClick(const QString& rowName, int button);

    void SaveCurrentCond();
    void AssignConditionsItem(int kind);
    void InitConditionsFields();
    void SaveCurrentScript();
    void RefreshScriptMemo();
    // Regenerates the unprotected statements of the working copy; raises ETableScriptError.
    void UpdateTableScripts();
    // "Сгенерировать" on the scripts page: what the pages show written into the working copy, the
    // statements regenerated, the one shown again; a refusal is the message OK gives for the same
    // cause, and the page of its setting is shown.
    void GenerateScripts();
    // Writes the default script for the node (the handler row's second button).
    void CreateDefaultScript();
    // LocateDBTable, else the message the generator gives for the table, the table field in sight.
    bool RequireDBTable();
    // The first setting the statements lack (TableScripts.h), as the working copy stands.
    std::optional<TTableScriptProblem> SettingsProblem();

    int ScriptKind() const noexcept { return m_scriptKind; }
    int CondKind() const noexcept { return m_condKind; }
    TQzInspector* inspFormOptions() const { return m_options; }
    TQzInspectorRow* Row(const QString& name) const;
    TfraMDColumns* tshColumns() const { return m_columnsPage; }
    TfraMDLinkedItems* tshLinkedDocs() const { return m_linkedPage; }
    QWidget* tshConditions() const { return m_conditionsPage; }
    QWidget* tshScripts() const { return m_scriptsPage; }
    QWidget* tshOptions() const { return m_optionsPage; }
    QComboBox* edCondType() const { return m_condType; }
    TFilterBox* mQueryConditions() const { return m_conditionsBox; }
    TFilterBuilder& FltBld() const { return *m_fltBld; }
    QComboBox* cmbScriptType() const { return m_scriptType; }
    QPlainTextEdit* memScript() const { return m_script; }
    QCheckBox* chbProtectScript() const { return m_protect; }
    // Over the statement: why the statements could not be generated; hidden when they were.
    QLabel* lblScriptProblem() const { return m_scriptProblem; }
    TGridColors& PSCGridColors() const { return *m_gridColors; }

protected:
    void DBTablesReloaded() override;

private:
    void BuildOptionRows();
    void PageChanged(int index);
    void OptionButtonClick(TQzInspectorRow& row, int button);
    void SetupGridColors();
    // Shows `message`, and the page of the setting it names when it names one.
    void ShowSettingsProblem(const QString& message);
    // The working copy written and its statements generated, the one shown again; a refusal is
    // told, with the page of its setting when `showSetting`.
    void Regenerate(bool showSetting);
    QByteArray CondBlob(int kind) const;
    void SetCondBlob(int kind, const QByteArray& data);
    QTabWidget* Pages() const { return PageControl(); }

    std::unique_ptr<TFilterBuilder> m_fltBld;
    std::unique_ptr<TGridColors> m_gridColors;
    QStringList m_colorFields;
    int m_scriptKind = -1;
    int m_condKind = 0;
    QWidget* m_prevPage = nullptr;
    QString m_scriptError;
    bool m_tableWatched = false;
    std::unique_ptr<TCustomQzContents> m_fullTree;
    bool m_fullTreeBuilt = false;

    QToolButton* m_pickTable;
    TfraMDColumns* m_columnsPage;
    TfraMDLinkedItems* m_linkedPage;
    QWidget* m_conditionsPage;
    QComboBox* m_condType;
    TFilterBox* m_conditionsBox;
    QWidget* m_scriptsPage;
    QComboBox* m_scriptType;
    QLabel* m_scriptProblem;
    QPlainTextEdit* m_script;
    QCheckBox* m_protect;
    QWidget* m_optionsPage;
    TQzInspector* m_options;
};
