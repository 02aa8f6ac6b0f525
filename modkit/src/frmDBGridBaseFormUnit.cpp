/*
 * A picker dialog that shows a data set in a grid with grouping and a text filter, and ends with
 * OK or a double click. SetDataSet hooks the data set's AfterOpen, so that columns are built once
 * it is open: from the table node's column definitions if there is a node, else from the fields
 * themselves. Showing the form fills the list of filterable fields, and typing combines the filter
 * with the one the data set had then. Data set and node are held through guards, as both belong to
 * others.
 */
#include "modkit/frmDBGridBaseFormUnit.h"

#include "modkit/NodeGridColumns.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/StringLists.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/DataSource.h>
#include <dataset/FilterExpression.h>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString OptionsBarCaption = QStringLiteral("Опции");
const QString ShowGroupPanelCaption = QStringLiteral("Панель группировки");
const QString ExpandCaption = QStringLiteral("Раскрыть группы");
const QString CollapseCaption = QStringLiteral("Свернуть группы");

constexpr TQzDSOItemHandledActions BrowserHandledActions = HandledAction(haNavigation) |
                                                           HandledAction(haFilter) | HandledAction(haSort) |
                                                           HandledAction(haSaveToFile);

QAction* NamedAction(QObject* owner, const char* name, const QString& caption) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Runs after the columns exist, so the widths can follow their content.
void FitColumns(TQzDBGrid* grid) {
    for (int i = 0; i < grid->ColumnCount(); ++i)
        ApplyBestFit(grid, i);
}

} // namespace

TfrmDBGridBaseForm::TfrmDBGridBaseForm(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_grid(new TQzDBGrid(this)), m_dataSource(std::make_unique<TDataSource>()),
      m_eventHandler(new TQzFormEventHandler(this)), m_buttons(new TQzButtonsPanel(this)),
      m_fields(new QComboBox(this)), m_filter(new QLineEdit(this)),
      m_bar(new QToolBar(OptionsBarCaption, this)) {
    setObjectName(QStringLiteral("frmDBGridBaseForm"));
    resize(430, 301);
    SetBorderWidth(3);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    m_grid->setObjectName(QStringLiteral("dgrBrowser"));
    m_grid->SetDataSource(m_dataSource.get());
    m_grid->SetAutoSearch(true);
    // A double click on a record picks it (group rows open and close instead).
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { SetModalResult(mrOk); });
    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    // Creates item 0 without a data set; SetDataSet fills it in later and relies on this index.
    m_eventHandler->DataSetsOrder().AddEx(nullptr, DefaultDSOItemOptions, BrowserHandledActions, QString());

    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btOk, btCancel}, btOk);

    m_fields->setObjectName(QStringLiteral("edtFields"));
    m_filter->setObjectName(QStringLiteral("edtFilter"));
    m_filterButton = m_filter->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                         QLineEdit::TrailingPosition);
    m_filterButton->setObjectName(QStringLiteral("edtFilterButton"));
    connect(m_filter, &QLineEdit::textChanged, this, [this] { edtFilterChange(); });
    // Clearing the edit raises textChanged, which brings the base filter back.
    connect(m_filterButton, &QAction::triggered, this, [this] { m_filter->clear(); });

    m_bar->setObjectName(QStringLiteral("BarManagerBar1"));
    m_bar->setFloatable(false);
    m_bar->setMovable(false);
    m_showGroupPanel = NamedAction(this, "actShowGroupPanel", ShowGroupPanelCaption);
    m_showGroupPanel->setCheckable(true);
    // The triggered signal answers the user, not setChecked; Prepare applies the action's state
    // when the columns are built.
    connect(m_showGroupPanel, &QAction::triggered, this,
            [this] { m_grid->SetShowGroupPanel(m_showGroupPanel->isChecked()); });
    m_expand = NamedAction(this, "btExpand", ExpandCaption);
    connect(m_expand, &QAction::triggered, this, [this] { m_grid->FullExpand(); });
    m_collapse = NamedAction(this, "btColps", CollapseCaption);
    connect(m_collapse, &QAction::triggered, this, [this] { m_grid->FullCollapse(); });
    m_bar->addAction(m_showGroupPanel);
    m_bar->addAction(m_expand);
    m_bar->addAction(m_collapse);

    auto* filterPanel = new QWidget(this);
    filterPanel->setObjectName(QStringLiteral("Panel2"));
    auto* filterLayout = new QHBoxLayout(filterPanel);
    filterLayout->setContentsMargins(0, 2, 0, 2);
    filterLayout->addWidget(m_fields);
    filterLayout->addWidget(m_filter, 1);

    auto* layout = new QVBoxLayout(this);
    // Reads the border width set above, which therefore has to come first.
    layout->setContentsMargins(BorderWidth(), BorderWidth(), BorderWidth(), BorderWidth());
    layout->setSpacing(2);
    layout->addWidget(m_bar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(filterPanel);
    layout->addWidget(m_buttons);
}

