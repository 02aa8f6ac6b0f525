/*
 * Shows one catalog view as a pivot cube, chart, band report, spreadsheet report or org chart. The
 * constructor copies the run node and lets the class of its wrapper choose the control; later
 * methods tell the kinds apart by which control pointer is set. OpenView asks for parameters,
 * binds them, opens the datasets and calls PrepareViewControl to fill the control. Actions and the
 * timer come through the event handler to BeforeAction, which reopens, saves, prints or posts.
 * Clicks find the dataset record or read a report object's tag, then run a linked document that
 * may ask this window to refresh or close.
 */
#include "viewrun/frmEndUserRepBase.h"

#include "ViewRunLog.h"
#include "viewrun/ServerLayout.h"
#include "viewrun/UserRepClasses.h"
#include "viewrun/XLReport.h"
#include "viewrun/XLReportOutput.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <clientkit/QzChartCanvas.h>
#include <clientkit/QzChartEx.h>
#include <clientkit/QzChartFile.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <coreui/WaitCursor.h>
#include <ctrlkit/DCEnterParamsDlg.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/QzProviders.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <modkit/ConsoleModules.h>
#include <modkit/FormClasses.h>
#include <modkit/ModuleUtils.h>
#include <pivotlib/QzDCube.h>
#include <reports/BandReport.h>
#include <reports/PreparedReport.h>
#include <reports/ReportDataSets.h>
#include <reports/ReportErrors.h>
#include <variant/SysUtils.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

const QString cFormClassName = QStringLiteral("TfrmEndUserRepBase");
const QString cCubeFilter = QStringLiteral("Сводные таблицы (*.cub)|*.cub");

// Places the window's messages in Qt's user event range, which runs from 1000 to 65535: message 5
// becomes type 1005. A message number must therefore lie between 0 and 64535.
QEvent::Type MasterEventType(int message) {
    return QEvent::Type(QEvent::User + message);
}

// True only for a value whose text is the whole number 1. " 1 " counts because it is trimmed;
// "1.0", "true", an empty value and a missing parameter do not.
bool IntegerParamIsOne(const TQzParams* params, const QString& name) {
    const TQzParam* param = params ? params->FindParam(name) : nullptr;
    if (!param || param->Value().IsEmptyOrNull()) return false;
    bool ok = false;
    const int value = param->AsString().trimmed().toInt(&ok);
    return ok && value == 1;
}

// Null both for a missing module and for one whose object is of another class, so callers need a
// single check.
TCustomQzModule* ModuleObject(const std::shared_ptr<IConsoleModule>& module) {
    return module ? dynamic_cast<TCustomQzModule*>(module->GetObjectInstance()) : nullptr;
}

QString ModuleCaptionOf(const std::shared_ptr<IConsoleModule>& module, const QString& fallback) {
    return module ? module->GetModuleCaption() : fallback;
}

// The window's own copy of a view's links, when the first has a target document: the first
// link's AutoRefresh is the window's to apply (`autoRefresh`), and is cleared in the copy.
template <class TItems>
std::unique_ptr<TCustomLinkedItems> CopyLinks(const TItems& links, TPersistent* owner, bool& autoRefresh) {
    // The first link decides for the whole list: without a target document there the result is
    // null, even if later links have one, and autoRefresh keeps the value it had.
    if (links.Count() == 0 || !links.GetItem(0)->GetLinkNode()) return nullptr;
    auto copy = std::make_unique<TItems>(owner);
    copy->Assign(links);
    autoRefresh = copy->GetItem(0)->AutoRefresh();
    copy->GetItem(0)->SetAutoRefresh(false);
    return copy;
}

// Fifteen significant digits hide the binary remainder of a double: 0.1 gives "0.1", where
// seventeen digits would give "0.10000000000000001". The text is compared with field values in
// DoChartPointClick, so such a remainder would spoil the match.
QString FloatText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

// ---------------------------------------------------------------- org chart over a dataset

TDataSource* TQzDBOrgChart::DataSource() const {
    return m_dataSource;
}

// Passing null detaches the chart and, through Reload, empties it. Fields must be set before a
// source with an open dataset is given, since Reload reads the records by them.
void TQzDBOrgChart::SetDataSource(TDataSource* source) {
    m_dataSource = source;
    Reload();
}

// A closed or missing dataset empties the chart, so nodes of an earlier opening do not stay on
// screen.
void TQzDBOrgChart::Reload() {
    TDataSet* data = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!data || !data->Active()) {
        Clear();
        return;
    }
    LoadFromDataSet(*data, Fields);
}

// Moves the dataset's cursor to the node's record, where a link then reads its values. The search
// starts at the first row and compares key texts, so among equal keys the first row wins. After a
// failed search the cursor stands at the end; when a check above the loop fails it has not moved.
bool TQzDBOrgChart::LocateNode(int node) const {
    TDataSet* data = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!data || !data->Active() || node < 0 || node >= NodeCount() || Fields.Key.isEmpty()) return false;
    TField* key = data->FindField(Fields.Key);
    if (!key) return false;
    // The records are the dataset's rows in order: the node's row is found again by its key text.
    data->First();
    while (!data->Eof()) {
        if (key->AsString() == Record(node).Key) return true;
        data->Next();
    }
    return false;
}

void TQzDBOrgChart::mouseDoubleClickEvent(QMouseEvent* event) {
    // Stored before the callback runs, because DoOrgChartDblClick asks for the last hit node
    // rather than for the mouse position.
    if (event->button() == Qt::LeftButton) m_lastHit = NodeAt(event->position().toPoint());
    TOrgChart::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TQzDBOrgChart::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && OnEnter) {
        OnEnter();
        event->accept();
        return;
    }
    TOrgChart::keyPressEvent(event);
}

// ---------------------------------------------------------------- window

