/*
 * Shows a data set as a tree and keeps the view's current cell in step with the data set's current
 * record. The model reports record moves to FollowDataSet, while moves made in the view go through
 * currentChanged to m_editing, which ties both directions together. Column widths and the footer
 * belong to m_columns, so width and geometry changes here are passed on to it. Best fits requested
 * while the model has no rows wait in m_pendingFits until a reset brings some.
 */
#include "ctrlkit/QzDBTreeList.h"

#include "QzDrawCell.h"
#include "QzGridFooter.h"

#include <dataset/DataSource.h>
#include <widgets/DataEditorDelegate.h>
#include <widgets/DataViewEditing.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <algorithm>
#include <vector>

namespace {

class TQzDBTreeListDelegate : public TDataEditorDelegate {
public:
    explicit TQzDBTreeListDelegate(TQzDBTreeList* tree) : TDataEditorDelegate(tree), m_tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Without a handler the cell takes the ordinary delegate path. With one, the style option
        // is initialised first, because the draw arguments are filled from it.
        if (!m_tree->OnDrawCell) {
            TDataEditorDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        TQzDrawCellArgs args;
        args.Node = m_tree->Model()->RecordOfIndex(index);
        args.ColumnIndex = index.column();
        args.NewItemRow = m_tree->Model()->IsInsertingIndex(index);
        DrawCellThroughArgs(painter, opt, index, args,
                            [this](TQzDrawCellArgs& cell) { m_tree->OnDrawCell(*m_tree, cell); });
    }

private:
    TQzDBTreeList* m_tree;
};

} // namespace

TQzDBTreeList::TQzDBTreeList(QWidget* parent) : QTreeView(parent), m_model(new TDataSetTreeModel(this)) {
    setModel(m_model);
    m_columns = new TQzGridColumns(this, m_model, [this](QHeaderView* header) { setHeader(header); });
    m_columns->Relayout = [this] { updateGeometries(); };
    auto* delegate = new TQzDBTreeListDelegate(this);
    setItemDelegate(delegate);
    m_editing = new TDataViewEditing(this, delegate);
    m_editing->VisibleColumns = [this] { return m_columns->VisibleColumns(); };
    // The view may then take one row's height for all of them, as updateGeometries also does when
    // it counts the rows that fit.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setExpandsOnDoubleClick(false);
    // Section -1 means that no column shows a sort arrow.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setStretchLastSection(false);
    connect(m_model, &TDataSetTreeModel::CurrentIndexChanged, this, &TQzDBTreeList::FollowDataSet);
    // After the columns took their widths back (TQzGridColumns listens first).
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_pendingFits.empty() || m_model->rowCount() == 0) return;
        // The list is emptied before the fits run, so each request is used at most once. A fit is
        // applied only if the column still has the width noted at the request; a width changed
        // since then wins.
        const std::vector<TPendingFit> fits = std::move(m_pendingFits);
        m_pendingFits.clear();
        for (const TPendingFit& fit : fits)
            if (fit.Column < m_columns->Count() && m_columns->Column(fit.Column).Width == fit.Width)
                ApplyBestFit(fit.Column, fit.Extra);
    });
}

TDataSource* TQzDBTreeList::DataSource() const {
    return m_model->DataSource();
}

void TQzDBTreeList::SetDataSource(TDataSource* source) {
    m_model->SetDataSource(source);
}

TDataEditorDelegate* TQzDBTreeList::Delegate() const noexcept {
    // The cast relies on the delegate set in the constructor; a replacement has to derive from
    // TDataEditorDelegate too.
    return static_cast<TDataEditorDelegate*>(itemDelegate());
}

void TQzDBTreeList::SetEditingEnabled(bool enabled) {
    m_model->SetReadOnly(!enabled);
    setEditTriggers(enabled ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed
                            : QAbstractItemView::NoEditTriggers);
}

void TQzDBTreeList::FollowDataSet(const QModelIndex& index) {
    // While m_editing is itself following, a further notification is ignored, which stops the two
    // sides from driving each other in a loop.
    if (!index.isValid() || !m_editing || m_editing->Following()) return;
    const int column = std::max(currentIndex().column(), 0);
    // Keeps the user's column where it can: with 5 columns, column 7 becomes 4, and no current
    // cell (-1) becomes 0.
    const QModelIndex target = index.siblingAtColumn(std::min(column, std::max(m_columns->Count() - 1, 0)));
    // Ancestors are opened first, since a row under a collapsed parent is not shown.
    for (QModelIndex parent = target.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    m_editing->Follow(target);
}

void TQzDBTreeList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // m_editing is created late in the constructor; until then the base class handles the change
    // alone.
    if (!m_editing) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    // The base call is handed over as a callback, so m_editing decides when it runs in relation to
    // its own work.
    m_editing->CurrentChanged(current, previous, [this](const QModelIndex& now, const QModelIndex& before) {
        QTreeView::currentChanged(now, before);
    });
}

