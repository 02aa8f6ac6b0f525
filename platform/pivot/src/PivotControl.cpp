/*
 * Shows a pivot cube as a grid under a bar of field buttons, and turns clicks, menu choices and
 * property changes into changes of the cube. Changes that affect the figures end in Reload, which
 * recomputes the cube, resets the model behind the grid (the reset also refits spans and widths),
 * restores the selection and rebuilds the bar. The selection is kept in cube coordinates, without
 * the heading rows and columns, and m_syncing tells selection changes made by the code from those
 * made by the user. Saving reads the cube, while HTML and printing go through the model.
 */
#include "pivot/PivotControl.h"

#include "pivot/PivotModel.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <variant/SaveFileCommit.h>
#include <vector>

namespace {

// The captions are UTF-8 bytes and have to be read with QString::fromUtf8.
struct TArea {
    TPivotOrientation Orientation;
    const char* Caption;
    const char* MoveCaption;
};

// The order here is the order of the areas on the bar and of the move entries in the menus. Hidden
// has no entry, so a hidden field gets no button.
const TArea Areas[] = {{TPivotOrientation::Page, "Страницы:", "Переместить в страницы"},
                       {TPivotOrientation::Column, "Столбцы:", "Переместить в столбцы"},
                       {TPivotOrientation::Row, "Строки:", "Переместить в строки"},
                       {TPivotOrientation::Data, "Данные:", "Переместить в данные"}};

} // namespace

TPivotControl::TPivotControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_header = new QLabel(this);
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setVisible(false);
    layout->addWidget(m_header);
    m_fieldBar = new QWidget(this);
    m_fieldLayout = new QHBoxLayout(m_fieldBar);
    m_fieldLayout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_fieldBar);
    m_view = new QTableView(this);
    m_model = new TPivotModel(this);
    // Gives the view its selection model, so the connection to currentChanged further down has to
    // come after this.
    m_view->setModel(m_model);
    m_view->horizontalHeader()->setVisible(false);
    m_view->verticalHeader()->setVisible(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_view->viewport()->installEventFilter(this);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TPivotControl::FitGrid);
    layout->addWidget(m_view, 1);
    m_totalsFont = font();
    m_printerFontTotals = font();
    // Keyboard moves and clicks in the view arrive here. Headings are no cells for CellOf and
    // leave the stored selection as it was.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                int row = 0, col = 0;
                if (!m_syncing && m_model->CellOf(current, row, col)) CurrentFromView(row, col);
            });
    RebuildFieldBar();
}

TPivotControl::~TPivotControl() {
    // The grid goes first, while the engine and the model it calls back into still exist.
    m_view->viewport()->removeEventFilter(this);
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    // Left to Qt, the child view would be deleted in the base destructor, after the members of
    // this class are gone.
    delete m_view;
}

// The handlers of FetchData must add their records before the emission returns, because the cube
// is computed right after it.
void TPivotControl::RefreshData() {
    m_cube.ClearData();
    Q_EMIT FetchData();
    Reload();
}

void TPivotControl::Refresh() {
    Reload();
}

// The cube comes first because the model reads it, and the selection comes last because it needs
// the new indexes. If the start lies beyond the new grid, the whole selection falls back to the
// first cell, with -1 for a side that has no lines.
void TPivotControl::Reload() {
    m_cube.Refresh();
    m_model->Reload();
    if (m_selStartRow >= m_cube.RowCount() || m_selStartCol >= m_cube.ColCount()) {
        m_selStartRow = m_selEndRow = m_cube.RowCount() > 0 ? 0 : -1;
        m_selStartCol = m_selEndCol = m_cube.ColCount() > 0 ? 0 : -1;
    }
    SyncView();
    RebuildFieldBar();
}

