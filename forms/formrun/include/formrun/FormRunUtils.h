#pragma once
// Unit FormRunUtils: the datasets of a forms-and-queries window. Every such window keeps them in
// one TMDBrowserItems owned by the form. Item 0 is the master, over the form's own catalog node;
// the items after it are the form's linked (detail) documents and lookup sources. An item holds a
// private copy of its node, one ADO client dataset on the node's provider of the business module
// "MDBROWSER", the grid that shows it (MDItemGrid.h), and what the node's columns and options
// give:
//
//   from the node                          the item
//   column DefaultValue                    DefValues line  Name=DefaultValue
//   column Formula                         CalcFields line Name=Formula
//   dictionary list column, not a view,    DictFields      Name
//     with DictValidate
//   column OrderType Asc / Desc            Sort            "A ASC,B DESC" in column order
//   use options, rights, edit mode         IsAllowed, the dataset's read-only state, the form
//                                          handler's insert and delete actions
//   _SmartUpdate_, protected UPDATE,       SmartUpdate, UpdateWhere ("\r\nWHERE K = :K ") and the
//     key field, update conditions           update conditions
//   _EvalErrMes_ = 1                       EvalErrorMessages
//   _GridHeaderLines_                      GridHeaderLines (1 when it is no integer)
//
// A linked item's bind map (lines parameter=source) fills the item's parameters before its
// dataset opens: a field of the master's current record, else a parameter of the master, else
// the source text itself; values are bound as values, never written into a statement. A sort
// name or a bound parameter that the item's dataset does not have is an error naming it.
//
// Changes: client flags (read-only, the form handler's actions) only enable what the user may
// start; the server decides every right, read-only document and owner. Every change of a window
// reaches the server in one apply of the master: before it is sent, the details' pending edits
// are posted and their changed rows ride in the owner data of the master's apply (the rows a
// detail changed under other master records, set aside while the master moved, in the same
// packet as its current ones),
//
//   owner data   array of [provider name (string), change packet (bytes)], one per detail
//
// which the server's "MDBROWSER" applies after the master's own rows, in the same transaction,
// each through the detail's own provider. Only when the server took them all do the details count
// their rows as saved; a refused apply leaves every row pending, to be corrected and sent again.
//
// Collections and items are objects that scripts hold ("_MDBrowserItems_"): a reference kept
// after the form closed reads nil.

#include "formrun/MDItemGrid.h"
#include "formrun/MDScriptHandler.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <corelib/Collections.h>
#include <corelib/StringLists.h>
#include <dataset/DataSource.h>
#include <dataset/FilterExpression.h>
#include <dataset/HookBinding.h>
#include <widgets/FilterBuilder.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class TDCScripter;
class TGridColors;
class TMDSettingsFile;
class TQzADOClientDataSet;
class TQzConnectionBroker;
class TQzFormEventHandler;
class TMDBrowserItems;

enum TDocPostStatus { dpsNotPosted, dpsPosted };

class TMDBrowserItem : public TCollectionItem {
    VORNA_PERSISTENT(TMDBrowserItem)

    TMDBrowserItem();
    ~TMDBrowserItem() override;

    TMDBrowserItems* GetCollection() const;

    // Lines param=source applied before the dataset opens; each parameter name must be a plain
    // name (EConvertError otherwise).
    TStringList& BindMap() noexcept { return m_bindMap; }
    void SetBindMap(const TStrings& lines);
    // Lines field=expression applied after an insert; field=formula; dictionary-checked fields.
    TStringList& DefValues() noexcept { return m_defValues; }
    TStringList& CalcFields() noexcept { return m_calcFields; }
    TStringList& DictFields() noexcept { return m_dictFields; }
    // Reactions to field changes on; set while defaults or formulas are written.
    bool CalcEnabled = true;
    bool Calculating = false;

