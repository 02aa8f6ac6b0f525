#include "ctrlkit/QzDBTreeList.h"

#include "QzGridCustomize.h"
#include "QzGridFeedback.h"
#include "QzGridFooter.h"

#include <coreui/ModalResults.h>
#include <dataset/DataSource.h>
#include <widgets/DataEditorDelegate.h>
#include <widgets/DataViewEditing.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

namespace {

class TQzDBTreeListDelegate : public TDataEditorDelegate {
public:
    explicit TQzDBTreeListDelegate(TQzDBTreeList* tree) : TDataEditorDelegate(tree), m_tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!m_tree->OnDrawCell) {
            TDataEditorDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        TQzDrawCellArgs args;
        args.Canvas = painter;
        args.Rect = opt.rect;
        args.Node = m_tree->Model()->RecordOfIndex(index);
        args.ColumnIndex = index.column();
        args.Selected = opt.state.testFlag(QStyle::State_Selected);
        args.Focused = opt.state.testFlag(QStyle::State_HasFocus);
        args.NewItemRow = m_tree->Model()->IsInsertingIndex(index);
        args.LeftEdge = index.column() == 0;
        args.RightEdge = index.column() == index.model()->columnCount() - 1;
        const QColor background = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush.color()
                                                                              : opt.palette.color(QPalette::Base);
        args.Color = background;
        args.FontColor = opt.palette.color(args.Selected ? QPalette::HighlightedText : QPalette::Text);
        args.Font = opt.font;
        args.Text = opt.text;
        args.Alignment = opt.displayAlignment;
        m_tree->OnDrawCell(*m_tree, args);
        if (args.Done) return;
        opt.font = args.Font;
        opt.text = args.Text;
        opt.displayAlignment = args.Alignment;
        if (args.Color != background) opt.backgroundBrush = args.Color;
        opt.palette.setColor(args.Selected ? QPalette::HighlightedText : QPalette::Text, args.FontColor);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

private:
    TQzDBTreeList* m_tree;
};

} // namespace

TQzDBTreeList::TQzDBTreeList(QWidget* parent)
    : QTreeView(parent), m_model(new TDataSetTreeModel(this)), m_ownFeedback(std::make_unique<TQzGridFeedback>()) {
    setModel(m_model);
    m_columns = new TQzGridColumns(this, m_model, [this](QHeaderView* header) { setHeader(header); });
    auto* delegate = new TQzDBTreeListDelegate(this);
    setItemDelegate(delegate);
    m_editing = new TDataViewEditing(this, delegate);
    m_editing->VisibleColumns = [this] { return m_columns->VisibleColumns(); };
    m_model->SetEditFeedback(m_ownFeedback.get());
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setExpandsOnDoubleClick(false);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setStretchLastSection(false);
    connect(m_model, &TDataSetTreeModel::CurrentIndexChanged, this, &TQzDBTreeList::FollowDataSet);
}

TQzDBTreeList::~TQzDBTreeList() {
    m_model->SetEditFeedback(nullptr);
}

TDataSource* TQzDBTreeList::DataSource() const {
    return m_model->DataSource();
}

void TQzDBTreeList::SetDataSource(TDataSource* source) {
    m_model->SetDataSource(source);
}

void TQzDBTreeList::CreateDefaultColumns() {
    m_columns->CreateDefault(m_model->DataSet());
}

void TQzDBTreeList::SetShowFooter(bool show) {
    m_columns->SetShowFooter(show);
    updateGeometries();
}

void TQzDBTreeList::SetHeaderLines(int lines) {
    m_columns->SetHeaderLines(lines);
    updateGeometries();
}

TDataEditorDelegate* TQzDBTreeList::Delegate() const noexcept {
    return static_cast<TDataEditorDelegate*>(itemDelegate());
}

void TQzDBTreeList::SetEditFeedback(IDataEditFeedback* feedback) {
    m_model->SetEditFeedback(feedback ? feedback : m_ownFeedback.get());
}

void TQzDBTreeList::SetEditingEnabled(bool enabled) {
    m_model->SetReadOnly(!enabled);
    setEditTriggers(enabled ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed
                            : QAbstractItemView::NoEditTriggers);
}

bool TQzDBTreeList::CustomizeColumns() {
    TfrmQzGridCustomize dialog(this);
    dialog.Load(*m_columns, *m_model);
    if (dialog.ShowModal() != mrOk) return false;
    dialog.Store(*m_columns);
    return true;
}

void TQzDBTreeList::FollowDataSet(const QModelIndex& index) {
    if (!index.isValid() || !m_editing || m_editing->Following()) return;
    const int column = std::max(currentIndex().column(), 0);
    const QModelIndex target = index.siblingAtColumn(std::min(column, std::max(ColumnCount() - 1, 0)));
    for (QModelIndex parent = target.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    m_editing->Follow(target);
}

void TQzDBTreeList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!m_editing) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    m_editing->CurrentChanged(current, previous, [this](const QModelIndex& now, const QModelIndex& before) {
        QTreeView::currentChanged(now, before);
    });
}

void TQzDBTreeList::keyPressEvent(QKeyEvent* event) {
    if (m_editing && m_editing->KeyPress(event)) return;
    QTreeView::keyPressEvent(event);
}

void TQzDBTreeList::updateGeometries() {
    if (m_inGeometries) return;
    m_inGeometries = true;
    QTreeView::updateGeometries();
    if (m_columns && ShowFooter()) {
        QMargins margins = viewportMargins();
        margins.setBottom(m_columns->Footer()->HeightHint());
        setViewportMargins(margins);
        // The rows that fit above the footer decide how far the rows scroll.
        QScrollBar* bar = verticalScrollBar();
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