TfrmEndUserRepBase::TfrmEndUserRepBase(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_node(std::make_unique<TQzReportNode>()), m_dataSetsOwner(new TComponent),
      m_pm(new TQzProviderManager), m_enterParams(new TDCEnterParamsDlg(this)),
      m_eventHandler(new TQzFormEventHandler(this)), m_timer(new QTimer(this)), m_linkMenu(new QMenu(this)),
      m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("frmEndUserRepBase"));
    resize(705, 399);
    m_layout->setContentsMargins(3, 3, 3, 3);
    m_layout->setSpacing(0);
    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    m_enterParams->setObjectName(QStringLiteral("EnterParams"));
    m_enterParams->SetCaption(QStringLiteral("Введите параметры"));
    m_linkMenu->setObjectName(QStringLiteral("LinkPopupMenu"));
    m_timer->setObjectName(QStringLiteral("RTimer"));
    m_pm->SetName(QStringLiteral("PM"));
    // OpenView opens the datasets itself, after the parameters are entered and bound.
    m_pm->SetAutoOpen(false);
    // The made datasets belong to a component named as the window, so that a report's
    // "<window>.<dataset>" names resolve against them.
    m_dataSetsOwner->SetName(objectName());

    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&,
                                                   bool& allow) { BeforeAction(action, allow); };
    m_eventHandler->OnAfterActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&) {
        // Relies on the order of the action constants: whatever lies from actApplyFilter to
        // actRefresh changes the shown rows, so an opened view is filled again. Moving a constant
        // into or out of that range changes which actions do so.
        if (action >= actApplyFilter && action <= actRefresh && m_viewOpened) PrepareViewControl();
    };
    m_eventHandler->OnUpdateActions = [this](TObject*, TConsoleActions& enabled, TConsoleActions& visible) {
        // Both sets get the same changes, so an action offered here is visible and enabled
        // together. The members are read when the handler asks, after the constructor has chosen
        // the control and taken the service parameters.
        for (TConsoleActions* set : {&enabled, &visible}) {
            for (TConsoleAction action : {actLoadData, actPostData, actSaveToFile, actPrint})
                set->set(action);
            if (m_cube || m_chartTemplates) set->set(actLoadFromFile);
            // Comes after the loop that adds actPostData: posting is offered only when the view
            // names a post module.
            if (!m_service.PostModuleSet) set->reset(actPostData);
        }
    };
    // A timer tick takes the same path as the user's refresh: BeforeAction either refreshes the
    // org chart or reopens the view without the dialog.
    connect(m_timer, &QTimer::timeout, this, [this] { m_eventHandler->DoActionExecute(actRefresh); });

    TCustomQzModule* moduleObject = ModuleObject(module);
    auto* runNode = moduleObject ? dynamic_cast<TQzReportNode*>(moduleObject->Get_RunNode()) : nullptr;
    // Without a run node the window stays without a control, and the members that the branches
    // below would set remain null. Other methods test those pointers before use.
    if (!runNode) return;
    // The window works on its own copy of the node. The ID is set separately because
    // LoadServerLayout builds a file name from it.
    m_node->Assign(*runNode);
    m_node->SetID(runNode->ID());
    moduleObject->SetFormStorageActive(true);
    m_enterParams->SetIniFileName(GetIniFileNamePath());
    m_enterParams->SetSectionName(GetSection());
    if (m_node->Params()) m_pm->SetParams(m_node->Params());
    // Providers of the expected class are given to the manager as they are; another collection is
    // copied into the manager's own.
    if (auto* providers = dynamic_cast<TProviders*>(m_node->Providers()))
        m_pm->SetProviders(providers);
    else if (m_node->Providers())
        m_pm->Providers().Assign(*m_node->Providers());
    // Comes after the providers are set, so that the owner reaches the collection in use.
    m_pm->Providers().SetDataSetsOwner(m_dataSetsOwner.get());

    TComponentPtr<TCustomReportWrapper> wrapper = m_node->ReadWrapper();
    if (!wrapper) return;
    // Exactly one branch runs, and each sets the pointers of its own kind only. The tests on
    // m_cube, m_chartTemplates, m_report, m_xlReport and m_orgChart in the rest of the class rest
    // on this. A new wrapper class needs a branch here and in each of those chains.
    if (dynamic_cast<TQzDCubeWrapper*>(wrapper.get()))
        CreateDCube();
    else if (auto* chart = dynamic_cast<TQzChartWrapper*>(wrapper.get()))
        CreateTeeChart(*chart);
    else if (dynamic_cast<TQzFastReportWrapper*>(wrapper.get()))
        CreateFastReport();
    else if (dynamic_cast<TXLReportWrapper*>(wrapper.get()))
        CreateXLReport();
    else if (auto* org = dynamic_cast<TQzOrgChartWrapper*>(wrapper.get()))
        CreateOrgChart(*org);
    else
        throw Exception(QStringLiteral("Unsupported class %1").arg(wrapper->ClassName()));

    // Runs before the title is made, since it fills the dialog's parameters and may change the
    // module caption, and the title is built from both.
    PrepareUserParams();
    SetReportTitle();
    // The two report kinds keep a wrapper, because PrepareViewControl applies the layout again at
    // each opening. The other kinds take their settings once, here, from the local wrapper. The
    // static casts below hold because a control exists only if the dynamic cast to the matching
    // wrapper class succeeded above.
    if (m_report || m_xlReport) {
        m_layoutWrapper = m_node->ReadWrapper();
    } else if (m_cube) {
        static_cast<TQzDCubeWrapper*>(wrapper.get())->AssignToCube(*m_cube);
    } else if (m_chartTemplates) {
        static_cast<TQzChartWrapper*>(wrapper.get())->AssignToChart(*m_chartTemplates);
    } else if (m_orgChart) {
        TOrgChartControlSettings settings;
        static_cast<TQzOrgChartWrapper*>(wrapper.get())->AssignToOrgChart(settings);
        // Set while the chart has no data source yet; the later SetDataSource call reads the
        // records by these fields.
        m_orgChart->Fields = {settings.KeyField, settings.ParentField, settings.TextField,
                              settings.ColorField, settings.ShapeField};
        m_orgChart->setBackgroundBrush(settings.Color);
        m_orgChart->SetZoom(settings.Zoom);
        m_orgChart->SetRotated(settings.Rotated);
        m_orgChart->SetRect3D(settings.Rect3D);
        TOrgChartTextMode mode;
        mode.Alignment = settings.Alignment;
        mode.VCenter = settings.VCenter;
        mode.WordWrap = settings.WordWrap;
        mode.Grow = settings.Grow;
        mode.UpperCase = settings.UpperCase;
        mode.LowerCase = settings.LowerCase;
        m_orgChart->SetTextMode(mode);
    }
}

TfrmEndUserRepBase::~TfrmEndUserRepBase() {
    // Stopped first, so that no refresh can start while the window is being taken apart.
    m_timer->stop();
    // The controls let go of their data while the datasets still exist. Closing the datasets first
    // would leave them attached to data that is going away.
    if (m_orgChart) m_orgChart->SetDataSource(nullptr);
    if (m_cube) m_cube->SetDataSource(nullptr);
    if (m_report) m_report->SetPreview(nullptr);
    if (TDataSet* data = GetDataSet()) m_eventHandler->DataSetsOrder().ClearDataSet(data);
    // These callbacks capture the window, and the handler is a child object that Qt frees only
    // after this destructor's body has run.
    m_eventHandler->OnBeforeActionExecute = nullptr;
    m_eventHandler->OnAfterActionExecute = nullptr;
    m_eventHandler->OnUpdateActions = nullptr;
    // The datasets go before the report and the controls that read them.
    if (m_chartTemplates) {
        for (int i = 0; i < m_chartTemplates->Templates().Count(); ++i)
            m_chartTemplates->Templates().Items(i)->SetDataset(nullptr);
    }
    // Comes after the controls and chart templates have been detached and before the report loses
    // its data owner.
    if (m_pm->Active()) m_pm->SetActive(false);
    if (m_report) m_report->SetDataOwner(nullptr);
}

int TfrmEndUserRepBase::ReportKind() const {
    return m_node->GetReportKind();
}

QString TfrmEndUserRepBase::GetDefIniFileName() {
    return EndUserRepsSettings ? EndUserRepsSettings->FileName()
                               : TEndUserReporterSettings::DefaultFileName();
}

// The first provider is the view's main one: its dataset feeds the cube, the chart and the org
// chart and is the one links read. Null when the view has no providers. Further datasets are
// reached by name, in the reports.
TDataSet* TfrmEndUserRepBase::GetDataSet() const {
    TProviders& providers = m_pm->Providers();
    return providers.Count() ? providers.Items(0)->GetDataSet() : nullptr;
}

