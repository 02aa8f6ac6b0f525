#pragma once
// Units frmMDListSelector and frmMDNavSelector: pickers that copy values of records of a
// forms-and-queries table node into a calling dataset. They open as modules by class name
// ("TfrmListSelector.class", "TfrmMDNavListSelector.class") from linked items and dictionary
// buttons; their run parameters:
//
//   MDNode                GUID of the table node picked from (any catalog; only a table node)
//   _ForceModuleCaption_  the caption (else the module's)
//   _MDBrowserCurField_   a field object: its dataset is the target
//   TagDataProvider       without a field: the provider name of the target item among the
//                         "_MDBrowserItems_" object passed along
//   MultiSelect           with TagDataProvider, 1: every pick appends a record, the buttons are
//                         "Добавить" and "Закрыть", and all selected rows go in one pick
//   CheckExists           a target field that must not hold the picked key yet ("#" or empty: none)
//   TagFields             comma list of target=expression, the expression over the picked record
//   LocateValue           a key value to stand on after opening
//   AutoClose             list picker, 1: closes after a pick in multi-select mode
//   pTreeID               navigation picker: the tree (section) to start with
//
// The target is held through a guard: a caller closed before the pick gets nothing, and nothing
// breaks. A list picker whose node has "_ForceQuery_" shows a query area over its columns (named
// conditions in "filters.ini" as in QueryDialogs.h); "Выполнить запрос" reads the rows again
// with the condition. The navigation picker shows beside the list the tree of the node's
// navigator (records ID, PARENTID, NAME, SORDER); choosing a tree node reads the list of it
// (parameter "pTreeID"). A navigator whose text names a provider of trees (records ID, NAME)
// adds the choice "Раздел:" above: the tree, or without one the list, of the chosen section
// (parameter "pTreeId").

#include "formrun/FormRunUtils.h"

#include <modkit/frmDBGridBaseFormUnit.h>
#include <widgets/FilterBuilder.h>

#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TFilterBox;
class TQzADOClientDataSet;
class TQzConnectionBroker;

inline const QString RSRecordExists = QStringLiteral("Такая запись уже есть");
inline const QString ListSelectorClassName = QStringLiteral("TfrmListSelector");
inline const QString NavListSelectorClassName = QStringLiteral("TfrmMDNavListSelector");

// Registers both pickers by class name (FormClasses.h); the package does so when it loads.
void RegisterListSelectors();
void UnRegisterListSelectors();

class TfrmListSelector : public TfrmDBGridBaseForm {
    Q_OBJECT
public:
    explicit TfrmListSelector(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmListSelector() override;

    // Reads the run parameters (the module's when not given) and the node; the module's form
    // does so when it is made. A node that is not a table node raises EQzModuleError.
    void Setup(const TQzParams& runParams, TMDTableNode* node = nullptr);

    TMDTableNode* GetMDNode() const noexcept { return m_node; }
    TQzADOClientDataSet& cdsMDBrowser() const noexcept { return *m_rows; }
    TMDBrowserItems& Items() noexcept { return *m_items; }
    TQzConnectionBroker& ConnectionBroker() const noexcept { return *m_broker; }
    // The target dataset while its owner lives; nullptr once it is gone.
    TDataSet* TargetDataSet() const;
    bool MultiSelect() const noexcept { return m_multiSelect; }
    const QString& CheckExists() const noexcept { return m_checkExists; }
    const QStringList& TagFields() const noexcept { return m_tagFields; }
    bool QueryMode() const noexcept { return m_queryMode; }
    TFilterBuilder& FltBld() noexcept { return m_builder; }

    // Reads the rows (in query mode with the condition); false when that failed (reported).
    virtual bool OpenView();
    // OK or a double click: copies the picked rows into the target (see top); false when nothing
    // was copied.
    bool Pick();
    // "Выполнить запрос": the rows read again with the conditions of the query area.
    void RunQuery();

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    // The list is never saved (picked records only leave the list shown): closing asks nothing.
    bool DoCloseQuery() override { return true; }
    // Runs at the end of Setup.
    virtual void DoSetup() {}
    // Copies the TagFields of the current record of cdsMDBrowser into the target's current record.
    void AssignTagFields(TDataSet& target);
    // Whether the picker takes its picked records out of its list (with CheckExists).
    virtual bool RemovesPicked() const { return true; }
    virtual bool ClosesAfterPick() const { return !m_multiSelect || m_autoClose; }
    // The list's own place in the window (the navigation picker puts a tree beside it).
    QWidget* ListArea() const noexcept { return m_listArea; }
    TMDTableNode* m_node = nullptr;

private:
    void AfterOpen();
    void ButtonsPanelButtonClick(int index);
    bool PickCurrent(TDataSet& target);

    std::unique_ptr<TQzConnectionBroker> m_broker;
    std::unique_ptr<TQzADOClientDataSet> m_rows;
    std::unique_ptr<TMDBrowserItems> m_items;
    std::shared_ptr<TObjectGuard> m_target;
    QString m_keyField;
    bool m_multiSelect = false;
    QString m_checkExists;
    QStringList m_tagFields;
    Variant m_locateValue;
    bool m_autoClose = false;
    bool m_queryMode = false;
    QString m_queryText;
    TFilterBuilder m_builder;
    QWidget* m_queryArea = nullptr;
    TFilterBox* m_filterBox = nullptr;
    QWidget* m_listArea = nullptr;
};

class TfrmMDNavListSelector : public TfrmListSelector {
    Q_OBJECT
public:
    explicit TfrmMDNavListSelector(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMDNavListSelector() override;

    void SetupNavigator();
    bool TreeMode() const noexcept { return m_treeMode; }
    TQzADOClientDataSet& cdsNav() const noexcept { return *m_nav; }
    QTreeWidget* trvNav() const noexcept { return m_tree; }
    bool OpenView() override;
    // Builds the tree from cdsNav (ID, PARENTID, NAME, in PARENTID, SORDER order).
    void FillTree();
    // A tree node chosen: the list of its key.
    void trvNavChangeNode(QTreeWidgetItem* item);
    QComboBox* bTreeSelect() const noexcept { return m_treeSelect; }
    TQzADOClientDataSet& cdsTree() const noexcept { return *m_trees; }
    // A section chosen: its tree (or list) read.
    void bTreeSelectKeyValueChange(const QString& key);

protected:
    void DoSetup() override { SetupNavigator(); }
    bool RemovesPicked() const override { return false; }
    bool ClosesAfterPick() const override { return !MultiSelect(); }

private:
    bool OpenListOf(const QString& treeID);
    bool OpenNav(const QString& section);

    std::unique_ptr<TQzADOClientDataSet> m_nav;
    std::unique_ptr<TQzADOClientDataSet> m_trees;
    QTreeWidget* m_tree = nullptr;
    QWidget* m_navBar = nullptr;
    QComboBox* m_treeSelect = nullptr;
    bool m_treeMode = false;
    bool m_sections = false;
};
