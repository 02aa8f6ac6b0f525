#pragma once
// Unit frmEndUserRepBaseUnit: the one document window that shows a view of any kind. It reads
// the view node's wrapper (UserRepClasses.h), builds the control of the node's kind (pivot,
// chart, band report, spreadsheet report, organisation chart), asks the view parameters, opens
// the providers' datasets through its provider manager, fills the control and then serves the
// console actions:
//
//   actLoadData (0)                reopened with the parameter dialog
//   actPostData (15)               DoPost (only offered with a "_PostModule_")
//   actRefresh (19)                an org chart re-reads its dataset; any other view is reopened
//                                  without the dialog
//   actSaveData, actSaveToFile     DoSaveToFile
//   actLoadFromFile (pivot, chart) DoLoadFromFile
//   actPrint, actPrintPreview      DoPreview
// After the filter actions and refresh (16 to 19) the control is filled again.
//
// Links: band-report objects whose tag begins with "@DD" drill down to another document
// (ViewRunParams.h); chart points and org-chart nodes run the wrapper's linked items, with two
// or more links through the popup menu "LinkPopupMenu". A document opened from here may ask
// this window to close or refresh (its "_ForceMasterClose_" / "_ForceMasterRefresh_" = 1):
// the requests are posted events (WmMasterClose, WmMasterRefresh) that Qt drops when the window
// is gone, and are handled after the current action, close before refresh.
//
// Band-report layouts kept on the server ("_FRFUse_") are the file "<braced node GUID>.frf" of
// the server's reports folder, read through the session broker up to MaxServerLayoutBytes.

#include "viewrun/RepNodeModuleRunner.h"
#include "viewrun/ViewRunParams.h"

#include <catalog/QzReportTree.h>
#include <corelib/Components.h>
#include <dataclient/QzProviders.h>
#include <modkit/fmFormBase.h>
#include <reports/ReportPreview.h>
#include <widgets/OrgChart.h>

#include <QPointer>
#include <QStringList>
#include <memory>

// Told when a source of the view is not published to the user's session: her role may not read
// it, or it is gone from the server.
inline const QString RSViewSourceNotReadable =
    QStringLiteral("Представление «%1» не открыто: его данные недоступны Вашему профилю. "
                   "Обратитесь к администратору.");

class IQzChartCanvas;
class QLabel;
class QMenu;
class QTimer;
class TCustomLinkedItems;
class TDataSet;
class TDataSource;
class TDCEnterParamsDlg;
class TfrDataOwner;
class TfrReport;
class TQzChartTemplates;
class TQzChartWrapper;
class TQzDcube;
class TQzFormEventHandler;
class TQzOrgChartWrapper;
class TxlReport;
struct TfrPreparedObject;

// The band report's preview (the platform's preview already keeps its vertical scroll position
// when resized), asking its questions as every window of the console does: the file to save to
// through the console's file prompts (named as the report, where the user last saved a report,
// else in the documents folder), errors in the console's error box.
class TfrPreviewEx : public TfrPreview {
    Q_OBJECT
public:
    explicit TfrPreviewEx(QWidget* parent = nullptr);
};

// The organisation chart of a view over a dataset: the records come from its data source by the
// key, parent, text, colour and shape fields. A left double click remembers the node it hit
// before the chart handles it (LastHitNode), so that the window's handler knows what was hit.
class TQzDBOrgChart : public TOrgChart {
    Q_OBJECT
public:
    using TOrgChart::TOrgChart;

    TDataSource* DataSource() const;
    // Fills the chart from the source's dataset (nothing without one or while it is closed);
    // nullptr clears the chart. The source is not owned: its owner clears it before freeing it.
    void SetDataSource(TDataSource* source);
    TOrgChartFields Fields;
    // Fills the chart again from the data source.
    void Reload();
    // Positions the dataset on the record of the node (by the key field); false when none.
    bool LocateNode(int node) const;

    int LastHitNode() const noexcept { return m_lastHit; }
    std::function<void()> OnDblClick;
    // Return / Enter with a node selected.
    std::function<void()> OnEnter;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDataSource* m_dataSource = nullptr;
    int m_lastHit = -1;
};

class TfrmEndUserRepBase : public TfmConsoleFormBase, public IViewWindow {
    Q_OBJECT
public:
    // The messages by which a document opened from this window makes it refresh or close.
    static constexpr int WmMasterRefresh = 1025;
    static constexpr int WmMasterClose = 1026;
    // The largest band-report layout read from the server.
    static constexpr qint64 MaxServerLayoutBytes = 16 * 1024 * 1024;

    explicit TfrmEndUserRepBase(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmEndUserRepBase() override;

    // IViewWindow
    bool OpenView() override;
    bool ForcePrinted() const override { return m_forcePrint && m_report && m_viewOpened; }

    // The window's own copy of the view node.
    TQzReportNode& Node() const noexcept { return *m_node; }
    int ReportKind() const;
    TQzProviderManager& PM() const noexcept { return *m_pm; }
    TDCEnterParamsDlg& EnterParams() const noexcept { return *m_enterParams; }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }
    // The dataset of the first provider item; nullptr without one.
    TDataSet* GetDataSet() const;
    TDataSource* GetDataSource() const;

