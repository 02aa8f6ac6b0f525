#pragma once
// Unit frmMDViewPreviewUnit: the window of a view node. One read-only grid over the node's provider
// of the business module "MDBROWSER"; before the rows are read the node's parameters are asked
// (their last values kept in the node's settings file, section "MDNode_Params"). The menu "Вид"
// switches the grid's filter row, group panel, totals (the view columns' summaries), row heights
// and column widths, saves the rows (GridExport.h), prints and previews them; "Сервис" holds the
// node's service items (ServiceMenu.h), which may also stand in a links pane beside the grid.
//
// Console actions the window takes itself (the rest go to its form event handler):
//   actLoadData         the parameters are asked again and the rows read again
//   actApplyFilter      the filter dialog of the rows ("Настройка фильтра")
//   actAutoFilter       the rows whose focused field has the focused value ("FIELD = 'value'",
//                       its quotes doubled), joined to a filter there is with AND
//   actDelFilter        filter off, the grid's column filters cleared
//   actPrint, actPrintPreview   the rows as a table, titled with the window's caption
// A service item bound to a console action runs first; one with ActionStop keeps the action from
// the window.
//
// A node in query mode ("_ForceQuery_" among its run parameters) asks its condition
// (TfrmQueryParamsDialog) in place of the parameters; the window keeps the last condition for the
// next asking. The widths of the window's navigation bars (the links pane) are kept in the node's
// settings file, section "MDNode_Settings", key bar name + "_Width".
//
// Switching the grid's filter row on over more than AutoFilterAskRecords rows asks first whether
// all rows may be read; totals read all rows. The grid layout and colour rules go to the node's
// settings file when the window closes.

#include "formrun/FormRunUtils.h"
#include "formrun/GridExport.h"
#include "formrun/MDGridMenu.h"
#include "formrun/MDNodeRunner.h"
#include "formrun/ServiceMenu.h"

#include <modkit/fmFormBase.h>

#include <QByteArray>
#include <QPointer>
#include <memory>

class QAction;
class QMenuBar;
class TActionList;
class TBarManager;
class TBarSubItem;
class TCustomImageList;
class TDataSource;
class TMDViewNode;
class TQzADOClientDataSet;
class TQzConnectionBroker;
class TQzDBGrid;
class TQzDBItemGrid;
class TQzFormEventHandler;

inline const QString RSViewOpenError = QStringLiteral("Ошибка открытия представления.\n\r");
inline const QString RSViewLoadAllRecords = QStringLiteral("Эта операция требует загрузки всех записей. Продолжить?");
inline const QString RSServiceDenied = QStringLiteral("Запуск сервиса запрещен");
inline const QString RSViewEnterParams = QStringLiteral("Введите параметры");

class TfrmMDViewPreview : public TfmConsoleFormBase, public IMDNodeForm {
    Q_OBJECT
public:
    static constexpr int AutoFilterAskRecords = 19999;

    explicit TfrmMDViewPreview(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmMDViewPreview() override;

    // IMDNodeForm: a copy of the view node, its provider, the run parameters (objects stay out).
    void SetupNodeForm(TCustomMDDocumentNode& node, const TQzParams& runParams, const TMDNodeFormSetup& setup) override;
    // Asks the parameters and reads the rows; false when the user cancelled or reading failed
    // (which was reported).
    bool OpenView() override;

    TMDViewNode* ViewNode() const noexcept { return m_node.get(); }
    TQzADOClientDataSet& DataSet() const noexcept { return *m_dataSet; }
    TQzDBGrid* Grid() const noexcept { return m_grid; }
    TMDBrowserItems& Items() noexcept { return *m_items; }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }
    TQzConnectionBroker& Broker() const noexcept { return *m_broker; }
    // The settings file of the node (empty without a node).
    QString GetSettingsFileName() const;

    // The grid prepared from the open rows once: columns, captions, totals, groups, layout.
    void Prepare();
    bool Prepared() const noexcept { return m_prepared; }
    bool AutoFilter() const;
    void SetAutoFilter(bool value);
    // Footers and reading all rows follow "Итоги".
    void RefreshSummary();
    // Saves the rows; false when it failed (the file and the reason were shown).
    bool SaveAs(const QString& fileName, TGridExportFormat format);
    // Runs the service item numbered by the action's data.
    void DoLnkDocItemClick(QObject* sender);
    // Runs a linked item from the current row, when its condition lets it.
    void DoCallLinkedItem(const TMDLinkedItem& item, TField* field);
    // Takes a console action before the form event handler (see top).
    void BeforeActionExecute(TConsoleAction action, bool& allow);
    const TBarButtonsArray& ServiceButtons() const noexcept { return m_serviceButtons; }
    // Query mode ("_ForceQuery_"), and the builder's state of the last condition.
    bool QueryMode() const noexcept { return m_queryMode; }
    QByteArray& QueryState() noexcept { return m_queryState; }

    // The menu's actions, named "act" + the button name without "Menu_".
    QAction* actAutofilter() const noexcept { return m_autoFilter; }
    QAction* actGroupPanel() const noexcept { return m_groupPanel; }
    QAction* actSummary() const noexcept { return m_summary; }
    QAction* actSaveAs() const noexcept { return m_saveAs; }

protected:
    // The parameter dialog; true on OK with the values in `params`.
    virtual bool AskParams(TQzParams& params);
    // The query dialog of query mode; true on OK with the condition in `queryText` (the last
    // condition kept in QueryState()).
    virtual bool AskQuery(QString& queryText);
    void DoShow() override;
    void DoClose(TCloseAction& action) override;

private:
    void BuildMenus();
    void PrepareBrowserItems();
    void AfterOpen();
    void CheckLinkedActions(TConsoleAction action, bool& allow);
    void UpdateServiceActions();
    void PromptSaveAs();
    void PrintRows(bool preview);
    void FilterByFocusedValue();
    void LoadNavBarWidths();
    void SaveNavBarWidths();
    void ClearFilter();
    // The field of the grid's focused cell; nullptr without one.
    TField* FocusedField() const;

    std::unique_ptr<TMDViewNode> m_node;
    std::unique_ptr<TQzConnectionBroker> m_broker;
    std::unique_ptr<TQzADOClientDataSet> m_dataSet;
    std::unique_ptr<TDataSource> m_dataSource;
    // The window's handlers on its dataset and source, cleared when it closes.
    THookBinding<TQzADOClientDataSet> m_dataSetHooks;
    THookBinding<TDataSource> m_sourceHooks;
    TQzDBGrid* m_grid;
    std::unique_ptr<TQzDBItemGrid> m_itemGrid;
    std::unique_ptr<TMDBrowserItems> m_items;
    TQzFormEventHandler* m_eventHandler;
    QMenuBar* m_menuBar;
    QWidget* m_docView;
    TBarManager* m_barManager;
    TBarSubItem* m_viewMenu = nullptr;
    TBarSubItem* m_serviceMenu = nullptr;
    TActionList* m_serviceActions;
    TCustomImageList* m_serviceImages;
    TBarButtonsArray m_serviceButtons;
    std::unique_ptr<TQzParams> m_enteredParams; // the dialog's values, kept between openings
    QAction* m_autoFilter = nullptr;
    QAction* m_groupPanel = nullptr;
    QAction* m_summary = nullptr;
    QAction* m_saveAs = nullptr;
    QList<QAction*> m_viewActions; // the commands of "Вид", in its order
    std::unique_ptr<TMDGridMenu> m_gridMenu;
    bool m_prepared = false;
    bool m_menusPrepared = false;
    bool m_queryMode = false;
    QByteArray m_queryState; // the builder's state of the last condition
};
