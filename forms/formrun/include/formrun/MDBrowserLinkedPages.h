#pragma once
// The browser window's linked pages and service items: detail grids on the form, the linked nodes' runs.
//
// Each linked node shown on the form gets a tab with a grid, in the record form view or its page
// panels; its rows follow the master's record while the tab shows. The service items run from
// the "Сервис" menu, from a column's button, or as listeners of the console actions they name.
// A listener with "ActionStop" stops the action (a save keeps every edit).

#include <corelib/ConsoleActions.h>
#include <dataset/DataSet.h>

#include <QPointer>
#include <bitset>
#include <memory>
#include <vector>

class QObject;
class QPoint;
class QTabWidget;
class TCustomMDLinkedItem;
class TField;
class TfrmMDBrowser;
class TMDItemGrid;
class TMDLinkedItem;
class TQzDBGrid;
class TQzDBItemGrid;

class TMDBrowserLinkedPages {
public:
    explicit TMDBrowserLinkedPages(TfrmMDBrowser& browser);
    ~TMDBrowserLinkedPages();
    TMDBrowserLinkedPages(const TMDBrowserLinkedPages&) = delete;
    TMDBrowserLinkedPages& operator=(const TMDBrowserLinkedPages&) = delete;

    // The items of the linked nodes shown on the form (first open of the master).
    void ProcessLinkedItems();
    // A tab with a grid for each linked item on the form, in the form view or its page panels.
    void RecreateFormLinkedItems();
    // The tabs of an earlier build dropped; their items wait for new grids.
    void DropLinkedSheets();
    // The linked grids let go of the items' rows (the window going).
    void ReleaseGrids();
    // The form view's pages listed in a links pane on the left (tnoNavPages).
    void PrepareNavPages();
    void LinkTabShow(int itemIndex);
    void LinkTabHide(int itemIndex);

    // The console actions the service items listen to.
    void ProcessListenActions();
    const std::bitset<256>& ListenActions() const noexcept { return m_listenActions; }
    // Runs the service items listening to `action` (of the current item's node, and the table
    // node's for a save); one with ActionStop clears `allow`.
    void CheckLinkedActions(TConsoleAction action, bool& allow);
    bool RunningListeners() const noexcept { return m_runningListeners; }
    // Set while a save whose listeners ran applies: the apply does not call them again.
    bool SaveListened = false;
    // A service item of the "Сервис" menu (the action `sender`): run for the current row, or for
    // each selected row of the current grid.
    void DoLnkDocItemClick(QObject* sender);
    // Runs the linked item for `field`'s row (a column's button), else for the current row.
    void DoCallLinkedItem(const TCustomMDLinkedItem& item, TField* field);

private:
    // The item run for each of the grid's selected rows of `dataSet` (see DoLnkDocItemClick).
    void RunOverSelectedRows(TMDLinkedItem& item, TDataSet& dataSet, TMDItemGrid& itemGrid,
                             const std::vector<TBookmark>& rows);

    TfrmMDBrowser& m_browser;
    std::bitset<256> m_listenActions;
    std::vector<QPointer<QTabWidget>> m_linkedPageControls;
    std::vector<std::unique_ptr<TQzDBItemGrid>> m_linkedItemGrids;
    // Set while listeners run.
    bool m_runningListeners = false;
};
