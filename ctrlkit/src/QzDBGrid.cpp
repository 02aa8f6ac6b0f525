/*
 * Extends a Qt table view into a database grid over a dataset model, with grouping, column
 * filters, colour rules, a footer and a saved layout. Cells are painted by a delegate, which calls
 * back into the grid when rules or a draw handler apply. A model reset rebuilds what depends on
 * row positions and then moves the view to the dataset's current row. The header reports filter
 * clicks and caption drops through callbacks set in the constructor, and filter choices reach the
 * model as one text condition.
 */
#include "ctrlkit/QzDBGrid.h"

#include "QzDrawCell.h"
#include "QzGridFooter.h"
#include "QzGridHeader.h"
#include "QzGroupPanel.h"
#include "QzPictureCells.h"
#include "ctrlkit/QzSetupGridColors.h"

#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <dataset/DataSource.h>
#include <dataset/FilterExpression.h>
#include <widgets/DataEditorDelegate.h>
#include <widgets/DataViewEditing.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <set>

namespace {

// With replace, all four styles follow the bits, so rfsBold alone turns an italic font into plain
// bold. Without it, styles are only added, and the same call gives bold italic.
void ApplyFontStyles(QFont& font, TRecordSetFontStyles styles, bool replace) {
    if (replace) {
        font.setBold(styles & rfsBold);
        font.setItalic(styles & rfsItalic);
        font.setUnderline(styles & rfsUnderline);
        font.setStrikeOut(styles & rfsStrikeOut);
        return;
    }
    if (styles & rfsBold) font.setBold(true);
    if (styles & rfsItalic) font.setItalic(true);
    if (styles & rfsUnderline) font.setUnderline(true);
    if (styles & rfsStrikeOut) font.setStrikeOut(true);
}

// The condition of a column's filter drop-down on a value.
QString ColumnCondition(const QString& fieldName, const Variant& value) {
    // Null needs its own form, because in a filter an equality with an empty text is a different
    // condition.
    if (value.IsEmptyOrNull()) return FilterFieldName(fieldName) + QStringLiteral(" is null");
    QString text;
    try {
        text = value.VarType() == varBoolean
                   ? (value.ToBool() ? QStringLiteral("True") : QStringLiteral("False"))
                   : value.ToString();
    } catch (const Exception&) {
        text = QString();
    }
    return FilterFieldName(fieldName) + QStringLiteral(" = ") + FilterQuotedString(text);
}

// ---- the cell delegate -----------------------------------------------------------------------

class TQzDBGridDelegate : public TDataEditorDelegate {
public:
    explicit TQzDBGridDelegate(TQzDBGrid* grid) : TDataEditorDelegate(grid), m_grid(grid) {}