TfrmDBGridBaseForm::~TfrmDBGridBaseForm() {
    // The hook placed in the data set captures this form and must not outlive it.
    ReleaseDataSet();
    // The data source is a member and dies before the grid, a child widget that the base class
    // deletes later.
    m_grid->SetDataSource(nullptr);
}

QWidget* TfrmDBGridBaseForm::GroupPanel() const {
    return m_grid->GroupPanel();
}

// The guard's object turns null when the data set is destroyed, so callers have to check the
// result each time.
TDataSet* TfrmDBGridBaseForm::DataSet() const {
    return m_dataSet ? static_cast<TDataSet*>(m_dataSet->object.load()) : nullptr;
}

// Gives the data set its former AfterOpen back, if it still exists. The saved handler is then
// emptied explicitly, as a moved-from function has no defined content.
void TfrmDBGridBaseForm::ReleaseDataSet() {
    if (TDataSet* previous = DataSet()) previous->AfterOpen = std::move(m_savedAfterOpen);
    m_savedAfterOpen = nullptr;
    m_dataSet.reset();
}

void TfrmDBGridBaseForm::SetDataSet(TDataSet* dataSet) {
    if (dataSet == DataSet()) return;
    m_prepared = false;
    // Must run before the new handler is saved: it returns the old handler to the old data set and
    // empties the field that is about to be reused.
    ReleaseDataSet();
    m_eventHandler->DataSetsOrder().Items(0)->SetDataSet(dataSet);
    m_dataSource->SetDataSet(dataSet);
    if (!dataSet) return;
    m_dataSet = dataSet->Guard();
    m_savedAfterOpen = std::move(dataSet->AfterOpen);
    dataSet->AfterOpen = [this](TDataSet& opened) { DoBrowserAfterOpen(opened); };
    // A data set that is already open won't raise AfterOpen, so the columns are built at once.
    if (dataSet->Active()) Prepare();
}

void TfrmDBGridBaseForm::DoBrowserAfterOpen(TDataSet& dataSet) {
    // The handler that was there before goes first, so the columns are built on what it has set
    // up.
    if (m_savedAfterOpen) m_savedAfterOpen(dataSet);
    Prepare();
}

void TfrmDBGridBaseForm::Prepare() {
    TDataSet* dataSet = DataSet();
    // Builds once for each data set: closing and reopening the same one keeps the columns and the
    // user's changes to them. SetDataSet resets the flag.
    if (m_prepared || !dataSet || !dataSet->Active()) return;
    RecreateGridColumns();
    m_prepared = true;
    m_grid->SetShowGroupPanel(m_showGroupPanel->isChecked());
    FitColumns(m_grid);
}

// A node set explicitly and still alive takes precedence; otherwise the node the module was run
// for is used, if it is a table node.
TMDTableNode* TfrmDBGridBaseForm::MDTableNode() const {
    if (m_tableNode)
        if (auto* node = dynamic_cast<TMDTableNode*>(m_tableNode->object.load())) return node;
    if (const std::shared_ptr<IConsoleModule>& module = Module())
        return dynamic_cast<TMDTableNode*>(module->GetRunNode());
    return nullptr;
}

// Does not rebuild columns. Set the node before giving an open data set, or call
// RecreateGridColumns afterwards.
void TfrmDBGridBaseForm::SetMDTableNode(TMDTableNode* node) {
    m_tableNode = node ? node->Guard() : nullptr;
}