    TQzADOClientDataSet* DataSet() const;
    // Stores a dataset other than the current one (not owned).
    void SetDataSet(TQzADOClientDataSet* dataSet);
    TDataSource* DataSource() const;
    TMDItemGrid* Grid() const;
    void SetGrid(TMDItemGrid* grid);
    const QString& Caption() const noexcept { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    // The item's copy of its node (nullptr before SetNode).
    TMDSimpleProviderNode* Node() const noexcept { return m_node.get(); }
    TMDTableNode* TableNode() const;

    // Called last by the after-insert handler.
    TDataSet::TDataSetNotifyEvent OnAfterInsert;

    TMDLinkPageLayout PageLayout = lplExternal;
    TLinkedItemEditMode EditMode = emDefault;
    const QString& Sort() const noexcept { return m_sort; }
    bool OwnsDataSet() const noexcept { return m_ownedDataSet != nullptr; }
    bool SettingsLoaded = false;
    bool CanReopen = false;
    bool InDictCheck = false;
    bool SelectFromDict() const noexcept { return m_selectFromDict; }
    void SetSelectFromDict(bool value) { m_selectFromDict = value; }
    // A detail that does not depend on the master record.
    bool Standalone = false;
    QString ConstraintMessage;
    // The linked item is not shown on the form.
    bool Hidden = false;
    bool SmartUpdate = true;
    bool EvalErrorMessages = false;
    int GridHeaderLines = 1;
    // The WHERE part of the per-record UPDATE: the key condition and the stored conditions.
    const QString& UpdateWhere() const noexcept { return m_updateWhere; }
    TFilterBuilder& UpdateConditions() noexcept { return m_updateConditions; }

    // A dataset of the item's own on `providerName` of the collection's broker, named "ado" and
    // a data source "dsr" + provider (unique in the collection), its events bound to the item and
    // listed in the form handler's datasets with the options of the handler's first dataset.
    void CreateDataSet(const QString& providerName, const QString& caption);
    // Binds the dataset's events and the data source's change event to the item's handlers
    // (CreateDataSet does it; a form that keeps its own dataset may do it instead of calling them).
    void BindDataSetEvents();
    // Raises the refusal of the change `right` stands for (urtInsert, urtEdit, urtDelete) when
    // the item's node and the role do not allow it, naming the document.
    void RefuseUnlessAllowed(TUserRight right) const;
    // The message about the first field of the current record that must have a value and has
    // none (the database's required fields, a text key; a cleared text counts as none); empty
    // when every such field has one.
    QString MissingValueMessage() const;
    // The data source's change event only (a form's own dataset keeps its own events).
    void BindDataSourceEvent();
    // The dataset's errors name the item's caption, else the node's (SetErrorCaption).
    void NameDataSetForUser();
    // A private copy of the node and all it gives (see top); nullptr drops the node. The sort
    // names must be plain names (EConvertError otherwise).
    void SetNode(const TMDSimpleProviderNode* node);

    // Writes each CalcFields formula's value into its field, in order (script routine
    // CalcFormulas): the formula scripter evaluates it with this item's dataset as its module. The
    // formulas of calculated fields are worked out for each record as the dataset shows it.
    void EvaluateCalcFields();
    // After an insert: PARTITION, OWNER and (but in the master) POSTID, then each DefValues line:
    // a parameter of the dataset named by the expression, else a field of that name, else the
    // expression's value (names are parameters first); an empty text leaves Null.
    void ApplyDefaultValues();
    // Every field constraint evaluated on the current record; false with ConstraintMessage
    // holding the failed ones' messages, one a line.
    bool CheckConstraints();
    // Copies the columns' constraints and their messages into the dataset's fields.
    void SetupConstraints();
    // One field's constraint; EDatabaseError with its message when it fails.
    void DoOnValidate(TField& field);
    // A readable account of the edit of the current record: "UPDATE <table> SET <col> = :<col>"
    // for each changed data column (never POSTID, PARTITION, OWNER or the key) and the WHERE part;
    // empty when nothing settable changed. The record itself travels as a changed row.
    QString GetUpdateScript() const;

    // The item's own filter over its dataset, in the datasets' filter language.
    const QString& Filter() const noexcept { return m_filter; }
    void SetFilter(const QString& text);
    bool Filtered() const noexcept { return m_filtered; }
    void SetFiltered(bool value);
    // Keeps the records whose `field` shows the text it shows now, besides the filter there is,
    // and turns the filter on.
    void FilterByValue(const TField& field);
    void CheckFilterEval();
    void DoOnFilterRecord(TDataSet& dataSet, bool& accept);

    // The item's colour rules (shown by its grid) and their place in the settings file.
    TGridColors& GridColors() noexcept { return *m_gridColors; }
    // Reads the grid's layout and colour rules from the node's settings file, once per item
    // (after the dataset opened); a layout or rule set that cannot be read leaves the defaults.
    void CheckLoadSettings();
    void LoadGridColorsSettings(TMDSettingsFile& file);
    void SaveGridColorsSettings(TMDSettingsFile& file);
    void RefreshGridColors();

    bool IsAllowed(TUserRight right) const;
    bool GetReadOnlyValue() const;
    void SetPermissions();
    // `name` when no dataset or data source of the collection has it, else name1, name2 ...
    QString GetUniqueName(const QString& name) const;

    // Dataset events (bound by BindDataSetEvents).
    void DoBeforeOpen(TDataSet& dataSet);
    void DoAfterOpen(TDataSet& dataSet);
    void DoBeforeInsert(TDataSet& dataSet);
    void DoAfterInsert(TDataSet& dataSet);
    void DoBeforeEdit(TDataSet& dataSet);
    void DoBeforeDelete(TDataSet& dataSet);
    void DoDataChange(TDataSource& source, TField* field);
    void DoBeforePost(TDataSet& dataSet);
    void DoCalcFields(TDataSet& dataSet);

    // Another item only signals a change; anything else as any persistent.
    void Assign(const TPersistent& source) override;

private:
    friend class TMDBrowserItems;
    void SetDataSource(TDataSource* source);
    TQzADOClientDataSet* MasterOfCollection() const;
    // The master dataset's own before-edit handler, asked for this item's dataset.
    void AskMasterBeforeEdit(TDataSet& dataSet);
    // A new detail row takes the link values of the master's current record.
    void FillLinkFields(TDataSet& dataSet);

    TStringList m_bindMap, m_defValues, m_dictFields, m_calcFields;
    std::shared_ptr<TObjectGuard> m_dataSet;
    std::unique_ptr<TQzADOClientDataSet> m_ownedDataSet;
    std::unique_ptr<TDataSource> m_ownedDataSource;
    std::shared_ptr<TObjectGuard> m_dataSource;
    std::shared_ptr<TObjectGuard> m_grid;
    QString m_caption;
    std::unique_ptr<TMDSimpleProviderNode> m_node;
    QString m_sort;
    bool m_selectFromDict = false;
    QString m_updateWhere;
    TFilterBuilder m_updateConditions;
    QString m_filter;
    bool m_filtered = false;
    std::unique_ptr<TFilterExpression> m_filterEval;
    std::unique_ptr<TGridColors> m_gridColors;
    // The item's handlers on its dataset and source, cleared when the item goes.
    THookBinding<TDataSet> m_dataSetHooks;
    THookBinding<TDataSource> m_sourceHooks;
};

// A lookup or custom-editor column of one dataset of the form.
struct TColumnEditorRec {
    TColumnEditorRec();
    ~TColumnEditorRec();

