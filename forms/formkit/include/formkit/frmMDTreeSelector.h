#pragma once
// Unit MDTreeSelector: the picker counterpart of the tree browser. It shows the rows of a table
// node as a read-only tree; the user chooses a row and values computed from it go into the
// caller's dataset (MDTreeSelection.h). A catalog module node whose module name is
// "TfrmMDTreeSelector.class" opens it (the package registers the class), usually as a column's
// custom editor or a linked item, which hand it the caller's field ("_MDBrowserCurField_") or
// dataset collection ("_MDBrowserItems_").
//
// Run parameters (read once, when the form is made; a text counts when it is not empty):
//   MDNode             GUID of the table node (required), in any loaded catalog
//   _ForceModuleCaption_  the caption (else the module's)
//   ParentFieldName    parent-key field ("PARENTID"); SortFieldName: the tree sorted by it
//   TreeListProvider   provider of the sections (ID, TNAME): the picker "Раздел:"
//   pTreeID            the section (or navigator folder) to start with
//   NavProvider        provider of a navigator of folders (ID, PARENTID, NAME, optional CODE and
//                      SORDER) at the left: the focused folder's ID becomes "pTreeID" of the rows
//   PaintStyle = 1     folder and document images; OnlyFolders: every row a folder; HideGrid
//   StateFieldName     integer field of the colour states (as the tree browser's)
//   _MDBrowserCurField_  the target is this field's dataset
//   TagDataProvider    else, with "_MDBrowserItems_": the target is the caller's item of this
//                      provider
//   MultiSelect = 1    (TagDataProvider only) the buttons are "Добавить", which appends a target
//                      row and keeps the picker open, and "Закрыть"
//   CheckHasChildren = 1  rows with children cannot be chosen
//   CheckHasValue      an expression over the focused row: the first button is enabled exactly
//                      while it is true (CheckHasChildren then does not count)
//   CheckExists, TagFields  see MDTreeSelection.h
//   LocateValue        the key of the row focused after opening
//   any other          the value of the rows' provider parameter of that name
//
// The target is held through a guard: a caller closed before the choice gets nothing. The tree's
// layout is kept in the node's settings file, section "MDTreeView".

#include "formkit/MDTreeSelection.h"

#include <dataset/HookBinding.h>
#include <modkit/fmFormBase.h>

#include <QString>
#include <memory>

class QComboBox;
class QToolBar;
class TDataSet;
class TDataSource;
class TMDBrowserItems;
class TMDTableNode;
struct TObjectGuard;
class TQzADOClientDataSet;
class TQzButtonsPanel;
class TQzConnectionBroker;
class TQzDBTreeList;
class TQzParams;
struct TQzDrawCellArgs;

inline const QString MDTreeSelectorFormClassName = QStringLiteral("TfrmMDTreeSelector");
inline const QString RSMDTreeSelectorNoNode =
    QStringLiteral("Выбор не открыт: параметр \"MDNode\" должен указывать таблицу каталога (%1).");

class TfrmMDTreeSelector : public TfmConsoleFormBase {
    Q_OBJECT
public:
    // Reads the run parameters of the module; without a table node raises EQzModuleError.
    explicit TfrmMDTreeSelector(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMDTreeSelector() override;

    TMDTableNode* GetMDNode() const noexcept { return m_node; }
    TQzADOClientDataSet& cdsMDBrowser() const noexcept { return *m_rows; }
    TQzConnectionBroker& ConnectionBroker() const noexcept { return *m_broker; }
    TQzDBTreeList* trvMDView() const noexcept { return m_tree; }
    TQzDBTreeList* trvNav() const noexcept { return m_navigator; }
    QComboBox* SectionPicker() const noexcept { return m_sections; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }
    TMDTreeSelection& Selection() noexcept { return *m_selection; }
    // The caller's dataset while it lives; nullptr once it is gone or without one.
    TDataSet* TargetDataSet() const;
    bool MultiSelect() const noexcept { return m_multiSelect; }

    // Reads the sections, the navigator or the rows, then builds the tree (once); false when the
    // rows could not be read (the reason was shown).
    bool OpenView();
    // The first button's state for the focused row.
    bool CanChoose();
    void UpdateChooseButton();
    // The first button ("OK" or "Добавить"): the focused row into the target; true when written.
    bool Choose();

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    // The rows are never saved: closing asks nothing.
    bool DoCloseQuery() override { return true; }

private:
    void ReadRunParams(const TQzParams& params);
    void BuildLayout();
    void PrepareTreeView();
    void RowsOpened();
    void OpenSections();
    void SectionChosen(int index);
    void OpenNavigator();
    void NavigatorFocused();
    void ShowRowsOf(const QString& treeID, bool given);
    void LoadTreeLayout();
    void SaveTreeLayout();
    bool FocusedHasChildren() const;
    void DrawCell(TQzDrawCellArgs& args);

    TMDTableNode* m_node = nullptr;
    std::unique_ptr<TQzConnectionBroker> m_broker;
    std::unique_ptr<TQzADOClientDataSet> m_rows;
    THookBinding<TQzADOClientDataSet> m_rowsHooks;
    std::unique_ptr<TDataSource> m_source;
    std::unique_ptr<TMDBrowserItems> m_items;
    std::unique_ptr<TMDTreeSelection> m_selection;
    std::unique_ptr<TQzADOClientDataSet> m_sectionRows;
    std::unique_ptr<TQzADOClientDataSet> m_navRows;
    std::unique_ptr<TDataSource> m_navSource;
    std::shared_ptr<TObjectGuard> m_target;
    TQzDBTreeList* m_tree;
    TQzDBTreeList* m_navigator = nullptr;
    QToolBar* m_bar;
    QComboBox* m_sections = nullptr;
    TQzButtonsPanel* m_buttons;
    QString m_keyField;
    QString m_parentField = QStringLiteral("PARENTID");
    QString m_sortField;
    QString m_stateField;
    QString m_sectionProvider;
    QString m_navProvider;
    QString m_startSection;
    QString m_checkHasValue;
    QString m_navKey;
    Variant m_locateValue;
    bool m_multiSelect = false;
    bool m_checkHasChildren = false;
    bool m_standardPaint = false;
    bool m_onlyFolders = false;
    bool m_hideGrid = false;
    bool m_treePrepared = false;
    bool m_opened = false;
    bool m_inSectionChange = false;
    bool m_inNavigatorOpen = false;
};