void TfrmDBGridBaseForm::RecreateGridColumns() {
    m_grid->ClearColumns();
    TDataSet* dataSet = DataSet();
    if (const TMDTableNode* node = MDTableNode()) {
        UpdateFields(node->ID(), dataSet, m_grid);
        return;
    }
    m_grid->CreateDefaultColumns();
    // With no definitions to name a key, the first field serves as one; an empty data set
    // definition leaves the key name empty.
    m_grid->SetKeyFieldName(dataSet && dataSet->FieldCount() > 0 ? dataSet->Fields(0)->FieldName()
                                                                 : QString());
}

// Uses the form's own node if the ID is its own, and otherwise looks the ID up in the same
// catalog. If no table node is found, or there is no grid, nothing is changed.
void TfrmDBGridBaseForm::UpdateFields(const TGUID& nodeID, TDataSet* dataSet, TQzDBGrid* grid) {
    const TMDTableNode* own = MDTableNode();
    const auto* catalog = own ? dynamic_cast<TCustomQzContents*>(TCustomQzTree::TreeFromNode(own)) : nullptr;
    const TMDTableNode* node = own && own->ID() == nodeID ? own : nullptr;
    if (!node && catalog)
        node = dynamic_cast<const TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(nodeID));
    if (!node || !grid) return;
    // Holds back repainting while the columns are built one by one.
    grid->setUpdatesEnabled(false);
    // A picker shows the node's rows as its dictionaries do.
    TNodeGridColumnsContext context;
    context.LookupNames = LookupNames;
    BuildNodeGridColumns(*node, dataSet, *grid, context);
    grid->setUpdatesEnabled(true);
    // Comes after the columns and sets the visibility and labels that DoShow reads for the filter
    // list.
    if (dataSet) CheckDataSetFields(dataSet, *node);
}

void TfrmDBGridBaseForm::CheckDataSetFields(TDataSet* dataSet, const TMDTableNode& node) {
    const TMDColumns& columns = *node.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TMDColumnItem& definition = *columns.Item(i);
        TField* field = dataSet->FindField(definition.Name());
        if (!field) continue;
        // A field shows only if its definition is not hidden and is meant for dictionary output.
        // Definitions without a field in the data set are passed over.
        field->SetVisible(!definition.Hidden() && definition.DictionaryOutput());
        field->SetDisplayLabel(definition.Caption());
    }
}

void TfrmDBGridBaseForm::DoShow() {
    TfmConsoleFormBase::DoShow();
    TDataSet* dataSet = DataSet();
    // The filter in force at showing is the base that typing narrows and an empty edit returns to.
    m_baseFilter = dataSet ? dataSet->Filter() : QString();
    m_fields->clear();
    if (!dataSet) return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        const TFieldType type = field->DataType();
        const bool text = type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
                          type == TFieldType::ftWideString;
        // Offers text fields that the user can see in the grid. The item carries the field name as
        // data, because the label shown may differ from it.
        if (text && field->Visible() && m_grid->ColumnOfField(field->FieldName()) >= 0)
            m_fields->addItem(field->DisplayLabel(), field->FieldName());
    }
    if (m_fields->count() > 0) m_fields->setCurrentIndex(0);
}

void TfrmDBGridBaseForm::edtFilterChange() {
    TDataSet* dataSet = DataSet();
    if (!dataSet) return;
    const QString text = m_filter->text();
    const QString fieldName = m_fields->currentData().toString();
    QString filter = m_baseFilter;
    try {
        if (!text.isEmpty() && !fieldName.isEmpty()) {
            // The typed text stands for itself: quotes, wildcards and the like are escaped.
            const QString condition = FilterContainsCondition(fieldName, text);
            // The brackets keep an "or" in the base filter from binding to the new condition: base
            // A = 1 or B = 2 with condition C gives "(A = 1 or B = 2) and (C)".
            filter = m_baseFilter.isEmpty() ? condition
                                            : QLatin1Char('(') + m_baseFilter + QStringLiteral(") and (") +
                                                  condition + QLatin1Char(')');
        }
        dataSet->SetFilter(filter);
        // With neither a base filter nor typed text, filtering is switched off.
        dataSet->SetFiltered(!filter.isEmpty());
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}