    // The dictionary is the node the column's custom editor links (else its lookup node).
    bool ViaCustomEditor = false;
    std::shared_ptr<TObjectGuard> DataSet;
    // The item's copy of the column.
    std::unique_ptr<TMDColumnItem> Column;
    TGUID LookupNodeID;
    // The dictionary's rows: a dataset of the form's own, or a clone of a shared one.
    std::unique_ptr<TQzADOClientDataSet> LookupDataSet;
    QString Caption;
    bool ForceQuery = false;
    // The dictionary is an item of the form: its dataset's rows are used.
    bool Shared = false;
    std::shared_ptr<TObjectGuard> SharedDataSet;
    QString Sort;

    TDataSet* Target() const;
    TQzADOClientDataSet* Shares() const;
};

class TMDBrowserItems : public TOwnedCollection {
    VORNA_PERSISTENT(TMDBrowserItems)

    // Owned by `form` (nullptr: none). The script handler is the forms' own unless one is given.
    // The collection shows itself to the form script as "_MDBrowserItems_" and, for a form of a
    // console module, the module's run parameters as "RunParams".
    explicit TMDBrowserItems(QObject* form = nullptr,
                             std::unique_ptr<TMDScriptHandler> scriptHandler = nullptr);
    ~TMDBrowserItems() override;