TDataSource* TfrmEndUserRepBase::GetDataSource() const {
    TProviders& providers = m_pm->Providers();
    return providers.Count() ? providers.Items(0)->DataSource() : nullptr;
}

IQzChartCanvas* TfrmEndUserRepBase::Chart() const {
    return m_chart;
}

QMenu* TfrmEndUserRepBase::LinkPopupMenu() const {
    return m_linkMenu;
}

TCustomLinkedItems* TfrmEndUserRepBase::Links() const {
    return m_links.get();
}

int TfrmEndUserRepBase::LinkCount() const {
    return m_links ? m_links->Count() : 0;
}

// Stretch 1 gives the control the space left by a caption or toolbar. Those are added earlier
// without stretch, and the order of adding is the order from top to bottom.
QWidget* TfrmEndUserRepBase::SetCentral(QWidget* control) {
    m_layout->addWidget(control, 1);
    return control;
}

// ---------------------------------------------------------------- controls

void TfrmEndUserRepBase::CreateDCube() {
    // The caption stands above the cube as a separate label; SetReportTitle fills it with the same
    // title that the cube gets as its header.
    m_cubeCaption = new QLabel(this);
    m_cubeCaption->setObjectName(QStringLiteral("lblCaption"));
    m_cubeCaption->setAlignment(Qt::AlignCenter);
    m_cubeCaption->setWordWrap(true);
    QPalette palette = m_cubeCaption->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    m_cubeCaption->setPalette(palette);
    m_layout->addWidget(m_cubeCaption);
    m_cube = new TQzDcube(this);
    m_cube->setObjectName(QStringLiteral("DCube"));
    m_cube->SetAllowUserPivotFields(true);
    m_cube->SetAllowFiltering(true);
    m_cube->SetTotalsBackColor(QColor(0xFF, 0xFF, 0xD9));
    // The font is a copy, so the bold setting takes effect only when it is handed back. The
    // printer's font for totals is handled the same way.
    QFont bold = m_cube->TotalsFont();
    bold.setBold(true);
    m_cube->SetTotalsFont(bold);
    QFont printerBold = m_cube->PrinterFontTotals();
    printerBold.setBold(true);
    m_cube->SetPrinterFontTotals(printerBold);
    m_cube->Loaded();
    SetCentral(m_cube);
}

void TfrmEndUserRepBase::CreateTeeChart(const TQzChartWrapper& wrapper) {
    m_chart = CreateChartCanvas(this);
    QWidget* view = m_chart->Widget();
    view->setObjectName(QStringLiteral("Chart"));
    // Frame and smoothing apply only if the canvas draws in a graphics view; another kind of
    // widget is used as it comes.
    if (auto* graphics = qobject_cast<QGraphicsView*>(view)) {
        graphics->setFrameShape(QFrame::StyledPanel);
        graphics->setFrameShadow(QFrame::Sunken);
        graphics->setRenderHint(QPainter::Antialiasing);
    }
    const TColor color = wrapper.Color();
    // The default colour stands for no choice and becomes white; another value is converted as
    // given.
    m_chart->SetBackground(color == clDefault ? QColor(Qt::white) : ColorToQColor(color));
    m_chartStyle = wrapper.Style();
    if (m_chartStyle == styGantt) m_ganttPeriod = wrapper.GanttPeriod();
    m_chartTemplates = new TQzChartTemplates(this);
    m_chartTemplates->setObjectName(QStringLiteral("ChartTemplates"));
    m_chartTemplates->SetCanvas(m_chart);
    // The window works with this single template: titles, dataset and fields are all reached
    // through Items(0), which must exist before SetReportTitle and PrepareViewControl run.
    m_chartTemplates->Templates().Add();
    if (wrapper.ViewToolbar()) {
        auto* tools = new QToolBar(this);
        tools->setObjectName(QStringLiteral("TeeCommander"));
        tools->addAction(QStringLiteral("Печать..."), this, [this] { DoPreview(); });
        tools->addAction(QStringLiteral("Копировать"), this,
                         [this] { QGuiApplication::clipboard()->setPixmap(m_chart->Widget()->grab()); });
        // Added before the chart, which puts the toolbar above it.
        m_layout->addWidget(tools);
    }
    SetCentral(view);
    m_links = CopyLinks(*wrapper.LinkedItems(), m_node.get(), m_linkAutoRefresh);
    // The menu keeps only each link's index, and RunLink uses that index on the window's copy.
    // Both lists must therefore have the same order.
    if (m_links) PrepareLinkMenu(*wrapper.LinkedItems());
}

void TfrmEndUserRepBase::CreateFastReport() {
    // The report gets its data owner before any dataset is made. The owner carries the name of the
    // datasets' component, so a layout can refer to "<window>.<dataset>".
    m_report = std::make_unique<TfrReport>();
    m_reportData = std::make_unique<TfrDataOwner>(m_dataSetsOwner->Name());
    m_report->SetDataOwner(m_reportData.get());
    m_preview = new TfrPreviewEx(this);
    m_preview->setObjectName(QStringLiteral("frPreview"));
    m_report->SetPreview(m_preview);
    m_report->OnObjectClick = [this](const TfrPreparedObject& object) { DoFrObjectClick(object); };
    m_report->OnMouseOverObject = [](const TfrPreparedObject& object, Qt::CursorShape& cursor) {
        // Only objects that DoFrObjectClick would act on get the hand; over others the cursor is
        // left as it was.
        if (IsDrillDownTag(object.Tag)) cursor = Qt::PointingHandCursor;
    };
    // Every dataset made for the view becomes a data source of the report.
    m_pm->AfterCreateDataSet = [this](TObject*, TDataSet* dataSet) {
        if (dataSet) m_reportData->AddDataSet(dataSet);
    };
    SetCentral(m_preview);
}

void TfrmEndUserRepBase::CreateXLReport() {
    // The report is a component owned by the one that owns the datasets, so the window does not
    // delete it. The window itself shows just a note, since the result is a separate workbook.
    m_xlReport = new TxlReport(m_dataSetsOwner.get());
    m_xlReport->SetName(QStringLiteral("xlReport"));
    auto* note = new QLabel(QStringLiteral("Отчет выводится в книгу Excel."), this);
    note->setObjectName(QStringLiteral("lblXLReport"));
    note->setAlignment(Qt::AlignCenter);
    SetCentral(note);
}

void TfrmEndUserRepBase::CreateOrgChart(const TQzOrgChartWrapper& wrapper) {
    const TColor color = wrapper.NodeColor();
    // An invalid colour marks the default: SetNodeColor is then skipped below and the chart keeps
    // its own colour.
    m_nodeColor = color == clDefault ? QColor() : ColorToQColor(color);
    m_nodeShape = TOrgChartShape(wrapper.Shape());
    m_fullExpand = wrapper.HasOption(ocwFullExpand);
    m_links = CopyLinks(*wrapper.LinkedItems(), m_node.get(), m_linkAutoRefresh);
    m_orgChart = new TQzDBOrgChart(this);
    m_orgChart->setObjectName(QStringLiteral("OrgChart"));
    m_orgChart->setFrameShape(QFrame::NoFrame);
    // The records take the window's colour and shape unless their fields give their own.
    if (m_nodeColor.isValid()) m_orgChart->SetNodeColor(m_nodeColor);
    m_orgChart->SetNodeShape(m_nodeShape);
    // Both callbacks go to the window, which finds the record and runs the link; the chart itself
    // knows nothing of links.
    m_orgChart->OnDblClick = [this] { DoOrgChartDblClick(); };
    m_orgChart->OnEnter = [this] { DoOrgChartEnter(); };
    SetCentral(m_orgChart);
    if (m_links) PrepareLinkMenu(*wrapper.LinkedItems());
}