    // The controls (nullptr when the view is of another kind).
    TQzDcube* Cube() const noexcept { return m_cube; }
    QLabel* CubeCaption() const noexcept { return m_cubeCaption; }
    TQzChartTemplates* ChartTemplates() const noexcept { return m_chartTemplates; }
    // The chart of a chart view, drawn by the chart module.
    IQzChartCanvas* Chart() const;
    TfrReport* BandReport() const noexcept { return m_report.get(); }
    TfrPreviewEx* BandPreview() const noexcept { return m_preview; }
    TxlReport* XLReport() const noexcept { return m_xlReport; }
    TQzDBOrgChart* OrgChart() const noexcept { return m_orgChart; }
    // The spreadsheet report's last output file.
    const QString& XLOutputFile() const noexcept { return m_xlOutput; }

    // What the service parameters set.
    const TViewServiceParams& Service() const noexcept { return m_service; }
    bool ViewOpened() const noexcept { return m_viewOpened; }
    QTimer* RefreshTimer() const noexcept { return m_timer; }
    // The band report's report type ("_ReportType_"; 0 when not given).
    int BandReportType() const noexcept { return m_reportType; }

    // The steps of creating and opening.
    void PrepareUserParams();
    void SetReportTitle();
    void AssignParams();
    void PrepareViewControl();
    bool DoEnterParams();
    // Throws RSViewSourceNotReadable when a source got no dataset, after asking the server for
    // each such source (the server logs its refusal).
    void RefuseUnreadableSources();

    // The console's actions (see top).
    void DoPreview();
    void DoSaveToFile();
    void DoLoadFromFile();
    void DoPost();
    void RefreshOrgChart();

    // A click on a built band-report object: a drill-down tag opens its target.
    void DoFrObjectClick(const TfrPreparedObject& object);
    // A click on point `point` of the chart's series `series` (in the order drawn).
    void DoChartPointClick(int series, int point, Qt::MouseButton button);
    void DoOrgChartDblClick();
    void DoOrgChartEnter();
    // The links of the view and the popup that offers two or more; the button of link i runs it.
    QMenu* LinkPopupMenu() const;
    // Runs link `index` of the window's own copy from the dataset's current record.
    void RunLink(int index);
    int LinkCount() const;

    // Whether a posted close or refresh request reaches this window.
    static void PostMasterRequest(QObject* window, int message);

protected:
    QString GetDefIniFileName() override;
    void customEvent(QEvent* event) override;

private:
    void CreateDCube();
    void CreateTeeChart(const TQzChartWrapper& wrapper);
    void CreateFastReport();
    void CreateXLReport();
    void CreateOrgChart(const TQzOrgChartWrapper& wrapper);
    void PrepareLinkMenu(const TCustomLinkedItems& links);
    void ShapeChartAxes();
    void ConnectChartClicks();
    void ShowLinkCursor(bool overSeries);
    void LoadServerLayout();
    // "_ReportType_" and "_DefaultCopies_" given to the band report.
    void ApplyReportServiceParams();
    void LinkXLMasterSources();
    void RunDocument(TCustomQzNode* node, TQzParams& params);
    void AfterRunningTarget(TCustomQzNode* target);
    void BeforeAction(TConsoleAction action, bool& allow);
    void Reopen(bool skipDialog);
    // Fills the view from the pivot's / chart's / band report's view into the file: its name, or
    // empty when the kind saves nothing.
    QString SaveForPost();
    QWidget* SetCentral(QWidget* control);
    TCustomLinkedItems* Links() const;

    std::unique_ptr<TQzReportNode> m_node;
    // The made datasets belong to this component (named as the window); the provider manager is
    // switched off before either goes.
    TComponentPtr<TComponent> m_dataSetsOwner;
    TComponentPtr<TQzProviderManager> m_pm;
    TDCEnterParamsDlg* m_enterParams;
    TQzFormEventHandler* m_eventHandler;
    QTimer* m_timer;
    QMenu* m_linkMenu;
    class QVBoxLayout* m_layout;

    TQzDcube* m_cube = nullptr;
    QLabel* m_cubeCaption = nullptr;
    IQzChartCanvas* m_chart = nullptr; // owned by its widget, a child of the form
    TQzChartTemplates* m_chartTemplates = nullptr;
    std::unique_ptr<TfrReport> m_report;
    std::unique_ptr<TfrDataOwner> m_reportData;
    TfrPreviewEx* m_preview = nullptr;
    TxlReport* m_xlReport = nullptr;
    TQzDBOrgChart* m_orgChart = nullptr;
    // The band or spreadsheet report's stored layout, applied at every filling.
    TComponentPtr<TCustomReportWrapper> m_layoutWrapper;
    std::unique_ptr<TCustomLinkedItems> m_links;

    TViewServiceParams m_service;
    bool m_skipDialog = false;
    bool m_viewOpened = false;
    bool m_pmActivated = false;
    bool m_forcePrint = false;
    bool m_closeRequested = false;
    int m_reportType = 0;
    int m_chartStyle = 0;
    double m_ganttPeriod = 0;
    bool m_linkAutoRefresh = false;
    QColor m_nodeColor;
    TOrgChartShape m_nodeShape = TOrgChartShape::Rectangle;
    bool m_fullExpand = false;
    QString m_xlOutput;
};

// Registers the view window with the module of view nodes and the form classes; and takes it
// away again.
void RegisterViewWindow();
void UnregisterViewWindow();