    // The owning form while it lives.
    QObject* Form() const { return m_form.data(); }

    TMDBrowserItem* Add();
    // An item over a dataset of the form's own (not owned), with its data source and grid.
    TMDBrowserItem* Add(TQzADOClientDataSet* dataSet, TDataSource* dataSource, TMDItemGrid* grid,
                        const QString& caption);
    // A linked item of the form's table node: a dataset of its own on the target's provider, the
    // target's parameters, the target node, the link's bind map, page layout, standalone flag,
    // edit mode and hidden flag. nullptr when the target is no table or view of a provider.
    TMDBrowserItem* AddLinkedItem(const TMDLinkedItem& link);
    TMDBrowserItem* GetItem(int index) const { return ItemAs<TMDBrowserItem>(index); }
    TMDBrowserItem* ItemByDataSet(const TDataSet* dataSet) const;
    // By the provider name of the item's node, ignoring case.
    TMDBrowserItem* ItemByProviderName(const QString& name) const;
    // Clears `list`, then each item's caption with the item.
    void GetDisplayNames(TStrings& list) const;

    // The form's current dataset, when the form answers IDocFormOwner; else nullptr.
    TDataSet* GetCurrentDataSet() const;
    TQzFormEventHandler* GetEventHandler() const;
    // Asks OnGetTableNode (when set) and keeps the answer.
    TMDTableNode* GetTableNode();
    TMDTableNode* TableNode() const noexcept { return m_tableNode; }
    std::function<void(TMDTableNode*& node)> OnGetTableNode;
    bool HasTopLevelPages() const;
    // The form's table node's rights when it uses permissions; else true.
    bool IsAllowed(TUserRight right);

    TQzConnectionBroker* ConnectionBroker() const;
    void SetConnectionBroker(TQzConnectionBroker* broker);
    TQzADOClientDataSet* MasterDataSet() const;
    // Also shows the master to the formula scripter as "DataSet", and sends the details' changes
    // with the master's apply (see top).
    void SetMasterDataSet(TQzADOClientDataSet* dataSet);
    TDocPostStatus PostStatus() const noexcept { return m_postStatus; }
    void SetPostStatus(TDocPostStatus status);
    const QString& PostIDStr() const noexcept { return m_postID; }
    void SetPostID(const QString& id);
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool value);
    bool AutoDataSetFilterDisabled() const noexcept { return m_autoDataSetFilterDisabled; }
    void SetAutoDataSetFilterDisabled(bool value) { m_autoDataSetFilterDisabled = value; }

    // The engine of formulas: a bare name is a field or parameter of its module, the dataset
    // under evaluation (see GetDatasetVarID).
    TDCScripter& FormulaScripter() noexcept { return *m_formulaScripter; }
    // The value of an expression over the master's current record (parameters as their display
    // texts); empty without a master or records.
    QString EvaluateMasterDataSetExpr(const QString& expression);
    // The table node's caption expression, through the script's OnGetAdditionalCaption, to the
    // owner form (when it shows one).
    void EvaluateAdditionalCaption();
    // After a table node's dataset opened: field captions, visibility, formats, the change marks.
    void CheckDataSetFields(TDataSet* dataSet, TMDTableNode* tableNode);
    // Before it opens: a calculated text field for each "#" expression column.
    void CheckDataSetCalcFields(TDataSet* dataSet, TMDTableNode* tableNode);
    void DoFieldChange(TField& field);
    // "1,5" and "1.5" alike; an empty text clears the field.
    void DoFloatSetText(TField& field, const QString& text);

