#pragma once
// Unit MDTreeBrowser: the rows of one table node as a tree. A catalog module node whose module
// name is "TfrmMDTreeBrowser.class" opens it (the package registers the class); its run
// parameters name the table node and the tree's options. Everything else is the browser's
// (frmMDBrowser.h): the master "cdsMDBrowser" on the node's provider, the parameter dialog, the
// record form view beside the tree, the node script, the console's save, and the rights, which
// are the server's. The rules of the tree are the controller's (MDTreeController.h).
//
// Run parameters (read once, when the form is made; names ignoring case):
//   MDNode             GUID of the table node (required); looked up in the catalog of the running
//                      node. Without a table node the form is not made and the console shows
//                      why (RSMDTreeNoTableNode).
//   TreeReadOnly       true: read-only (the node's read-only option holds regardless)
//   ParentFieldName    parent-key field ("PARENTID")
//   SortFieldName      integer field of the siblings' order: the move buttons, the tree sorted
//                      by it
//   TreeListProvider   provider of the sections (ID, TNAME): the picker "Раздел:"
//   pTreeID            the section to start with; the parameter of the rows' provider
//   NavProvider        provider of a navigator of folders (ID, PARENTID, NAME, optional CODE and
//                      SORDER) at the left: the focused folder's ID becomes "pTreeID" of the rows
//   PaintStyle = 1     folder and document images; OnlyFolders: every row a folder
//   StateFieldName     integer field of the colour states: the four highlight buttons
//   InheritedFields    comma list: a new row copies them from its parent row
//   SmartLoad          the tree reads the rows it shows, not all of them (DataSetTreeModel.h): the
//                      rows ordered by the parent key; only rows under a top row are shown
//   CheckHasChildren   the service items of the tree are off on rows with children (standalone
//                      items excepted)
//   HideGrid           no grid lines
//
// Beside the tree (frmMDTreeBrowserPages.cpp) stand the record form view of the focused row
// (laid out by MDTreeFormView.h) and the pages of the node's linked items, each reading its rows
// when it first shows; the service items run from "Сервис" or on the console actions they listen
// to, as in the browser. In the grid-only view style only the linked pages stand beside the tree;
// without any the tree fills the work area.
//
// Moves, renumbering and highlights are saved at once, each in one apply; a refused one leaves
// the tree as last saved and shows the server's reason. New rows and deletions wait for the
// console's save like any edit; a deleted row takes the rows under it along. The tree's layout
// is kept in the node's settings file, section "MDTreeView".

#include "formkit/MDTreeController.h"

#include <dataset/HookBinding.h>
#include <formrun/frmMDBrowser.h>

#include <QPointer>
#include <memory>

class QAction;
class QComboBox;
class QToolBar;
class TQzADOClientDataSet;
class TDataSource;
class TQzDBTreeList;
struct TQzDrawCellArgs;
class TMDLookupDialog;

inline const QString MDTreeBrowserFormClassName = QStringLiteral("TfrmMDTreeBrowser");
inline const QString RSMDTreeNoTableNode =
    QStringLiteral("Дерево не открыто: параметр \"MDNode\" должен указывать таблицу каталога (%1).");
inline const QString RSMDTreeDeleteSelected = QStringLiteral("Удалить выделенные записи?");
inline const QString RSMDTreeSection = QStringLiteral("Раздел:");
inline const QString RSMDLookupNotLoaded = QStringLiteral(
    "Не загружен справочник для данной колонки.\r\nПроверьте правильность настройки документа.");
inline const QString RSMDFileNotFound = QStringLiteral("Файл \"%1\" не найден");