    // Chooses between three ways of painting: group rows go to PaintGroupRow, ordinary cells with
    // no rules or handler take the base delegate's path, and the remaining cells get a style
    // option of their own that is changed before drawing.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (m_grid->Model()->IsGroupRow(index.row())) {
            PaintGroupRow(painter, option, index);
            return;
        }
        const bool picture =
            index.column() < m_grid->ColumnCount() && IsPictureColumn(m_grid->Column(index.column()));
        if (!picture && !m_grid->AssignedDrawCellEvent()) {
            TDataEditorDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        // Fills in the text, font and colours from the model first, so the picture preparation and
        // the draw arguments start from the normal look of the cell.
        initStyleOption(&opt, index);
        if (picture)
            PreparePictureCell(opt, m_grid->Column(index.column()),
                               m_grid->Model()->Value(index.row(), index.column()));
        // A picture cell without rules or handler needs no draw arguments, so the style paints the
        // prepared option directly.
        if (!m_grid->AssignedDrawCellEvent()) {
            const QWidget* widget = opt.widget;
            (widget ? widget->style() : QApplication::style())
                ->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        TQzDrawCellArgs args;
        args.Node = index.row();
        args.ColumnIndex = index.column();
        args.NewItemRow = m_grid->Model()->IsInsertingRow(index.row());
        DrawCellThroughArgs(painter, opt, index, args,
                            [this](TQzDrawCellArgs& cell) { m_grid->DoDrawCell(cell); });
    }

private:
    // A group row spans the grid: its text at the left, the summaries of its group under their
    // columns.
    void PaintGroupRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Each nesting level moves the text 12 pixels to the right: level 0 starts at the edge,
        // level 2 at 24. Only the copied option is moved, so the summaries below stay aligned with
        // their columns.
        const int indent = m_grid->Model()->Level(index.row()) * 12;
        opt.rect.adjust(indent, 0, 0, 0);
        opt.font.setBold(true);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QHeaderView* header = m_grid->horizontalHeader();
        // The pen is changed for the summaries, and save and restore keep that change from
        // reaching the cells painted next.
        painter->save();
        painter->setPen(opt.palette.color(
            opt.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        for (int column = 0; column < m_grid->ColumnCount(); ++column) {
            if (header->isSectionHidden(column)) continue;
            const QString text = m_grid->Model()->GroupColumnText(index.row(), column);
            if (text.isEmpty()) continue;
            // The horizontal place comes from the header, not from the cell rectangle, because the
            // group row is one spanned cell. Taking the viewport position keeps the summary under
            // its caption while the grid is scrolled sideways.
            const QRect cell(header->sectionViewportPosition(column), option.rect.top(),
                             header->sectionSize(column), option.rect.height());
            painter->drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
        painter->restore();
    }

    TQzDBGrid* m_grid;
};

} // namespace

// ---- TQzDBGrid -------------------------------------------------------------------------------

TQzDBGrid::TQzDBGrid(QWidget* parent) : QTableView(parent), m_model(new TDataSetModel(this)) {
    // Qt can call overrides such as updateGeometries while this constructor is still creating
    // members, which is why they test the columns, the editing helper and the group panel for
    // null.
    setModel(m_model);
    m_columns =
        new TQzGridColumns(this, m_model, [this](QHeaderView* header) { setHorizontalHeader(header); });
    m_columns->Relayout = [this] { updateGeometries(); };
    auto* delegate = new TQzDBGridDelegate(this);
    setItemDelegate(delegate);
    m_editing = new TDataViewEditing(this, delegate);
    m_editing->VisibleColumns = [this] { return m_columns->VisibleColumns(); };
    setSelectionMode(QAbstractItemView::SingleSelection);
    UpdateEditTriggers();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_columns->HasFilterButton = [this](int column) {
        return m_autoFilter && column >= 0 && column < ColumnCount() && Column(column).AllowAutoFilter;
    };
    m_columns->IsFiltered = [this](int column) { return ColumnFiltered(column); };
    m_columns->OnFilterButton = [this](int column, const QRect& button) { ShowFilterMenu(column, button); };
    // Returns true when the panel has taken the drop, and also when the field is already grouped,
    // in which case nothing changes. False tells the header that the caption was dropped
    // elsewhere.
    m_columns->OnCaptionDropped = [this](int column, const QPoint& global) {
        if (!m_showGroupPanel || column < 0 || column >= ColumnCount() ||
            !m_groupPanel->rect().contains(m_groupPanel->mapFromGlobal(global)))
            return false;
        QStringList fields = GroupFields();
        if (!fields.contains(Column(column).FieldName, Qt::CaseInsensitive)) {
            fields << Column(column).FieldName;
            SetGroupFields(fields);
        }
        return true;
    };
    m_groupPanel = new TQzGroupPanel(*this);
    m_groupPanel->hide();
    // Has to come before SetAutoSort: enabling sorting sorts at once by the column under the
    // indicator, and section -1 names no column.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    SetAutoSort(true);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TQzDBGrid::ModelReset);
    connect(m_model, &TDataSetModel::CurrentRowChanged, this, &TQzDBGrid::FollowDataSet);
}

TQzDBGrid::~TQzDBGrid() {
    // The subscription captures this grid, so it must end before the grid is gone. PSCGridColors
    // gives null once the guard holds no object, and then there is nothing to unsubscribe from.
    if (TGridColors* rules = PSCGridColors()) rules->Unsubscribe(m_rulesKey);
}

TDataSource* TQzDBGrid::DataSource() const {
    return m_model->DataSource();
}

void TQzDBGrid::SetDataSource(TDataSource* source) {
    m_model->SetDataSource(source);
}

void TQzDBGrid::CreateDefaultColumns() {
    m_columns->CreateDefault(m_model->DataSet());
}

TDataEditorDelegate* TQzDBGrid::Delegate() const noexcept {
    return static_cast<TDataEditorDelegate*>(itemDelegate());
}

void TQzDBGrid::SetEditingEnabled(bool enabled) {
    m_model->SetReadOnly(!enabled);
    // The triggers depend on the model's read-only state, so they are worked out again after it
    // changes.
    UpdateEditTriggers();
}

void TQzDBGrid::UpdateEditTriggers() {
    if (m_model->ReadOnly()) {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        return;
    }
    EditTriggers triggers = QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;
    // Typing searches instead while the incremental search is on.
    if (!m_autoSearch) triggers |= QAbstractItemView::AnyKeyPressed;
    setEditTriggers(triggers);
}

// ---- following the dataset -------------------------------------------------------------------

void TQzDBGrid::SetShowGroupPanel(bool show) {
    m_showGroupPanel = show;
    m_groupPanel->setVisible(show);
    m_groupPanel->Refresh();
    updateGeometries();
}

QWidget* TQzDBGrid::GroupPanel() const noexcept {
    return m_groupPanel;
}

void TQzDBGrid::ModelReset() {
    m_columns->RestoreView();
    if (m_groupPanel) m_groupPanel->Refresh();
    // Spans are stored by row number, and after a reset the same number may be a different row, so
    // the old ones are dropped before group rows are spanned again.
    clearSpans();
    // A span is needed only from two columns up; Qt refuses a span of a single cell with a
    // warning.
    if (m_model->KeepsNodes() && ColumnCount() > 1)
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (m_model->IsGroupRow(row)) setSpan(row, 0, 1, ColumnCount());
    if (m_model->SortColumn() != horizontalHeader()->sortIndicatorSection()) {
        // Moving the indicator would otherwise signal the view to sort the model again, although
        // the model already has this order.
        const QSignalBlocker quiet(horizontalHeader());
        horizontalHeader()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
    }
    FollowDataSet(m_model->CurrentRow());
}

void TQzDBGrid::FollowDataSet(int row) {
    if (row < 0 || !m_editing) return;
    // Keeps the user's column while the row follows the dataset. Without a current column, -1
    // becomes 0; column 7 in a grid that now has 5 columns becomes 4.
    const int column = std::max(currentIndex().column(), 0);
    m_editing->Follow(m_model->index(row, std::min(column, std::max(ColumnCount() - 1, 0))));
}

void TQzDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!m_editing) {
        QTableView::currentChanged(current, previous);
        return;
    }
    // The base handling is passed as a callback, so the editing helper decides at what point the
    // view processes the move.
    m_editing->CurrentChanged(current, previous, [this](const QModelIndex& now, const QModelIndex& before) {
        QTableView::currentChanged(now, before);
    });
}

void TQzDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Toggles the group and stops here, so the base class does not treat the double click as one
    // on a data cell.
    if (index.isValid() && m_model->IsGroupRow(index.row())) {
        m_model->SetExpanded(index.row(), !m_model->Expanded(index.row()));
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TQzDBGrid::keyPressEvent(QKeyEvent* event) {
    // The editing helper sees the key first; a key it reports as handled must not reach the view,
    // or it would act twice.
    if (m_editing && m_editing->KeyPress(event)) return;
    QTableView::keyPressEvent(event);
}

void TQzDBGrid::keyboardSearch(const QString& search) {
    // The base view calls this for typed characters, so leaving it without action is what switches
    // the incremental search off.
    if (m_autoSearch) QTableView::keyboardSearch(search);
}

void TQzDBGrid::updateGeometries() {
    // Changing the margins below resizes the viewport, which can call this method again; the flag
    // stops that recursion.
    if (m_inGeometries) return;
    m_inGeometries = true;
    // The base call sets the margins anew from the header sizes, so the panel height added below
    // does not pile up over repeated calls. With captions 24 high and a panel of 30, the top
    // margin is 54 each time.
    QTableView::updateGeometries();
    const int panel = m_groupPanel && m_showGroupPanel ? m_groupPanel->HeightHint() : 0;
    const int footer = m_columns && ShowFooter() ? m_columns->Footer()->HeightHint() : 0;
    if (panel > 0 || footer > 0) {
        // The group panel takes the top, the footer the bottom; the captions, the row numbers
        // and the corner keep to the rows.
        QMargins margins = viewportMargins();
        margins.setTop(margins.top() + panel);
        margins.setBottom(footer);
        setViewportMargins(margins);
        const QRect rows = viewport()->geometry();
        QHeaderView* captions = horizontalHeader();
        // The base call placed the captions for its own margins. They are moved to sit directly
        // above the rows, which leaves the top of the frame to the group panel.
        if (!captions->isHidden())
            captions->setGeometry(rows.left(), rows.top() - captions->height(), rows.width(),
                                  captions->height());
        if (!verticalHeader()->isHidden()) {
            const int width = verticalHeader()->width();
            verticalHeader()->setGeometry(rows.left() - width, rows.top(), width, rows.height());
            // The corner button has no accessor in QTableView, so it is found as the direct child
            // that is a button.
            if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
                corner->setGeometry(rows.left() - width, rows.top() - captions->height(), width,
                                    captions->height());
        }
        // The rows that fit between them decide how far the rows scroll.
        QScrollBar* bar = verticalScrollBar();
        // The maximum plus the page step gives back the row count the base call worked with. For
        // example, 90 + 10 is 100 rows; if 160 pixels remain at 20 per row, 8 fit and the range
        // becomes 0 to 92, so the last row can still be scrolled into view above the footer.
        const int total = bar->maximum() + bar->pageStep();
        const int fit = std::clamp(rows.height() / std::max(1, verticalHeader()->defaultSectionSize()), 1,
                                   std::max(total, 1));
        bar->setPageStep(fit);
        bar->setRange(0, std::max(0, total - fit));
        if (panel > 0) {
            const QRect area = contentsRect();
            m_groupPanel->setGeometry(area.left(), area.top(), area.width(), panel);
            // The panel shares the parent with the header and viewport, so it is raised to stay
            // visible above them.
            m_groupPanel->raise();
        }
        if (footer > 0) m_columns->PlaceFooter(rows);
    }
    m_inGeometries = false;
}

// ---- options ---------------------------------------------------------------------------------

void TQzDBGrid::SetAutoSort(bool value) {
    setSortingEnabled(value);
}

void TQzDBGrid::SetAutoSearch(bool value) {
    m_autoSearch = value;
    UpdateEditTriggers();
}

void TQzDBGrid::SetInvertSelect(bool value) {
    m_invertSelect = value;
    setSelectionBehavior(value ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TQzDBGrid::SetAutoHeight(bool value) {
    m_autoHeight = value;
    setWordWrap(value);
    // With wrapping on, rows take the height of their contents; with it off, the user can size
    // them by hand again.
    verticalHeader()->setSectionResizeMode(value ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
}

bool TQzDBGrid::MultiSelect() const {
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TQzDBGrid::SetMultiSelect(bool value) {
    setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Changing the mode does not itself deselect anything, so a leftover multiple selection is
    // cleared here.
    if (!value) clearSelection();
}

// ---- the grid's filter -----------------------------------------------------------------------

void TQzDBGrid::SetFilterText(const QString& text) {
    // A new base filter discards the choices made in the column menus; those menus later add their
    // conditions to this text.
    m_columnFilters.clear();
    m_baseFilter = text;
    m_model->SetFilterText(text);
    Q_EMIT FilterChanged(FilterActive() ? text : QString());
}

void TQzDBGrid::SetAutoFilter(bool value) {
    m_autoFilter = value;
    horizontalHeader()->viewport()->update();
}

void TQzDBGrid::SetColumnFilter(int column, const Variant& value) {
    if (column < 0 || column >= ColumnCount()) return;
    // Empty and null differ here: an empty value removes the column's filter, while a null value
    // is stored and becomes an "is null" condition.
    if (value.IsEmpty())
        m_columnFilters.erase(column);
    else
        m_columnFilters[column] = value;
    ApplyColumnFilters();
}

void TQzDBGrid::ApplyColumnFilters() {
    try {
        QStringList conditions;
        // The parentheses keep an "or" in the base filter together: with base A or B and column
        // condition C, the text is (A or B) and C, not A or B and C.
        if (!m_baseFilter.trimmed().isEmpty())
            conditions << QLatin1Char('(') + m_baseFilter + QLatin1Char(')');
        for (const auto& [column, value] : m_columnFilters)
            conditions << ColumnCondition(Column(column).FieldName, value);
        const QString text = conditions.join(QStringLiteral(" and "));
        m_model->SetFilterText(text);
        // With no conditions left the text is empty and the filter is switched off.
        m_model->SetFilterActive(!text.isEmpty());
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
    // Runs after a failure too, so the filter marks in the header are redrawn from the stored
    // choices and listeners hear of the filter now in force.
    horizontalHeader()->viewport()->update();
    Q_EMIT FilterChanged(FilterActive() ? FilterText() : QString());
}

std::vector<Variant> TQzDBGrid::ColumnFilterValues(int column) const {
    std::vector<Variant> values;
    TDataSet* ds = m_model->DataSet();
    const TField* field = column >= 0 && column < ColumnCount() ? m_model->ColumnField(column) : nullptr;
    if (!ds || !field) return values;
    std::set<QString> seen;
    bool nulls = false;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        const Variant value = ds->FieldValueAt(r, field);
        if (value.IsEmptyOrNull()) {
            nulls = true;
            continue;
        }
        // Values count as the same when their displayed text matches, so the list has no two
        // entries that look alike; the first one met is kept.
        if (seen.insert(m_model->DisplayText(column, value)).second) values.push_back(value);
    }
    std::stable_sort(values.begin(), values.end(), [](const Variant& a, const Variant& b) {
        try {
            return a < b;
        } catch (const Exception&) {
            return a.ToString() < b.ToString();
        }
    });
    // Nulls are left out of the sorting and put in front as a single entry, however many records
    // have them.
    if (nulls) values.insert(values.begin(), Variant::Null());
    return values;
}

void TQzDBGrid::ShowFilterMenu(int column, const QRect& button) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FilterMenu"));
    // popup returns at once while the menu is still open, so the menu lives on the heap and
    // deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The empty Variant makes SetColumnFilter remove this column's condition; the null entry
    // further down selects records without a value instead.
    menu->addAction(QStringLiteral("(Все)"), this, [this, column] { SetColumnFilter(column, Variant()); });
    // A long list offers its first thousand values.
    const std::vector<Variant> values = ColumnFilterValues(column);
    for (std::size_t i = 0; i < values.size() && i < 1000; ++i) {
        // Copied because the action runs after this method has returned and its list of values is
        // gone.
        const Variant value = values[i];
        const QString caption =
            value.IsNull() ? QStringLiteral("(Пустые)") : m_model->DisplayText(column, value);
        menu->addAction(caption, this, [this, column, value] { SetColumnFilter(column, value); });
    }
    menu->popup(button.bottomLeft());
}

// ---- colour rules ----------------------------------------------------------------------------

TGridColors* TQzDBGrid::PSCGridColors() const {
    return m_rules ? static_cast<TGridColors*>(m_rules->object.load()) : nullptr;
}

void TQzDBGrid::SetPSCGridColors(TGridColors* rules) {
    TGridColors* current = PSCGridColors();
    // Setting the same rules again would otherwise subscribe a second time and lose the first key.
    if (current == rules) return;
    // Must come before m_rulesKey is overwritten, since the old key is the only way to end the old
    // subscription.
    if (current) current->Unsubscribe(m_rulesKey);
    m_rules = rules ? rules->Guard() : nullptr;
    m_rulesKey = rules ? rules->Subscribe([this] { viewport()->update(); }) : 0;
    viewport()->update();
}

bool TQzDBGrid::AssignedDrawCellEvent() const {
    return PSCGridColors() != nullptr || bool(OnDrawCell);
}

void TQzDBGrid::paintEvent(QPaintEvent* event) {
    // Values loaded for a row are good for one paint only; -1 matches no row, so the first cell
    // loads them afresh and edits made since then are seen.
    m_lastNode = -1;
    if (TGridColors* rules = PSCGridColors())
        rules->Prepare(m_model->KeepsNodes() ? nullptr : m_model->DataSet());
    QTableView::paintEvent(event);
}

void TQzDBGrid::LoadRuleValues(int node) {
    TGridColors* rules = PSCGridColors();
    // Clearing first matters for rule fields that have no column in the grid: they would otherwise
    // keep what an earlier load had set. Callers must have checked that rules are attached and
    // that the node is a data row.
    rules->ClearFieldValues();
    for (int c = 0; c < ColumnCount(); ++c) {
        const int slot = rules->IndexOfField(Column(c).FieldName);
        if (slot >= 0) rules->SetFieldValue(slot, m_model->Value(node, c));
    }
    m_lastNode = node;
}

// Applies the colour rules to the arguments and then lets the handler change the result. The
// checks leave out group rows and positions outside the grid, where there are no field values to
// test.
void TQzDBGrid::DoDrawCell(TQzDrawCellArgs& args) {
    TGridColors* rules = PSCGridColors();
    if (rules && rules->Count() > 0 && args.Node >= 0 && args.Node < m_model->rowCount() &&
        !m_model->IsGroupRow(args.Node) && args.ColumnIndex >= 0 && args.ColumnIndex < ColumnCount()) {
        // Cells are painted row by row, so a row with 8 columns loads its values at the first
        // painted cell and the others reuse them.
        if (args.Node != m_lastNode && !rules->FieldNames().isEmpty()) LoadRuleValues(args.Node);
        TCellFormat format;
        if (rules->GetCellFormat(Column(args.ColumnIndex).FieldName, format)) {
            // A selected or focused cell takes only the font styles, so the rule's colours do not
            // hide the highlight.
            if (args.Selected || args.Focused) {
                ApplyFontStyles(args.Font, format.FontStyles, true);
            } else {
                if (format.Flags & cffUseFontColor) args.FontColor = ColorToQColor(format.FontColor);
                ApplyFontStyles(args.Font, format.FontStyles, false);
                if (format.Flags & cffUseColor) args.Color = ColorToQColor(format.Color);
            }
        }
    }
    // Comes last, so the handler receives the arguments with the rules already applied and has the
    // final word.
    if (OnDrawCell) OnDrawCell(*this, args);
}

// ---- layout ----------------------------------------------------------------------------------

void TQzDBGrid::SaveLayout(TQzGridSettingsStore& store, const QString& base) {
    // Columns marked DontStore are skipped when writing, while the bands and grid settings are
    // still saved.
    for (int c = 0; c < ColumnCount(); ++c)
        if (!Column(c).DontStore) m_columns->WriteColumn(store, base, c);
    WriteSettings(store, base);
}

void TQzDBGrid::LoadLayout(TQzGridSettingsStore& store, const QString& base) {
    m_columns->ReadColumns(store, base);
    ReadSettings(store, base);
}

void TQzDBGrid::WriteSettings(TQzGridSettingsStore& store, const QString& base) {
    m_columns->WriteBands(store, base);
    // Other kinds of store get the bands alone; ReadSettings makes the same test, so the two must
    // change together.
    if (!store.IsIniFile()) return;
    store.WriteBool(base + QStringLiteral("\\Filter"), QStringLiteral("Active"), FilterActive());
    const QString view = base + QStringLiteral("\\View");
    store.WriteBool(view, QStringLiteral("AutoSearch"), m_autoSearch);
    store.WriteBool(view, QStringLiteral("InvertSelect"), m_invertSelect);
    store.WriteBool(view, QStringLiteral("AutoHeight"), m_autoHeight);
}

void TQzDBGrid::ReadSettings(TQzGridSettingsStore& store, const QString& base) {
    m_columns->ReadBands(store, base);
    if (!store.IsIniFile()) return;
    try {
        // The current state is the default, so a layout without this value leaves the filter as it
        // is. The view options below fall back to false instead.
        SetFilterActive(
            store.ReadBool(base + QStringLiteral("\\Filter"), QStringLiteral("Active"), FilterActive()));
    } catch (const Exception& e) {
        // A grid filter that no longer fits the dataset stays off; the layout loads on.
        qWarning("%s", qUtf8Printable(e.Message()));
    }
    const QString view = base + QStringLiteral("\\View");
    // Goes through the setters rather than the fields, so the edit triggers, selection behaviour
    // and row sizing change along with the flags.
    SetAutoSearch(store.ReadBool(view, QStringLiteral("AutoSearch"), false));
    SetInvertSelect(store.ReadBool(view, QStringLiteral("InvertSelect"), false));
    SetAutoHeight(store.ReadBool(view, QStringLiteral("AutoHeight"), false));
}

// ---- unit routines ---------------------------------------------------------------------------

bool EditGridColors(TQzDBGrid* grid, TGridColors* rules) {
    return TfrmQzSetupGridColors::Execute(grid, rules);
}

void ApplyBestFit(TQzDBGrid* grid, int column) {
    if (!grid || column < 0 || column >= grid->ColumnCount()) return;
    grid->resizeColumnToContents(column);
    // The measured width is also handed to the column list, so that it agrees with what the view
    // shows.
    grid->Columns().SetWidth(column, grid->columnWidth(column));
}

// Scales the visible columns in proportion to fill the viewport. Hidden columns neither count in
// the total nor get a new width.
void AdjustColumnsWidth(TQzDBGrid* grid) {
    if (!grid) return;
    int total = 0;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (!grid->isColumnHidden(c)) total += grid->columnWidth(c);
    const int available = grid->viewport()->width();
    // Ends before the division when no column is visible or the viewport has no width yet.
    if (total <= 0 || available <= 0) return;
    int used = 0;
    int last = -1;
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        // Multiplying before dividing keeps the proportion in whole numbers: three columns of 100
        // in a viewport of 500 get 100 * 500 / 300 = 166 each. The lower bound of 1 keeps narrow
        // columns from vanishing.
        const int width = std::max(1, grid->columnWidth(c) * available / total);
        grid->setColumnWidth(c, width);
        used += width;
        last = c;
    }
    // Rounding leaves a remainder, which goes to the last visible column: 500 - 498 = 2 makes it
    // 168. The remainder is negative if the lower bound widened columns, hence the second bound.
    if (last >= 0) grid->setColumnWidth(last, std::max(1, grid->columnWidth(last) + available - used));
}