    // Lookup and custom-editor columns (see TColumnEditorRec).
    const std::vector<std::unique_ptr<TColumnEditorRec>>& ColumnEditors() const noexcept {
        return m_columnEditors;
    }
    TColumnEditorRec* AddCustomEditor(TDataSet* dataSet, const TMDColumnItem* column);
    TColumnEditorRec* FindCustomEditor(const TField* field) const;
    // Binds the dictionary to the current record and opens it (once per dictionary).
    void CheckReopenLookupDataSet(TColumnEditorRec& rec);
    // The filter of a lookup column with its ":NAME" placeholders filled from `source`'s record.
    void ProcessFilter(const QString& filterText, TDataSet& source, TDataSet& target);
    // After a pick or a validated value: the column's assignments from the dictionary's record.
    void AssignFromDict(TField& field, TColumnEditorRec* rec = nullptr);
    void AssignFormulas(TField& field, TColumnEditorRec* rec = nullptr);
    // A typed value of a dictionary-checked field, found in its dictionary or refused.
    void CheckDictValue(TMDBrowserItem& item, TField& field);
    // The pick list of a column: its own, or its lookup node's rows "result=key", built once per
    // node and form and built again when the node changed.
    void AddPickList(const TMDColumnItem& column);
    QString SetColPickList(const TMDColumnItem& column);
    QString GetColPickList(const TMDColumnItem* column);
    // How many times a pick list was read from the server (the cache's work counter).
    int PickListReads() const noexcept { return m_pickListReads; }
    // The names a key column shows for its keys (HasLookupNames, NodeGridColumns.h): every row
    // of its lookup node, its key field's text with its result field's text, read once per node
    // and pair of fields and form, again when the node changed. A dictionary that cannot be read
    // gives none (logged) and is asked again at the next need: the keys show as they are.
    void GetLookupNames(const TMDColumnItem& column, QStringList& keys, QStringList& names);
    // Reads the names of a key column again when `rows` hold a key they do not name (a journal
    // made since, a dictionary row added since); a key still unnamed after that asks no more.
    // True when the names were read again.
    bool RenewLookupNames(const TMDColumnItem& column, TDataSet& rows);
    bool RenewLookupNames(const TMDColumnItem& column, const QSet<QString>& shownKeys);
    // How many times names were read from the server (the cache's work counter).
    int LookupNamesReads() const noexcept { return m_lookupNamesReads; }

    // The settings file of the owner form's node (empty without one), and saving every item's
    // grid layout and colour rules into it.
    QString GetIniFileName() const;
    void SaveSettings();
    // Footer summaries of a linked grid shown or hidden (all records read while they show).
    void SetLinkedGridSummary(TMDItemGrid& grid, bool visible);
    // The node the form runs (its settings file's name); the owner form sets it.
    TGUID RunNodeID;
    TDataSet* FormulaModule() const;
    void SetFormulaModule(TDataSet* dataSet);
    // 1 while defaults are written: parameters then win over fields.
    int FormulaTag = 0;
    TMDScriptHandler& ScriptHandler() noexcept { return *m_scriptHandler; }

    // Opens (or closes) the datasets of the items after the first: opening only those that may
    // be reopened or that are hidden and own their dataset, and only with a connected broker;
    // closing all that are not standalone.
    void SetLinkedItemsActive(bool active);
    // Posts the pending edit of every detail.
    void CheckBrowseMode();
    // Ends the details' edits and answers whether any detail has changes for the master's apply
    // (changes set aside under other master records included).
    bool CheckDetailsScriptChanged();
    // The master moves to another record: the details' pending changes are set aside under the
    // master record they were made for, and go with the master's next apply.
    void SetAsideDetailChanges();
    // The details now show the master's current record: the changes set aside under it come
    // back to them.
    void ShowSetAsideDetailChanges();
    // Forgets every pending change of the datasets the items own, and closes them.
    void CloseData();
    void DisableControls(bool exceptMaster);
    void EnableControls(bool exceptMaster);

private:
    friend class TMDBrowserItem;
    // The owner data of the master's apply: the changes of the details.
    Variant DetailChanges();
    void DetailChangesApplied();