void TfrmEndUserRepBase::PrepareLinkMenu(const TCustomLinkedItems& links) {
    m_linkMenu->clear();
    // Each link gets an entry, even one without a target document, which stays disabled. The
    // entry's number is thus the link's index: with the second of three links lacking a target,
    // the third still runs as index 2.
    for (int i = 0; i < links.Count(); ++i) {
        const auto* link = dynamic_cast<const TCustomMDLinkedItem*>(links.Item(i));
        QAction* button = m_linkMenu->addAction(link ? link->Caption() : QString());
        button->setObjectName(QStringLiteral("Menu_Advanced_%1").arg(i));
        button->setData(i);
        button->setEnabled(false);
        TCustomQzDocumentNode* target = links.Item(i)->GetLinkNode();
        if (!target) continue;
        const int type = ConsoleDocTypes().IndexOf(target->ClassName());
        // A document class that is not registered has index -1 and gets no icon, but its entry
        // still works.
        if (type >= 0) button->setIcon(QIcon(QPixmap::fromImage(ConsoleDocTypes().Bitmap(type))));
        button->setEnabled(true);
        // The index is captured by value, because the loop variable is gone by the time of the
        // click. The refresh here is for the chart, and it follows the link so that it can show
        // what the linked document changed.
        connect(button, &QAction::triggered, this, [this, i] {
            RunLink(i);
            if (m_chartTemplates && m_linkAutoRefresh) m_eventHandler->DoActionExecute(actRefresh);
        });
    }
}

// ---------------------------------------------------------------- parameters

void TfrmEndUserRepBase::PrepareUserParams() {
    // Starts the dialog from the run's parameters, or from an empty set if there are none. The
    // service parameters are then read into m_service, where the rest of the window finds them.
    TQzParams* runParams = RunParams();
    TQzParams empty;
    m_enterParams->SetParams(runParams ? *runParams : empty);
    m_service = TakeViewServiceParams(m_enterParams->Params());
    // Null means that no caption was given; an empty one that was given is still applied.
    if (!m_service.Caption.isNull()) {
        if (TCustomQzModule* module = ModuleObject(Module())) module->SetModuleCaption(m_service.Caption);
        setWindowTitle(m_service.Caption);
    }
    m_forcePrint = m_service.ForcePrint;
    if (m_report) ApplyReportServiceParams();
    // Only the interval is set here. OpenView starts the timer once the view is open, so a view
    // that was not opened does not refresh itself.
    if (m_service.RefreshIntervalMs > 0) m_timer->setInterval(m_service.RefreshIntervalMs);
    m_pm->SetParams(&m_enterParams->Params());
}

// Called once while the window is made and again after each layout is loaded. Copies are left as
// they are when the view does not set them; the report type is written back each time from
// m_reportType.
void TfrmEndUserRepBase::ApplyReportServiceParams() {
    if (m_service.ReportType) m_reportType = *m_service.ReportType;
    m_report->ReportType = TfrReportType(m_reportType);
    if (m_service.DefaultCopies) m_report->DefaultCopies = *m_service.DefaultCopies;
}

bool TfrmEndUserRepBase::DoEnterParams() {
    // Skipping the dialog leaves the values as they were last entered. The display texts below are
    // applied in either case.
    if (!m_skipDialog && m_enterParams->Execute(this) != mrOk) return false;
    if (m_service.DisplayValues.isEmpty()) return true;
    TQzParams& params = m_enterParams->Params();
    for (int i = 0; i < params.Count(); ++i) {
        TQzParam* param = params.Items(i);
        // Only hidden parameters take a text from the list: the user cannot see them in the
        // dialog, so no readable text is chosen for them there.
        if (!(param->Options() & poHidden)) continue;
        for (const QString& line : m_service.DisplayValues) {
            const qsizetype equals = line.indexOf(u'=');
            // Splits at the first equals sign: "Dept=A=B" gives the name "Dept" and the text
            // "A=B". Lines without a sign or without a name are passed over, and the first
            // matching line wins.
            if (equals <= 0 || line.left(equals).compare(param->Name(), Qt::CaseInsensitive) != 0) continue;
            const QString text = line.mid(equals + 1);
            m_enterParams->SetDisplayValue(param->Name(), text);
            param->SetDisplayValue(text);
            break;
        }
    }
    return true;
}

// Starts with the module caption and adds a line for each dialog parameter that the node itself
// declares and does not hide. With caption "Stock" and a parameter "Shop" shown as "North" the
// title is "Stock\rShop: North". The node's own parameters decide this, so one that came only with
// the run stays out of the title.
void TfrmEndUserRepBase::SetReportTitle() {
    const QString caption = ModuleCaptionOf(Module(), m_node->GetText());
    QString title = caption;
    const TQzParams& dialog = m_enterParams->Params();
    for (int i = 0; m_node->Params() && i < dialog.Count(); ++i) {
        const TQzParam* param = dialog.Items(i);
        const TQzParam* own = m_node->Params()->FindParam(param->Name());
        if (!own || (own->Options() & poHidden)) continue;
        title += QStringLiteral("\r%1: %2")
                     .arg(param->DisplayName(), m_enterParams->GetDisplayValue(param->Name()));
    }
    if (m_cube) {
        m_cube->SetHeaderCaption(title);
        // The cube's header separates lines with a carriage return; the label needs line feeds.
        m_cubeCaption->setText(m_cube->HeaderCaption().replace(u'\r', u'\n'));
    } else if (m_chartTemplates) {
        const QStringList lines = title.split(u'\r');
        // The same title goes to the canvas as markup with line breaks and to the template as a
        // list of lines.
        m_chart->SetTitle(lines.join(QStringLiteral("<br>")));
        m_chartTemplates->Templates().Items(0)->SetTitle(lines);
    } else if (m_report) {
        // The report takes the caption without the parameters, which reach it through its
        // dictionary in PrepareViewControl.
        m_report->Title = caption;
    }
}

// Starts from the run's parameters, so that those absent from the dialog are still there, and puts
// the entered values over them. The display texts are then copied by name. The manager must get
// the set before BindParams passes it on to the datasets.
void TfrmEndUserRepBase::AssignParams() {
    TQzParams* runParams = RunParams();
    TQzParams params;
    if (runParams) params.Assign(*runParams);
    params.AssignValues(m_enterParams->Params());
    for (int i = 0; i < m_enterParams->Params().Count(); ++i) {
        const TQzParam* entered = m_enterParams->Params().Items(i);
        if (TQzParam* param = params.FindParam(entered->Name()))
            param->SetDisplayValue(m_enterParams->GetDisplayValue(entered->Name()));
    }
    m_pm->SetParams(&params);
    m_pm->BindParams();
}

// ---------------------------------------------------------------- opening