// Runs on each reset of the model. Spans are set first, because the width pass skips spanned
// headings and the last pass then makes room for them.
void TPivotControl::FitGrid() {
    m_view->clearSpans();
    const int headingRows = m_model->HeadingRows();
    const int headingCols = m_model->HeadingCols();
    const int cols = m_model->columnCount();
    const auto text = [this](int row, int col) { return m_model->index(row, col).data().toString(); };
    // A column heading shows once for the run of columns it heads: it spans them.
    struct TSpan {
        int Row;
        int Col;
        int Count;
    };
    std::vector<TSpan> spans;
    for (int row = 0; row < headingRows; ++row)
        for (int col = headingCols; col < cols;) {
            // A run takes in the empty cells to the right, but stops at a column that is not deep
            // enough to have a heading in this row, such as a grand total. An empty cell starts no
            // span.
            int end = col + 1;
            if (!text(row, col).isEmpty())
                while (end < cols && text(row, end).isEmpty() && m_cube.ColDepth(end - headingCols) > row)
                    ++end;
            if (end - col > 1) {
                m_view->setSpan(row, col, 1, end - col);
                spans.push_back({row, col, end - col});
            }
            col = end;
        }
    // Each column as wide as its texts (on the headings and the first thousand rows of values)...
    std::vector<int> widths(std::size_t(cols), 0);
    // Measuring texts is slow, so a long grid is judged by its first rows; a wider text further
    // down does not widen its column.
    const int rows = std::min(m_model->rowCount(), headingRows + 1000);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const QModelIndex index = m_model->index(row, col);
            if (m_view->columnSpan(row, col) > 1 || index.data().toString().isEmpty()) continue;
            widths[std::size_t(col)] =
                std::max(widths[std::size_t(col)], m_view->sizeHintForIndex(index).width());
        }
    // ...and the columns under a heading together as wide as the heading: the deeper headings
    // first, so that a heading above them counts their room.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        // The last column of the run takes the whole shortfall: a heading of 120 over columns of
        // 40 and 50 lacks 30, so the second column becomes 80.
        const int needed = m_view->sizeHintForIndex(m_model->index(span->Row, span->Col)).width();
        int have = 0;
        for (int col = span->Col; col < span->Col + span->Count; ++col)
            have += widths[std::size_t(col)];
        if (needed > have) widths[std::size_t(span->Col + span->Count - 1)] += needed - have;
    }
    const int least = m_view->horizontalHeader()->minimumSectionSize();
    for (int col = 0; col < cols; ++col)
        m_view->setColumnWidth(col, std::max(widths[std::size_t(col)], least));
}

// Pushes the stored rectangle to the cube and the view. Without m_syncing, setting the current
// index would come back through currentChanged and shrink the rectangle to one cell. An end
// without a valid index leaves just the start cell selected.
void TPivotControl::SyncView() {
    m_cube.SetCurrentCell(m_selStartRow, m_selStartCol);
    m_syncing = true;
    const QModelIndex start = m_model->IndexOfCell(m_selStartRow, m_selStartCol);
    const QModelIndex end = m_model->IndexOfCell(m_selEndRow, m_selEndCol);
    if (start.isValid()) {
        // NoUpdate moves the current cell without touching the selection, which the next call
        // replaces in one step.
        m_view->selectionModel()->setCurrentIndex(start, QItemSelectionModel::NoUpdate);
        m_view->selectionModel()->select(QItemSelection(start, end.isValid() ? end : start),
                                         QItemSelectionModel::ClearAndSelect);
    } else {
        m_view->selectionModel()->clearSelection();
    }
    m_syncing = false;
}

// Does not call SyncView: the view is the source of the change here and updates its own selection.
void TPivotControl::CurrentFromView(int row, int col) {
    m_selStartRow = m_selEndRow = row;
    m_selStartCol = m_selEndCol = col;
    m_cube.SetCurrentCell(row, col);
}

// The four setters store the number unchecked and sync at once, so a caller that sets a rectangle
// in steps passes through the intermediate ones.
void TPivotControl::SetSelStartRow(int row) {
    m_selStartRow = row;
    SyncView();
}