void TQzDBTreeList::keyPressEvent(QKeyEvent* event) {
    if (m_editing && m_editing->KeyPress(event)) return;
    QTreeView::keyPressEvent(event);
}

namespace {

// Adds `value`; false when it was there.
bool Insert(QSet<int>& set, int value) {
    // QSet::insert does not tell whether the value was new, so the sizes are compared.
    const qsizetype before = set.size();
    set.insert(value);
    return set.size() != before;
}

} // namespace

// Puts the branch lines in the first visible column in visual order, so they stay at the left
// after columns are moved or hidden.
void TQzDBTreeList::PlaceBranches() {
    const QHeaderView* columns = header();
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical)) continue;
        if (treePosition() != logical) setTreePosition(logical);
        return;
    }
}

void TQzDBTreeList::ApplyBestFit(int column, int extra) {
    if (column < 0 || column >= m_model->columnCount()) return;
    if (m_model->rowCount() == 0) {
        m_pendingFits.push_back({column, extra, m_columns->Column(column).Width});
        return;
    }
    PlaceBranches();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool branches = column == treePosition();
    const int branchWidth = indentation();
    int widest = 0;
    // Walks the whole tree with a stack, collapsed branches included. Each entry holds a parent
    // and the indent level of its children: with decorated roots and an indentation of 20,
    // top-level rows add 20 and their children 40.
    std::vector<std::pair<QModelIndex, int>> pending{{QModelIndex(), rootIsDecorated() ? 1 : 0}};
    // Each record once: a row that is no parent of the rows (a tree without a parent field) lists
    // no children of its own.
    QSet<int> measured;
    while (!pending.empty()) {
        const auto [parent, level] = pending.back();
        pending.pop_back();
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex cell = m_model->index(row, column, parent);
            // A record met again is neither measured nor descended into, so repeated records
            // cannot keep the walk going. Rows without a record (negative number) are measured
            // regardless.
            if (const int record = m_model->RecordOfIndex(cell); record >= 0 && !Insert(measured, record)) continue;
            int width = itemDelegateForIndex(cell)->sizeHint(option, cell).width();
            if (branches) width += level * branchWidth;
            widest = std::max(widest, width);
            // Children hang on the index in column 0, whichever column is being measured.
            const QModelIndex first = cell.siblingAtColumn(0);
            if (m_model->hasChildren(first)) pending.emplace_back(first, level + 1);
        }
    }
    if (!header()->isHidden()) widest = std::max(widest, header()->sectionSizeHint(column));
    // A little air after the text, as the header leaves it.
    widest += extra + style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    header()->resizeSection(column, widest);
    m_columns->SetWidth(column, widest);
}

void TQzDBTreeList::updateGeometries() {
    // Changing the viewport margins resizes the viewport, which would call this method again; the
    // flag cuts that off.
    if (m_inGeometries) return;
    m_inGeometries = true;
    PlaceBranches();
    QTreeView::updateGeometries();
    if (m_columns && m_columns->ShowFooter()) {
        QMargins margins = viewportMargins();
        margins.setBottom(m_columns->Footer()->HeightHint());
        setViewportMargins(margins);
        // The rows that fit above the footer decide how far the rows scroll.
        QScrollBar* bar = verticalScrollBar();
        // The total is taken from the range the base class has just set, then divided anew. With
        // maximum 80 and page 20 the total is 100; if only 15 rows fit above the footer, the page
        // becomes 15 and the maximum 85.
        const int total = bar->maximum() + bar->pageStep();
        const QModelIndex first = m_model->index(0, 0);
        const int height = first.isValid() ? std::max(1, rowHeight(first)) : fontMetrics().height() + 4;
        const int fit = std::clamp(viewport()->height() / height, 1, std::max(total, 1));
        bar->setPageStep(fit);
        bar->setRange(0, std::max(0, total - fit));
        m_columns->PlaceFooter(viewport()->geometry());
    }
    m_inGeometries = false;
}