bool TfrmEndUserRepBase::OpenView() {
    // An opened view is not opened twice. Whoever wants it opened again clears m_viewOpened first,
    // as Reopen and customEvent do.
    if (ReportKind() <= rkUnknown || m_viewOpened) return false;
    TIntrConnectionBroker* broker = GetBrokerEntry();
    // Without a connection the method gives up quietly, before the user is asked for parameters.
    if (!broker || !broker->GetConnected()) return false;
    // When the dialog will be shown, it starts again from the run's parameters. When it is
    // skipped, the values entered last are kept, which is what makes a refresh show the same
    // selection.
    if (!m_skipDialog) {
        TQzParams* runParams = RunParams();
        TQzParams empty;
        m_enterParams->SetParams(runParams ? *runParams : empty);
        // The result is dropped because m_service was filled in PrepareUserParams; the call
        // matters here for what it does to the dialog's parameters.
        TakeViewServiceParams(m_enterParams->Params());
    }
    // A view without parameters opens at once. Cancelling the dialog returns before any dataset is
    // touched, so the old data stays on screen.
    if (m_enterParams->Params().Count() > 0 && !DoEnterParams()) return false;
    try {
        // The manager is activated once in the window's life. The flag is set only after the
        // sources have been checked, so after a refusal the next attempt activates and checks
        // again.
        if (!m_pmActivated) {
            m_pm->SetActive(true);
            RefuseUnreadableSources();
            m_pmActivated = true;
            // The dataset joins the handler's filter actions only when it is the single one; with
            // several it would be unclear which of them a filter means.
            if (m_pm->Providers().Count() == 1 && GetDataSet())
                m_eventHandler->DataSetsOrder().AddEx(GetDataSet(), 0, HandledAction(haFilter), QString());
        }
        // The datasets are closed first, so that opening them below fetches rows for the newly
        // bound parameters. On a reopening they would otherwise still hold the earlier rows.
        m_pm->Providers().ActivateDataSets(false);
        SetReportTitle();
        AssignParams();
        {
            const TWaitCursor wait;
            m_pm->Providers().ActivateDataSets(true);
        }
        m_viewOpened = true;
        PrepareViewControl();
        // A spreadsheet report gets no timer: each refresh would write one more workbook under a
        // new name.
        if (!m_xlReport && m_service.RefreshIntervalMs > 0) m_timer->start();
    } catch (const Exception& e) {
        qCWarning(lcViewRun) << "view" << m_node->GetText() << "not opened:" << e.Message();
        // Covers a failure while the control is being filled, when the flag was already true.
        // Cleared, it lets the user try again.
        m_viewOpened = false;
        ErrorMsg(QStringLiteral("Ошибка:\n\r") + e.Message());
        return false;
    }
    return true;
}

// Writes the server's answer for each unpublished source to the log and then throws one short
// message for the user. OpenView catches it and shows it.
void TfrmEndUserRepBase::RefuseUnreadableSources() {
    const std::vector<TProviderItem*> missing = m_pm->Providers().UnpublishedItems();
    if (missing.empty()) return;
    for (const TProviderItem* item : missing) {
        const QString refusal = m_pm->Providers().AskServerFor(*item);
        qCWarning(lcViewRun).noquote() << "view" << m_node->GetText() << "source" << item->BusinessModule()
                                       << item->ProviderName() << "not published:" << refusal;
    }
    throw Exception(RSViewSourceNotReadable.arg(m_node->GetText()));
}

void TfrmEndUserRepBase::PrepareViewControl() {
    // Runs at each opening and again after filter actions, so each branch must give the same
    // result when repeated on a control that is already filled.
    const TWaitCursor wait;
    if (m_cube) {
        for (int i = 0; i < m_cube->FieldItems().Count(); ++i)
            m_cube->FieldItems().GetItem(i)->SetGroupFooterCaption(QStringLiteral("Итого"));
        // The source is given before Prepare, and the rows are read last.
        m_cube->SetDataSource(GetDataSource());
        m_cube->Prepare();
        m_cube->RefreshData();
    } else if (m_chartTemplates) {
        TQzChartTemplatesItem* item = m_chartTemplates->Templates().Items(0);
        // The template is switched off while its dataset is exchanged and on again to draw from
        // the new one. Axes and click handlers are set after the drawing, just as DoLoadFromFile
        // does after applying a file.
        item->SetActive(false);
        item->SetDataset(GetDataSet());
        item->SetActive(true);
        ShapeChartAxes();
        ConnectChartClicks();
    } else if (m_report) {
        // The order matters: old parameters and pages go first, then the node's layout is applied,
        // then the server's layout if asked for, then the service parameters over both. The
        // dictionary gets its parameters last, since loading a layout afterwards could replace
        // them.
        RemoveParamsFromReportDict(*m_report);
        m_report->Clear();
        if (auto* layout = dynamic_cast<TQzFastReportWrapper*>(m_layoutWrapper.get()))
            layout->AssignToReport(*m_report);
        // The presence of the parameter is enough; its value is not looked at.
        if (TQzParams* runParams = RunParams(); runParams && runParams->FindParam(QStringLiteral("_FRFUse_")))
            LoadServerLayout();
        // The layout brings its own copies: the view's parameters win over it.
        ApplyReportServiceParams();
        TQzParams shown;
        shown.Assign(m_enterParams->Params());
        QStringList displayValues;
        m_enterParams->GetDisplayValues(displayValues);
        AddParamsToReportDict(*m_report, shown, displayValues);
        const bool prepared = m_report->PrepareReport();
        // Printing without showing needs both a prepared report and the view's wish for it. In the
        // other cases, a failed preparation included, the preview is shown.
        if (prepared && m_forcePrint)
            m_report->PrintPreparedReport(QString(), m_report->DefaultCopies, true);
        else
            m_report->ShowPreparedReport();
    } else if (m_xlReport) {
        // The settings are taken from the kept wrapper each time, because the steps below change
        // the report's parameters, master sources and template name.
        if (m_layoutWrapper) m_xlReport->Assign(*m_layoutWrapper);
        QStringList displayValues;
        m_enterParams->GetDisplayValues(displayValues);
        AddParamsToXLReport(*m_xlReport, m_enterParams->Params(), displayValues);
        // Must follow Assign, which brings the sources that are linked here.
        LinkXLMasterSources();
        // Stored as a full path in the report, so that the error text below can have that same
        // path removed.
        m_xlReport->SetXLSTemplate(GetFullReportFileName(m_xlReport->XLSTemplate()));
        m_xlReport->SetDataExportMode(0);
        // Named after the view, beside any earlier workbook of it (the spreadsheet program may
        // still hold that one open).
        const QString caption = m_node->GetText();
        m_xlOutput = XLReportOutputFile(XLReportOutputFolder(), caption);
        try {
            m_xlReport->Report(m_xlOutput, [this](const QString& name) -> TDataSet* {
                // The report names a dataset with the window's name in front; the providers know
                // it without that prefix.
                const QString local = TfrDataOwner::LocalName(name);
                return m_pm->Providers().DataSetByName(local);
            });
        } catch (const Exception& e) {
            // The user reads what went wrong without the folders; the log keeps them.
            qCWarning(lcViewRun) << "spreadsheet report" << caption << "not written to" << m_xlOutput << ":"
                                 << e.Message();
            // Takes the path for the message and empties the member in one step, so the window
            // does not keep the name of a workbook that was not completed.
            const QString output = std::exchange(m_xlOutput, QString());
            throw EReportError(RSXLReportNotWritten.arg(
                caption,
                WithoutFolders(e.Message(), {output, m_xlReport->XLSTemplate(), QFileInfo(output).path()})));
        }
        ShowXLReportOutput(caption, m_xlOutput);
    } else if (m_orgChart) {
        m_orgChart->SetDataSource(GetDataSource());
        if (m_fullExpand) m_orgChart->FullExpand();
    }
}