class TfrmMDTreeBrowser : public TfrmMDBrowser {
    Q_OBJECT
public:
    explicit TfrmMDTreeBrowser(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMDTreeBrowser() override;

    TQzDBTreeList* trvMDView() const noexcept { return m_tree; }
    TMDTreeController& Controller() noexcept { return *m_controller; }
    QAction* TreeAction(TMDTreeAction action) const { return m_rowActions[action]; }
    QComboBox* SectionPicker() const noexcept { return m_sections; }
    // The navigator of folders ("NavProvider"); nullptr without one.
    TQzDBTreeList* trvNav() const noexcept { return m_navigator; }
    // The image of a record's row in the tree or the navigator (TMDTreeController::ImageIndex by
    // the paint style); -1 for none.
    int RowImage(const TQzDBTreeList& tree, int record, bool focused) const;
    // The rows read again into the tree, the actions' state refreshed.
    void RefreshTree();
    // The row actions enabled by the controller's rules for the current row.
    void UpdateRowActions();

    // The row actions (what the bar and the popup menu run).
    void AddNewNode(bool child);
    void MoveRow(TMDTreeAction action);
    void ChangeStateIndex(TMDTreeAction action);
    // The rows selected in the tree (the focused one when none is), after one question.
    void DeleteSelectedRows();
    // The tree's rows printed (or previewed), indented by level.
    void PrintTree(bool preview);
    // The rows of the tree as the document printing shows.
    QString TreeHtml() const;

    // The dictionary lookup and the custom-editor buttons of the columns (MDColumnEditors.h).
    void DoDictLookup(TObject* sender, int index) override;
    void DoCustomEditor(TObject* sender, int index) override;
    // The lookup of `field` of `dataSet`: 0 choose, 1 clear, 2 view; true when a value was set
    // or cleared.
    bool CallLookupDictByField(TDataSet* dataSet, TField* field, int mode);
    TMDLookupDialog* LookupDialog() const noexcept { return m_lookup.get(); }

    // ---- beside the tree (frmMDTreeBrowserPages.cpp) ----
    bool CheckHasChildren() const noexcept { return m_checkHasChildren; }
    // The browser's rule, and a service item of the tree's own node wants a focused row that is
    // not (with CheckHasChildren) a row with children, unless it is standalone.
    void UpdateServiceItems() override;

protected:
    void DoClose(TCloseAction& action) override;
    void DoShow() override;
    // The tree's own record form view (MDTreeFormView.h).
    TDocFormView* NewFormView(QWidget* parent) override;
    // The tree takes the grid's place: no overview page.
    bool HasOverviewPage() const override { return false; }

private:
    void ReadTreeParams(const TQzParams& params);
    void BuildTreeBar();
    void BuildTreeColumns();
    void TreeOpened();
    void SaveTreeLayout();
    void LoadTreeLayout();
    void OpenSections();
    void SectionChosen(int index);
    void BuildNavigator();
    void OpenNavigator();
    void NavigatorFocused();
    // Saves or drops pending changes before other rows are read; false when the save failed.
    bool SettlePendingChanges();
    void ShowRowsOf(const QString& treeID);
    void ShowRefusal(const TMDTreeMoveResult& result);
    // The colour of a row's state; the folder and document images of the standard paint style.
    void ColourCell(TQzDrawCellArgs& args);
    void DrawRowImage(const TQzDBTreeList& tree, TQzDrawCellArgs& args);
    // The tree at the left (the browser's grid hidden), the record form view and its pages at the
    // right.
    void PlaceFormView();
    // A page control of the record form or of its page panels with one page shows no tabs.
    void HideSingleTabs();
    // A linked page's focused field; none for the tree, whose service items run on the row.
    TField* FocusedField() const override;

    TQzDBTreeList* m_tree;
    // The tree's reading after the master's own AfterOpen.
    THookBinding<TQzADOClientDataSet> m_treeHooks;
    QToolBar* m_treeBar;
    QComboBox* m_sections = nullptr;
    std::unique_ptr<TQzADOClientDataSet> m_sectionRows;
    TQzDBTreeList* m_navigator = nullptr;
    std::unique_ptr<TQzADOClientDataSet> m_navRows;
    std::unique_ptr<TDataSource> m_navSource;
    QString m_navProvider;
    QString m_navKey;
    bool m_inNavigatorOpen = false;
    std::unique_ptr<TMDTreeController> m_controller;
    std::unique_ptr<TMDLookupDialog> m_lookup;
    QAction* m_rowActions[MDTreeActionCount] = {};
    QString m_sectionProvider;
    QString m_startSection;
    bool m_standardPaint = false;
    bool m_onlyFolders = false;
    bool m_hideGrid = false;
    bool m_smartLoad = false;
    bool m_checkHasChildren = false;
    bool m_treePrepared = false;
    bool m_inSectionChange = false;
};