void TPivotControl::SetSelStartCol(int col) {
    m_selStartCol = col;
    SyncView();
}

void TPivotControl::SetSelEndRow(int row) {
    m_selEndRow = row;
    SyncView();
}

void TPivotControl::SetSelEndCol(int col) {
    m_selEndCol = col;
    SyncView();
}

// Also keeps the hit in m_hit. Rows and columns count from the first data cell: with 2 heading
// rows, grid row 5 is Row 3. On a row heading Col is the heading column, and on a column heading
// Row is the heading row, both one less than the member's level. The corner where the headings
// meet gives a default hit.
TPivotHit TPivotControl::HitAt(const QPoint& viewportPos) {
    TPivotHit hit;
    const QModelIndex index = m_view->indexAt(viewportPos);
    int row = 0, col = 0;
    if (m_model->CellOf(index, row, col)) {
        hit = {phtDataCell, row, col};
    } else if (index.isValid() && index.row() >= m_model->HeadingRows()) {
        hit = {phtRowHeading, index.row() - m_model->HeadingRows(), index.column()};
    } else if (index.isValid() && index.column() >= m_model->HeadingCols()) {
        hit = {phtColHeading, index.row(), index.column() - m_model->HeadingCols()};
    }
    m_hit = hit;
    return hit;
}