// Carries the view's master and detail links over to the report: the detail's source gets the
// alias of its master's source. A link counts only when both datasets are used in the report;
// other sources keep the master they came with.
void TfrmEndUserRepBase::LinkXLMasterSources() {
    // The report's sources name their datasets with the window's name in front.
    const auto sourceOver = [this](const QString& dataSet) -> TxlDataSource* {
        TxlDataSources& sources = *m_xlReport->DataSources();
        for (int i = 0; i < sources.Count(); ++i)
            if (TfrDataOwner::LocalName(sources.GetItem(i)->DataSet())
                    .compare(dataSet, Qt::CaseInsensitive) == 0)
                return sources.GetItem(i);
        return nullptr;
    };
    const TQzDataSetLinks* links = m_pm->Providers().DataSetLinks();
    // The condition on links also covers a view that has none, where the pointer is null.
    for (int i = 0; links && i < links->Count(); ++i) {
        TxlDataSource* master = sourceOver(links->Items(i)->MasterDataSetName());
        TxlDataSource* detail = sourceOver(links->Items(i)->DetailDataSetName());
        if (master && detail) detail->SetMasterSource(master->Alias());
    }
}

void TfrmEndUserRepBase::LoadServerLayout() {
    // The name is the node's own GUID: nothing a user or a tag wrote reaches the path.
    const QString fileName = GUIDToString(m_node->ID()) + QStringLiteral(".frf");
    // Without a broker the layout already assigned from the node is used.
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (!broker) return;
    try {
        QByteArray layout;
        // A missing file is a normal case and is not logged. One above the size limit is refused
        // with a warning. Only a complete read reaches the report.
        switch (ReadServerLayout(*broker, fileName, MaxServerLayoutBytes, layout)) {
        case TServerLayoutRead::Missing:
            return;
        case TServerLayoutRead::TooLarge:
            qCWarning(lcViewRun) << "server layout" << fileName << "not read: larger than"
                                 << MaxServerLayoutBytes << "bytes";
            return;
        case TServerLayoutRead::Read:
            m_report->LoadFromBytes(layout);
            return;
        }
    } catch (const Exception& e) {
        // The node's own layout stays.
        qCWarning(lcViewRun) << "server layout" << fileName << "not loaded:" << e.Message();
    }
}

// ---------------------------------------------------------------- actions

void TfrmEndUserRepBase::BeforeAction(TConsoleAction action, bool& allow) {
    // Handles the window's own actions in place of the standard ones. An action that is not listed
    // returns early and leaves allow untouched, so the handler goes on with it.
    switch (action) {
    case actLoadData:
        // Loading asks for the parameters again, while a refresh below repeats the last ones.
        Reopen(false);
        break;
    case actPostData:
        DoPost();
        break;
    case actRefresh:
        // The org chart is refreshed through its dataset with the parameters already bound; the
        // other kinds go through a full reopening.
        if (m_orgChart && GetDataSet())
            RefreshOrgChart();
        else
            Reopen(true);
        break;
    case actSaveData:
    case actSaveToFile:
        DoSaveToFile();
        break;
    case actLoadFromFile:
        DoLoadFromFile();
        break;
    case actPrint:
    case actPrintPreview:
        DoPreview();
        break;
    default:
        return;
    }
    allow = false;
}

// Clears m_viewOpened because OpenView would otherwise return at once. The result is not needed:
// OpenView tells the user about its own errors.
void TfrmEndUserRepBase::Reopen(bool skipDialog) {
    m_viewOpened = false;
    m_skipDialog = skipDialog;
    OpenView();
}

void TfrmEndUserRepBase::customEvent(QEvent* event) {
    if (event->type() == MasterEventType(WmMasterRefresh)) {
        // A refresh asked together with a close finds the window closing: nothing is reopened.
        if (m_closeRequested) return;
        // The refresh runs without the dialog, and the earlier setting is put back afterwards, so
        // a linked document's request does not change how the next opening behaves.
        const bool skip = std::exchange(m_skipDialog, true);
        m_viewOpened = false;
        OpenView();
        m_skipDialog = skip;
    } else if (event->type() == MasterEventType(WmMasterClose)) {
        // Close may be refused, and then the flag stays false and later refresh requests are still
        // served.
        m_closeRequested = close();
    }
    TfmConsoleFormBase::customEvent(event);
}

void TfrmEndUserRepBase::PostMasterRequest(QObject* window, int message) {
    // A posted event is dropped by Qt when its receiver is freed first: the request cannot reach
    // a window that is gone.
    if (window) QCoreApplication::postEvent(window, new QEvent(MasterEventType(message)));
}

// A target document can ask for changes in this window through two parameters with the value 1.
// The requests are posted, not carried out here, so the click or action that ran the document can
// finish first. Posted events arrive in order, so when both are set the close comes before the
// refresh, which then finds m_closeRequested.
void TfrmEndUserRepBase::AfterRunningTarget(TCustomQzNode* target) {
    auto* document = dynamic_cast<TCustomQzDocumentNode*>(target);
    if (!document) return;
    if (IntegerParamIsOne(document->Params(), QStringLiteral("_ForceMasterClose_")))
        PostMasterRequest(this, WmMasterClose);
    if (IntegerParamIsOne(document->Params(), QStringLiteral("_ForceMasterRefresh_")))
        PostMasterRequest(this, WmMasterRefresh);
}

// The cube and the band report bring their own printing; the chart and org chart are painted here
// through Qt's preview. A spreadsheet report has nothing to print in this window, so no branch
// takes it.
void TfrmEndUserRepBase::DoPreview() {
    if (m_cube) {
        m_cube->PrintPreview();
    } else if (m_chart || m_orgChart) {
        QPrinter printer;
        QPrintPreviewDialog preview(&printer, this);
        preview.setWindowTitle(ModuleCaptionOf(Module(), m_node->GetText()));
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
            QPainter painter(target);
            // The size is taken in the printer's own pixels: a printable area of 8 by 10 inches at
            // 300 dots per inch gives 2400 by 3000. The area starts at 0, 0 because the painter's
            // origin is already the corner of the printable part.
            const QRectF page = target->pageLayout().paintRectPixels(target->resolution());
            const QRectF area(0, 0, page.width(), page.height());
            if (m_orgChart)
                m_orgChart->Render(painter, area);
            else if (auto* view = qobject_cast<QGraphicsView*>(m_chart->Widget()))
                view->render(&painter, area); // the whole chart scaled to the page
        });
        preview.exec();
    } else if (m_preview) {
        m_preview->Print();
    }
}