    QPointer<QObject> m_form;
    std::shared_ptr<TObjectGuard> m_broker;
    std::shared_ptr<TObjectGuard> m_master;
    // The items' handlers on the master's apply (the details' changes go with it).
    THookBinding<TQzADOClientDataSet> m_masterHooks;
    TMDTableNode* m_tableNode = nullptr;
    TDocPostStatus m_postStatus = dpsNotPosted;
    QString m_postID;
    bool m_readOnly = false;
    bool m_autoDataSetFilterDisabled = false;
    std::unique_ptr<TDCScripter> m_formulaScripter;
    std::unique_ptr<TMDScriptHandler> m_scriptHandler;
    // The details whose rows rode in the master's apply under way.
    std::vector<std::shared_ptr<TObjectGuard>> m_riding;
    // Detail changes made under master records other than the current one (see
    // SetAsideDetailChanges), and the master record the details show now.
    struct TSetAsideDetail;
    std::vector<TSetAsideDetail> m_setAside;
    QByteArray m_detailsMaster;
    std::shared_ptr<TObjectGuard> m_formulaModule;
    // Parameters read as their display texts (the additional caption).
    bool m_formulaDisplay = false;
    std::vector<std::unique_ptr<TColumnEditorRec>> m_columnEditors;
    struct TPickList {
        TGUID Node;
        double NodeTime = 0; // the node's last change when the list was built
        QString Text;
    };
    std::vector<TPickList> m_pickLists;
    int m_pickListReads = 0;
    struct TLookupNames {
        TGUID Node;
        QString KeyField;
        QString ResultField;
        double NodeTime = 0;
        QStringList Keys;
        QStringList Names;
        QSet<QString> Known;   // the keys, to look them up
        QSet<QString> Unnamed; // keys the last reading did not name
    };
    // The names of the column's lookup, read when missing, stale or `reread`; nullptr when the
    // column has none or they could not be read.
    TLookupNames* LookupNamesOf(const TMDColumnItem& column, bool reread);
    std::vector<TLookupNames> m_lookupNames;
    int m_lookupNamesReads = 0;
};

namespace FormRunUtils {
// Fills parameters from the current record of `dataSet` by a bind map (lines param=source, or
// their comma text), on the rules of ModuleUtils.h and these of the forms: with the form's items
// in the parameter "_MDBrowserItems_", a source may also name "<provider>_<field>" of any of
// their datasets, and a filtered view's field gives its grid's focused row; large-integer
// parameters take integers; "@text" binds "text". Values are bound as values, never written into
// a statement. True when a value changed.
bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QStringList& bindMap);
bool ApplyBindMapToParams(TQzParams& params, TDataSet* dataSet, const QString& bindMap);

// Runs a linked item of a forms window `form` from the current record of `dataSet` (on
// CallLinkedItem of ModuleUtils.h, whose caption, read-only, view-style, saving and refreshing
// rules hold). Besides those: the target's own parameters "_POSTID_", "_PostStatus_" and "OWNER"
// (only when it declares them) get the items' journal, its posting status and the user's name;
// the items ride along as "_MDBrowserItems_" and `field` as "_MDBrowserCurField_" (hidden); the
// bind map is the forms' own (above).
void CallLinkedItem(QWidget* form, TDataSet* dataSet, TMDBrowserItems* items, const TCustomMDLinkedItem& item,
                    TField* field);
} // namespace FormRunUtils

// The posting status of a stored number; any number but 0 and 1 raises EConvertError
// "Неправильный статус: %d.".
TDocPostStatus IntToPostStatus(int value);

// Variables of formulas over a dataset: the field of that name (0 to 999, by field index), else
// its parameter (1000 + index; 2000 + index for the display value with `display`); with
// `paramsFirst` a parameter wins over a field. -1 when neither has the name (trimmed).
int GetDatasetVarID(const QString& name, TDataSet* dataSet, bool paramsFirst, bool display);
Variant GetDatasetVarValue(int id, TDataSet* dataSet);

// The script routines, constants and classes of the forms (routines NextNumerator, IIf,
// GetSPValue, RunServerProc, GenNewIDStr, UpdateSelected, CalcFormulas; constants dcmSelectValue
// and dcmAddRecord; classes TMDBrowserItems and TMDBrowserItem), registered as the script
// package "FormRun" and withdrawn whole. Registering twice registers nothing more.
inline const QString FormRunScriptPackage = QStringLiteral("FormRun");
void RegisterFormRunScripts();
void UnregisterFormRunScripts();