// Sees the mouse events of the viewport before the view does; returning true keeps them from it.
bool TPivotControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view->viewport()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const TPivotHit hit = HitAt(pos);
        // Done before MouseDown is emitted, so that its handlers already find the clicked cell
        // selected.
        if (hit.HitType == phtDataCell && mouse->button() == Qt::LeftButton)
            CurrentFromView(hit.Row, hit.Col);
        Q_EMIT MouseDown(mouse->button(), mouse->modifiers(), pos.x(), pos.y());
        // A right click leaves the selection to the handlers and opens the popup menu.
        if (mouse->button() == Qt::RightButton) {
            if (m_popupMenu) m_popupMenu->popup(m_view->viewport()->mapToGlobal(pos));
            return true;
        }
        // The view still gets the press and does its own selecting, including drags.
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const TPivotHit hit = HitAt(mouse->position().toPoint());
        if (hit.HitType == phtRowHeading) {
            // Heading column 0 shows level 1, hence the + 1.
            ToggleMember(TPivotAxis::Rows, hit.Row, hit.Col + 1);
            return true;
        }
        if (hit.HitType == phtColHeading) {
            ToggleMember(TPivotAxis::Columns, hit.Col, hit.Row + 1);
            return true;
        }
        if (hit.HitType == phtDataCell) {
            Q_EMIT DblClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Levels that cannot be folded are ignored. The grid's lines are laid out during the computation,
// so a fold shows after Reload, and line indexes taken before it no longer fit.
void TPivotControl::ToggleMember(TPivotAxis axis, int index, int level) {
    if (!m_cube.CanCollapse(axis, index, level)) return;
    m_cube.SetCollapsed(axis, index, level, !m_cube.IsCollapsed(axis, index, level));
    Reload();
}

// Fields of another cube are refused. Pivot is emitted when the field has already moved but the
// figures are not yet recomputed, so its handlers can still adjust the layout or other fields.
void TPivotControl::MoveField(TPivotField* field, TPivotOrientation orientation, int position) {
    if (!field || field->Cube() != &m_cube) return;
    field->SetOrientation(orientation, position);
    Q_EMIT Pivot();
    if (m_autoDataRefresh)
        RefreshData();
    else
        Reload();
}

QString TPivotControl::HeaderCaption() const {
    return m_header->text();
}

// An empty caption hides the label, so it takes no room above the bar.
void TPivotControl::SetHeaderCaption(const QString& caption) {
    m_header->setText(caption);
    m_header->setVisible(!caption.isEmpty());
}

// Changes what is displayed but no figures, so the model is reset without recomputing the cube.
void TPivotControl::SetDataNotAvailableCaption(const QString& caption) {
    m_dataNotAvailable = caption;
    m_model->Reload();
}

// The permissions are looked up while the menus are being built, so the bar has to be rebuilt for
// a change to show.
void TPivotControl::SetAllowUserPivotFields(bool allow) {
    m_allowUserPivot = allow;
    RebuildFieldBar();
}

void TPivotControl::SetAllowFiltering(bool allow) {
    m_allowFiltering = allow;
    RebuildFieldBar();
}

void TPivotControl::SetPageFieldsVisible(bool visible) {
    m_pageFieldsVisible = visible;
    RebuildFieldBar();
}

void TPivotControl::SetTotalsBackColor(const QColor& color) {
    m_totalsBackColor = color;
    m_model->Reload();
}

void TPivotControl::SetTotalsFont(const QFont& font) {
    m_totalsFont = font;
    m_model->Reload();
}

// The handlers get a pointer to a local and must change ForeColor before they return; if none
// does, the palette's text colour stands.
QColor TPivotControl::CellForeColor(int row, int col) {
    TPivotCellAttributes attributes;
    attributes.Value = m_cube.DataValue(row, col).ToDouble();
    attributes.Row = row;
    attributes.Col = col;
    attributes.ForeColor = palette().color(QPalette::Text);
    Q_EMIT FetchAttributes(&attributes);
    return attributes.ForeColor;
}

void TPivotControl::RebuildFieldBar() {
    // The bar is rebuilt from inside the handlers of its own menus: the old buttons (and the
    // menu still running the handler) go once control is back in the event loop.
    while (QLayoutItem* item = m_fieldLayout->takeAt(0)) {
        // The stretch at the end of the bar has no widget, just the layout item, which takeAt
        // hands over to be deleted here.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // The old button lives on until the event loop runs; without its name, a search by
            // object name finds the new button.
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    for (const TArea& area : Areas) {
        if (area.Orientation == TPivotOrientation::Page && !m_pageFieldsVisible) continue;
        m_fieldLayout->addWidget(new QLabel(QString::fromUtf8(area.Caption), m_fieldBar));
        for (int i = 0; i < m_cube.FieldCount(area.Orientation); ++i) {
            // Relies on the positions in an area running from 0 to the count less one without
            // gaps, as a missing position would give null.
            TPivotField* field = m_cube.Field(area.Orientation, i);
            auto* button = new QToolButton(m_fieldBar);
            button->setObjectName(QStringLiteral("field_") + field->SourceName());
            button->setText(field->Caption().isEmpty() ? field->SourceName() : field->Caption());
            button->setPopupMode(QToolButton::InstantPopup);
            if (QMenu* menu = FieldMenu(field)) {
                // QToolButton does not take ownership of its menu, so the button is made its
                // parent and deletes it. Passing the window flags keeps the menu a popup window;
                // setParent alone would turn it into a plain child widget.
                menu->setParent(button, menu->windowFlags());
                button->setMenu(menu);
            }
            m_fieldLayout->addWidget(button);
        }
    }
    m_fieldLayout->addStretch(1);
}

// Answers null when there would be nothing to offer, and the button then has no menu. The caller
// takes ownership. Data fields get no filter entries.
QMenu* TPivotControl::FieldMenu(TPivotField* field) {
    const bool filtering = m_allowFiltering && field->Orientation() != TPivotOrientation::Data;
    if (!m_allowUserPivot && !filtering) return nullptr;
    auto* menu = new QMenu;
    if (m_allowUserPivot) {
        for (const TArea& area : Areas) {
            if (area.Orientation == field->Orientation()) continue;
            menu->addAction(QString::fromUtf8(area.MoveCaption),
                            [this, field, o = area.Orientation] { MoveField(field, o); });
        }
        menu->addAction(QStringLiteral("Скрыть поле"),
                        [this, field] { MoveField(field, TPivotOrientation::Hidden); });
        // The first field cannot move left nor the last one right: of three fields, position 0
        // gets just the right move and position 1 gets both. The position is read again when the
        // entry is clicked.
        if (field->Position() > 0)
            menu->addAction(QStringLiteral("Сдвинуть влево"),
                            [this, field] { MoveField(field, field->Orientation(), field->Position() - 1); });
        if (field->Position() < m_cube.FieldCount(field->Orientation()) - 1)
            menu->addAction(QStringLiteral("Сдвинуть вправо"),
                            [this, field] { MoveField(field, field->Orientation(), field->Position() + 1); });
    }
    if (filtering && field->Values().Count() > 0) {
        menu->addSeparator();
        const TPivotFieldValues values = field->Values();
        for (int i = 0; i < values.Count(); ++i) {
            TPivotFieldValue* value = values.Item(i);
            QAction* action = menu->addAction(value->Text());
            action->setCheckable(true);
            action->setChecked(value->Visible());
            // Connected after setChecked, so that showing the present state does not itself set
            // the filter and recompute. Each click recomputes the pivot and thereby replaces this
            // menu.
            QObject::connect(action, &QAction::toggled, this, [this, value](bool on) {
                value->SetVisible(on);
                Reload();
            });
        }
    }
    return menu;
}

// QSaveFile writes beside the target and replaces it on commit, so an error before that leaves an
// existing file as it was.
void TPivotControl::Save(const QString& fileName, int /*option*/) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EPivotError(
            QStringLiteral("Не удалось создать файл \"%1\"").arg(QFileInfo(fileName).fileName()));
    m_cube.SaveToStream(file);
    if (!CommitSaveFile(file))
        throw EPivotError(
            QStringLiteral("Не удалось записать файл \"%1\"").arg(QFileInfo(fileName).fileName()));
}

void TPivotControl::Load(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EPivotError(
            QStringLiteral("Не удалось открыть файл \"%1\"").arg(QFileInfo(fileName).fileName()));
    try {
        m_cube.LoadFromStream(file);
    } catch (...) {
        // The cube may have been changed in part before the failure, so the grid is brought in
        // line with it before the error goes on.
        Reload();
        throw;
    }
    Reload();
}

// Writes the model's texts cell by cell, without the spans of the grid. Headings and total rows
// are bold, values are right-aligned, and texts are escaped so that a member such as "A<B" stays
// text.
QString TPivotControl::ToHtml() const {
    QString html = QStringLiteral("<html><body>");
    if (!HeaderCaption().isEmpty())
        html += QStringLiteral("<h3>") + HeaderCaption().toHtmlEscaped() + QStringLiteral("</h3>");
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    for (int r = 0; r < m_model->rowCount(); ++r) {
        // The cube counts its rows without the headings, so the heading rows are taken off first.
        const bool totalRow = r >= m_model->HeadingRows() && m_cube.IsTotalRow(r - m_model->HeadingRows());
        html += QStringLiteral("<tr>");
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const QString text = m_model->data(m_model->index(r, c)).toString().toHtmlEscaped();
            const bool heading = r < m_model->HeadingRows() || c < m_model->HeadingCols();
            const bool bold = heading || totalRow;
            html += heading ? QStringLiteral("<td>") : QStringLiteral("<td align=\"right\">");
            html += bold ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text;
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table></body></html>");
}

void TPivotControl::PrintPreview() {
    QPrinter printer;
    QPrintPreviewDialog dialog(&printer, this);
    // The dialog asks for painting again after a change of page or printer settings, so the
    // document is built afresh for that target.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        QTextDocument document;
        QFont font = m_printerFontTotals;
        // Plain text is needed as the base, or the bold headings and totals would not stand out.
        font.setBold(false);
        document.setDefaultFont(font);
        document.setHtml(ToHtml());
        document.print(target);
    });
    dialog.exec();
}