// Cube, chart and band report can be saved; for the other two kinds the call does nothing. A
// cancelled prompt writes no file, and a chart that cannot be written is reported to the user.
void TfrmEndUserRepBase::DoSaveToFile() {
    // The user's own file: named after the view, proposed where she keeps files of its kind (her
    // documents folder at first), never in the installation's folders.
    if (m_cube) {
        TQzFilePrompt prompt;
        prompt.Filter = cCubeFilter;
        prompt.DefaultExt = QStringLiteral("cub");
        prompt.FileName = ViewFileName(m_node->GetText());
        if (QzFileDialogs().PromptSave(prompt, this)) m_cube->Save(prompt.FileName, 3);
    } else if (m_chartTemplates) {
        TQzFilePrompt prompt;
        prompt.Filter = cChartFilter;
        prompt.DefaultExt = QStringLiteral("chart");
        prompt.FileName = ViewFileName(m_node->GetText());
        if (!QzFileDialogs().PromptSave(prompt, this)) return;
        try {
            SaveChartFile(prompt.FileName, ChartFileData(*m_chartTemplates));
        } catch (const EChartFileError& e) {
            ErrorMsg(e.Message());
        }
    } else if (m_preview) {
        m_preview->SaveToFile();
    }
}

void TfrmEndUserRepBase::DoLoadFromFile() {
    // Only these two kinds can read a file back, which matches the condition for offering
    // actLoadFromFile in the constructor.
    if (!m_cube && !m_chartTemplates) return;
    TQzFilePrompt prompt;
    prompt.Filter = m_cube ? cCubeFilter : cChartFilter;
    prompt.DefaultExt = m_cube ? QStringLiteral("cub") : QStringLiteral("chart");
    // Where the user keeps files of its kind.
    if (!QzFileDialogs().PromptOpen(prompt, this)) return;
    if (m_cube) {
        m_cube->LoadEx(prompt.FileName);
        return;
    }
    try {
        // Read whole before anything is shown: a file that is no chart leaves the chart as it was.
        const TQzChartFileData chart = LoadChartFile(prompt.FileName);
        // The file's style replaces the view's, since ShapeChartAxes and DoChartPointClick both
        // decide by m_chartStyle.
        m_chartStyle = chart.Style;
        ApplyChartFile(*m_chartTemplates, chart);
        ShapeChartAxes();
        ConnectChartClicks();
    } catch (const EChartFileError& e) {
        ErrorMsg(e.Message());
    }
}

// Writes the shown view under a fixed name for its kind, so a later post replaces the file of an
// earlier one. Returns the file's path, or an empty string for a chart that could not be saved and
// for kinds without such a file.
QString TfrmEndUserRepBase::SaveForPost() {
    const QString folder = DeskFolders::GetAppDataDir();
    // A user who never saved anything there has no such folder yet.
    if (!QDir().mkpath(folder))
        qCWarning(lcViewRun) << "the folder for posted views cannot be made:" << folder;
    if (m_cube) {
        const QString fileName = folder + QStringLiteral("_cub.cub");
        m_cube->Save(fileName, 3);
        return fileName;
    }
    if (m_chartTemplates) {
        const QString fileName = folder + QStringLiteral("_chart.chart");
        try {
            SaveChartFile(fileName, ChartFileData(*m_chartTemplates));
        } catch (const EChartFileError& e) {
            // An older file of that name is no file of this chart: the post module gets none.
            qCWarning(lcViewRun) << "chart not saved for posting:" << e.Message();
            return QString();
        }
        return fileName;
    }
    if (m_report) {
        // The built sheets in the one prepared form this system keeps: a PDF file.
        const QString fileName = folder + QStringLiteral("_frp.pdf");
        m_report->ExportToPdf(fileName);
        return fileName;
    }
    return QString();
}

void TfrmEndUserRepBase::DoPost() {
    // Checked here as well as in OnUpdateActions, because the method can be reached whatever state
    // the button is in.
    if (!m_service.PostModuleSet) {
        InfoMsg(QStringLiteral("Процедура учета не определена..."));
        return;
    }
    TCustomQzModule* module = ModuleObject(Module());
    TCustomQzDocumentNode* runNode = module ? module->Get_RunNode() : nullptr;
    // The post module is looked up starting from the run node, not from the window's copy of it.
    TCustomQzContentNode* found = runNode ? runNode->FindNode(m_service.PostModule) : nullptr;
    auto* postNode = dynamic_cast<TCustomQzDocumentNode*>(found);
    if (!postNode) {
        ErrorMsg(QStringLiteral("Модуль учета не найден!"));
        return;
    }
    const QString fileName = SaveForPost();
    TQzParams params;
    if (postNode->Params()) params.Assign(*postNode->Params());
    // Values entered in this view go over the post node's own parameters.
    params.AssignValues(m_enterParams->Params());
    // The path is passed on only if the post node declares the parameter and the file really
    // exists, as the export may have produced none.
    if (TQzParam* file = params.FindParam(QStringLiteral("_PostFile_"));
        file && !fileName.isEmpty() && QFileInfo::exists(fileName))
        file->SetAsString(fileName);
    // The extension is given with its dot: "_frp.pdf" yields ".pdf". With no file it is emptied,
    // so a default from the node does not describe a file that is absent.
    if (TQzParam* ext = params.FindParam(QStringLiteral("_FileExt_")))
        ext->SetAsString(fileName.isEmpty() ? QString() : u'.' + QFileInfo(fileName).suffix());
    if (ContentsInterface)
        ContentsInterface->RunNodeByID(postNode->ID(), TGUID(), &params, mfsDefault, rpmMergeConvert);
    AfterRunningTarget(postNode);
}

// Detaches the chart, refreshes the rows and attaches it again, so the chart is read anew from the
// refreshed rows. The nodes are new after that, which is why a full expansion has to be repeated.
void TfrmEndUserRepBase::RefreshOrgChart() {
    TDataSet* data = GetDataSet();
    if (!m_orgChart || !data) return;
    m_orgChart->SetDataSource(nullptr);
    data->Refresh();
    m_orgChart->SetDataSource(GetDataSource());
    if (m_fullExpand) m_orgChart->FullExpand();
}

// ---------------------------------------------------------------- links

void TfrmEndUserRepBase::RunDocument(TCustomQzNode* node, TQzParams& params) {
    if (ContentsInterface) ContentsInterface->RunNode(node, &params, mfsDefault, rpmMergeConvert);
}

void TfrmEndUserRepBase::DoFrObjectClick(const TfrPreparedObject& object) {
    // Objects without a drill-down tag are ignored, so an ordinary click on the report has no
    // effect.
    if (!IsDrillDownTag(object.Tag)) return;
    TQzParams dialog;
    // Works on a copy, so that preparing the target does not change the values in the dialog.
    // Display texts are copied only where the dialog holds one; the others keep what came with
    // Assign.
    dialog.Assign(m_enterParams->Params());
    for (int i = 0; i < dialog.Count(); ++i) {
        TQzParam* param = dialog.Items(i);
        if (m_enterParams->IsDisplayValueExists(param->Name()))
            param->SetDisplayValue(m_enterParams->GetDisplayValue(param->Name()));
    }
    std::optional<TDrillDownTarget> target = PrepareDrillDown(object.Tag, dialog);
    // No target could be made from the tag, so the click ends here.
    if (!target) return;
    TCustomQzModule* module = ModuleObject(Module());
    TCustomQzDocumentNode* runNode = module ? module->Get_RunNode() : nullptr;
    TCustomQzContents* catalog = runNode ? runNode->GetContents() : nullptr;
    // The catalog that the view was run from is searched first, and the general contents only if
    // the node is not there.
    TCustomQzNode* node =
        catalog && catalog->GetRootNode() ? catalog->GetRootNode()->GetNodeByID(target->NodeID) : nullptr;
    if (!node && ContentsInterface) node = ContentsInterface->FindNode(target->NodeID, TGUID());
    if (!node) {
        qCWarning(lcViewRun) << "drill-down target" << GUIDToString(target->NodeID) << "not found";
        return;
    }
    RunDocument(node, *target->Params);
    AfterRunningTarget(node);
}

void TfrmEndUserRepBase::ShapeChartAxes() {
    // Needed after each drawing of the chart and after a chart file is applied, which are the two
    // places that call it.
    if (!m_chart) return;
    // Gantt bars and horizontal bars read top-down: the vertical axis runs downwards.
    if (m_chartStyle == styGantt || m_chartStyle == styHorBar) m_chart->ReverseVerticalAxes();
    // A Gantt period shows that many days from the first task's start.
    if (m_chartStyle == styGantt) m_chart->ShapeDateAxes(QStringLiteral("dd/MM/yy"), 90, m_ganttPeriod);
}

void TfrmEndUserRepBase::ConnectChartClicks() {
    // A view without links leaves its points unconnected, so they neither react to clicks nor show
    // the hand cursor.
    if (!m_chart || !m_links) return;
    m_chart->ConnectSeries(
        [this](int series, int point) { DoChartPointClick(series, point, Qt::LeftButton); },
        [this](bool over) { ShowLinkCursor(over); });
}

void TfrmEndUserRepBase::ShowLinkCursor(bool overSeries) {
    if (m_chart) m_chart->Widget()->setCursor(overSeries ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Finds the dataset record behind a clicked point and runs a link on it. The point holds only
// drawn values, so they are turned back into text and looked up in the fields that the template
// was drawn from.
void TfrmEndUserRepBase::DoChartPointClick(int series, int point, Qt::MouseButton button) {
    TDataSet* data = GetDataSet();
    if (!data || !m_links || button != Qt::LeftButton || !m_chartTemplates) return;
    const std::vector<TQzChartSeriesData>& drawn = m_chartTemplates->LastSeries();
    // The indexes come from the canvas, so both are checked against the series drawn last before
    // they are used.
    if (series < 0 || series >= int(drawn.size()) || point < 0 || point >= int(drawn[series].Points.size()))
        return;
    const TQzChartSeriesData& seriesData = drawn[series];
    const TQzChartPoint& p = seriesData.Points[point];
    const TQzChartDataFields& fields = m_chartTemplates->Templates().Items(0)->DataFields();
    auto dateText = [](double days) {
        return DateTimeToQDateTime(days).toString(QStringLiteral("dd.MM.yyyy"));
    };
    QString xText;
    if (seriesData.XDateTime)
        xText = dateText(p.X);
    else if (m_chartStyle == styPie)
        xText = p.Label;
    else
        xText = FloatText(p.X);
    const QString yText = seriesData.YDateTime ? dateText(p.Y) : FloatText(p.Y);
    const QString labels = fields.GetSourceProp(TQzChartDataFields::Labels);
    const QString xField = fields.GetSourceProp(TQzChartDataFields::XValues);
    const QString yField = fields.GetSourceProp(TQzChartDataFields::YValues);
    const QString identField = fields.GetSourceProp(TQzChartDataFields::SeriesIdent);
    bool found = false;
    try {
        // With several series the same X may occur in each, so the series title is part of the
        // key: title "North" and X 3 are looked up as the pair "North" and "3". A single series
        // needs one field, chosen by the chart's style. Horizontal bars are looked up by Y in both
        // cases.
        if (drawn.size() > 1) {
            if (m_chartStyle == styHorBar)
                found = data->Locate(identField + u';' + yField,
                                     VarArrayOf({Variant(seriesData.Title), Variant(yText)}));
            else
                found = data->Locate(identField + u';' + xField,
                                     VarArrayOf({Variant(seriesData.Title), Variant(xText)}));
        } else if (m_chartStyle == styPie) {
            found = data->Locate(labels, Variant(xText));
        } else if (m_chartStyle == styGantt || m_chartStyle == styHorBar) {
            found = data->Locate(yField, Variant(yText));
        } else {
            found = data->Locate(xField, Variant(xText));
        }
    } catch (const Exception& e) {
        qCWarning(lcViewRun) << "chart point's record not looked up:" << e.Message();
    }
    if (!found) {
        InfoMsg(QStringLiteral("Соответствующая запись не найдена в наборе данных"));
        return;
    }
    // A single link runs at once. With more, the menu is opened, and its entries do the refresh
    // themselves after the chosen link has run.
    if (LinkCount() < 2) {
        RunLink(0);
        if (m_linkAutoRefresh) m_eventHandler->DoActionExecute(actRefresh);
    } else {
        m_linkMenu->popup(QCursor::pos());
    }
}

void TfrmEndUserRepBase::DoOrgChartDblClick() {
    // A negative node means that the double click hit empty space.
    if (!GetDataSet() || !m_links || !m_orgChart || m_orgChart->LastHitNode() < 0) return;
    // Puts the dataset on the node's record before a link runs, since the link takes its values
    // from there.
    if (!m_orgChart->LocateNode(m_orgChart->LastHitNode())) return;
    if (LinkCount() < 2)
        RunLink(0);
    else
        m_linkMenu->popup(QCursor::pos());
    if (m_linkAutoRefresh) RefreshOrgChart();
}

// Works on the selected node, as there is no mouse position, and goes straight to the first link
// without offering the menu.
void TfrmEndUserRepBase::DoOrgChartEnter() {
    if (!GetDataSet() || !m_links || !m_orgChart || m_orgChart->Selected() < 0) return;
    if (!m_orgChart->LocateNode(m_orgChart->Selected())) return;
    RunLink(0);
    if (m_linkAutoRefresh) RefreshOrgChart();
}

// An index out of range or a link of another class is passed over without a message. Errors are
// shown here and not thrown further, so a caller goes on to its refresh even when the link failed.
void TfrmEndUserRepBase::RunLink(int index) {
    if (!m_links || index < 0 || index >= m_links->Count()) return;
    const auto* link = dynamic_cast<const TCustomMDLinkedItem*>(m_links->Item(index));
    if (!link) return;
    try {
        CallLinkedItem(this, GetDataSet(), *link);
    } catch (const Exception& e) {
        qCWarning(lcViewRun) << "link" << link->Caption() << "not run:" << e.Message();
        ErrorMsg(e.Message());
    }
}

// ---------------------------------------------------------------- registration

void RegisterViewWindow() {
    // The same class object serves twice: it is registered under its name, and it is set as the
    // window for views.
    const TFormClass formClass =
        FormClassOf<TfrmEndUserRepBase>(cFormClassName, QStringLiteral("Представление"));
    RegisterFormClass(formClass);
    SetViewWindowClass(formClass);
}

void UnregisterViewWindow() {
    // Undone in the reverse order of registration, so views stop using the class before it is
    // unregistered.
    SetViewWindowClass({});
    UnRegisterFormClass(cFormClassName);
}
