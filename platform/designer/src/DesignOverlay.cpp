// The glass over the form under design.

#include "DesignOverlay.h"
#include "FormValues.h"
#include "designer/FormDesigner.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// The eight handles of a rectangle with the edges each one moves.
std::vector<std::pair<QRect, Qt::Edges>> Handles(const QRect& r) {
    // Each square is centred on a corner or the middle of an edge. The corners carry two edges, so
    // dragging one resizes both ways. The list order matters to HandleAt, which takes the first
    // match: on a very small rectangle, where the squares overlap, the top left one wins.
    constexpr int h = TDesignOverlay::kHandle;
    const auto at = [](int x, int y) { return QRect(x - h / 2, y - h / 2, h, h); };
    const int cx = r.center().x(), cy = r.center().y();
    return {{at(r.left(), r.top()), Qt::LeftEdge | Qt::TopEdge},         {at(cx, r.top()), Qt::TopEdge},
            {at(r.right(), r.top()), Qt::RightEdge | Qt::TopEdge},       {at(r.right(), cy), Qt::RightEdge},
            {at(r.right(), r.bottom()), Qt::RightEdge | Qt::BottomEdge}, {at(cx, r.bottom()), Qt::BottomEdge},
            {at(r.left(), r.bottom()), Qt::LeftEdge | Qt::BottomEdge},   {at(r.left(), cy), Qt::LeftEdge}};
}

} // namespace

// The widget paints no background, so the form beneath stays visible. Without mouse tracking, move
// events come only while a button is held. Focus on click is what lets the arrow keys arrive at
// keyPressEvent.
TDesignOverlay::TDesignOverlay(TFormDesigner& designer, QWidget* parent)
    : QWidget(parent), m_designer(designer) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
}

// Returns the edges a press at this point would drag, or none. Only a single selected object can
// be resized this way, which is why paintEvent draws the handles of a multiple selection grey
// instead of black.
Qt::Edges TDesignOverlay::HandleAt(QPoint point) const {
    const QStringList selection = m_designer.Selection();
    if (selection.size() != 1) return {};
    for (const auto& [rect, edges] : Handles(m_designer.RectOf(selection.front())))
        if (rect.adjusted(-1, -1, 1, 1).contains(point)) return edges;
    return {};
}

void TDesignOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The grid, as dots.
    painter.setPen(QColor(0, 0, 0, 60));
    const int g = m_designer.GridSize();
    // A grid finer than 4 pixels is not drawn, though moves still follow it.
    if (g >= 4)
        for (int x = 0; x < width(); x += g)
            for (int y = 0; y < height(); y += g)
                painter.drawPoint(x, y);
    const QStringList selection = m_designer.Selection();
    for (const QString& name : selection) {
        // The form selected on its own gets no frame or handles.
        if (name.compare(m_designer.Form().name, Qt::CaseInsensitive) == 0 && selection.size() == 1) continue;
        const QRect r = m_designer.RectOf(name);
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom lines just outside the rectangle, so it is
        // shrunk by one to keep the frame within the object.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.setBrush(selection.size() == 1 ? Qt::black : Qt::gray);
        for (const auto& handle : Handles(r))
            painter.drawRect(handle.first);
    }
    if (m_drag == TDrag::Insert || m_drag == TDrag::Band) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(m_start, m_current).normalized());
    }
}

// Climbs from the object under the point through its parents until it meets the form or an object
// whose class is a container. Over a button on a panel it gives the panel, if the panel's class is
// registered as a container. The live objects are keyed by lower case name, hence toLower, and
// at() throws for a name that is not there.
QString TDesignOverlay::ContainerAt(QPoint point) const {
    QString parent = m_designer.ObjectAt(point);
    while (!parent.isEmpty()) {
        const TObject* object = m_designer.ObjectOf(parent);
        const auto cls = object ? FindDesignClass(DesignClassOf(*object)) : nullptr;
        if (parent.compare(m_designer.Form().name, Qt::CaseInsensitive) == 0 || (cls && cls->container))
            break;
        parent = m_designer.m_live.at(parent.toLower()).parent;
    }
    return parent;
}

// The top left corner of the area decides the parent, and the position is passed on relative to
// that parent: a corner at (50, 40) over a panel at (30, 30) becomes (20, 10). The form as parent
// is passed as an empty name.
void TDesignOverlay::Insert(const QRect& area) {
    const QString parent = ContainerAt(area.topLeft());
    const QPoint at = area.topLeft() - m_designer.RectOf(parent).topLeft();
    // Read before the choice is reset on the next line, which would otherwise lose the class to
    // insert.
    const QString cls = m_designer.InsertClass();
    if (!m_designer.PermanentInsert()) m_designer.ChooseInsertClass(QString());
    // A click places the class's own size; a rectangle dragged gives the size.
    const bool dragged =
        area.width() > m_designer.GridSize() / 2 || area.height() > m_designer.GridSize() / 2;
    // Errors are logged here, since Qt does not support exceptions leaving an event handler; the
    // other handlers do the same.
    try {
        m_designer.InsertObject(
            cls, parent.compare(m_designer.Form().name, Qt::CaseInsensitive) == 0 ? QString() : parent, at,
            dragged ? area.size() : QSize());
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "Вставка объекта: %s", qUtf8Printable(e.Message()));
    }
}

// Decides what the whole drag will be, in order of precedence: a class waiting to be inserted, a
// resize handle, the bare form, then an object. The handle comes before the object test because
// handles reach outside the object's rectangle. Move and Resize open an undo step here that
// mouseReleaseEvent closes, so one drag is undone as a whole.
void TDesignOverlay::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    m_start = m_current = point;
    m_applied = QPoint();
    m_addToSelection = event->modifiers() & Qt::ShiftModifier;
    if (!m_designer.InsertClass().isEmpty()) {
        m_drag = TDrag::Insert;
        return;
    }
    m_edges = HandleAt(point);
    if (m_edges) {
        m_drag = TDrag::Resize;
        m_designer.BeginStep();
        return;
    }
    const QString hit = m_designer.ObjectAt(point);
    if (hit.compare(m_designer.Form().name, Qt::CaseInsensitive) == 0) {
        m_drag = TDrag::Band; // a click selects the form, a drag the objects it touches
        return;
    }
    QStringList selection = m_designer.Selection();
    // Shift toggles the object in the selection and starts no drag. The form's own name is
    // dropped, so it is never mixed with the objects added to it.
    if (m_addToSelection) {
        if (selection.contains(hit, Qt::CaseInsensitive))
            selection.removeAll(hit);
        else
            selection << hit;
        selection.removeAll(m_designer.Form().name);
        m_designer.Select(selection);
        m_drag = TDrag::None;
        return;
    }
    // Pressing an object that is already selected keeps the selection, so several objects can be
    // dragged together.
    if (!selection.contains(hit, Qt::CaseInsensitive)) m_designer.Select({hit});
    m_drag = TDrag::Move;
    m_designer.BeginStep();
}

void TDesignOverlay::mouseMoveEvent(QMouseEvent* event) {
    m_current = event->position().toPoint();
    if (m_drag == TDrag::Insert || m_drag == TDrag::Band) {
        update();
        return;
    }
    if (m_drag != TDrag::Move && m_drag != TDrag::Resize) return;
    const QPoint delta = m_current - m_start;
    const int g = m_designer.GridSize();
    // Whole grid steps only: the objects move from grid point to grid point.
    const QPoint step((delta.x() - m_applied.x()) / g * g, (delta.y() - m_applied.y()) / g * g);
    if (step.isNull()) return;
    try {
        if (m_drag == TDrag::Resize)
            m_designer.ResizeSelection(m_edges, step);
        else
            m_designer.MoveSelection(step);
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "Перемещение: %s", qUtf8Printable(e.Message()));
    }
    // Counted even when the designer refused the step, so the same step is not tried again at
    // every further mouse move.
    m_applied += step;
}

void TDesignOverlay::mouseReleaseEvent(QMouseEvent* event) {
    m_current = event->position().toPoint();
    // The drag state is cleared before acting on it, so anything that runs from the calls below
    // finds no drag in progress.
    const TDrag drag = std::exchange(m_drag, TDrag::None);
    switch (drag) {
    case TDrag::Insert:
        Insert(QRect(m_start, m_current).normalized());
        break;
    case TDrag::Band:
        // A movement of (1, 1) has length 2 and is still a click, which selects the form; (2, 1)
        // has length 3 and selects by the band.
        if ((m_current - m_start).manhattanLength() < 3)
            m_designer.Select({m_designer.Form().name});
        else
            m_designer.SelectWithin(QRect(m_start, m_current), m_addToSelection);
        break;
    case TDrag::Move:
    case TDrag::Resize:
        m_designer.EndStep();
        break;
    case TDrag::None:
        break;
    }
    update();
}

void TDesignOverlay::keyPressEvent(QKeyEvent* event) {
    // Where the window's shortcuts do not reach (it is not the active one).
    if (event->matches(QKeySequence::Undo)) {
        m_designer.Undo();
        return;
    }
    // Ctrl+Y is tested as well because the platform's standard Redo keys need not include it.
    if (event->matches(QKeySequence::Redo) ||
        event->keyCombination() == QKeyCombination(Qt::CTRL | Qt::Key_Y)) {
        m_designer.Redo();
        return;
    }
    QPoint direction;
    switch (event->key()) {
    case Qt::Key_Left:
        direction = QPoint(-1, 0);
        break;
    case Qt::Key_Right:
        direction = QPoint(1, 0);
        break;
    case Qt::Key_Up:
        direction = QPoint(0, -1);
        break;
    case Qt::Key_Down:
        direction = QPoint(0, 1);
        break;
    default:
        // The base class ignores the event, so keys not used here travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    try {
        // Shift is tested first, so Shift with Ctrl grows the selection. Both pass a direction of
        // one unit, while a plain arrow moves by a whole grid step: Right with a grid of 8 gives
        // (8, 0).
        if (event->modifiers() & Qt::ShiftModifier)
            m_designer.GrowSelection(direction);
        else if (event->modifiers() & Qt::ControlModifier)
            m_designer.NudgeSelection(direction);
        else
            m_designer.MoveSelection(direction * m_designer.GridSize());
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "Перемещение: %s", qUtf8Printable(e.Message()));
    }
    event->accept();
}

// Works on a copy of the order in the list widget; the designer is told only after OK, so Cancel
// leaves the form as it was. The form as container is passed as an empty name.
void TDesignOverlay::EditTabOrder(const QString& container) {
    const QString parent =
        container.compare(m_designer.Form().name, Qt::CaseInsensitive) == 0 ? QString() : container;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Порядок обхода"));
    auto* list = new QListWidget(&dialog);
    list->addItems(m_designer.TabOrder(parent));
    if (list->count() > 0) list->setCurrentRow(0);
    const auto shift = [list](int by) {
        const int row = list->currentRow();
        // Covers no current row (-1) and both ends: in a list of three, row 2 moved down would be
        // 3 and is refused.
        if (row < 0 || row + by < 0 || row + by >= list->count()) return;
        // takeItem hands the item over to the caller and insertItem gives it back to the list.
        // Selecting it again lets repeated clicks carry the same item further.
        QListWidgetItem* item = list->takeItem(row);
        list->insertItem(row + by, item);
        list->setCurrentRow(row + by);
    };
    auto* up = new QPushButton(QStringLiteral("Выше"), &dialog);
    auto* down = new QPushButton(QStringLiteral("Ниже"), &dialog);
    connect(up, &QPushButton::clicked, &dialog, [shift] { shift(-1); });
    connect(down, &QPushButton::clicked, &dialog, [shift] { shift(1); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(list, 1);
    row->addLayout(side);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Элементы в порядке обхода клавишей Tab:"), &dialog));
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    QStringList order;
    for (int i = 0; i < list->count(); ++i)
        order << list->item(i)->text();
    try {
        m_designer.SetTabOrder(parent, order);
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "Порядок обхода: %s", qUtf8Printable(e.Message()));
    }
}

void TDesignOverlay::contextMenuEvent(QContextMenuEvent* event) {
    const QString hit = m_designer.ObjectAt(event->pos());
    // The edit commands below act on the selection, so an object outside it is selected first; one
    // inside it keeps the whole selection.
    if (!m_designer.Selection().contains(hit, Qt::CaseInsensitive)) m_designer.Select({hit});
    QMenu menu(this);
    const QStringList verbs = m_designer.ComponentVerbs(hit);
    for (int i = 0; i < verbs.size(); ++i)
        menu.addAction(verbs[i], this, [this, hit, i] { m_designer.RunVerb(hit, i); });
    if (!verbs.isEmpty()) menu.addSeparator();
    menu.addAction(QStringLiteral("Отменить"), &m_designer, &TFormDesigner::Undo)
        ->setEnabled(m_designer.CanUndo());
    menu.addAction(QStringLiteral("Повторить"), &m_designer, &TFormDesigner::Redo)
        ->setEnabled(m_designer.CanRedo());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Вырезать"), &m_designer, &TFormDesigner::CutSelection);
    menu.addAction(QStringLiteral("Копировать"), &m_designer, &TFormDesigner::CopySelection);
    menu.addAction(QStringLiteral("Вставить"), &m_designer, &TFormDesigner::Paste);
    menu.addAction(QStringLiteral("Удалить"), &m_designer, &TFormDesigner::DeleteSelection);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Выровнять по сетке"), &m_designer, &TFormDesigner::AlignSelectionToGrid);
    // Over an object that is no container this is the nearest one around it, so the command orders
    // the object together with its neighbours.
    const QString container = ContainerAt(event->pos());
    menu.addAction(QStringLiteral("Порядок обхода..."), this, [this, container] { EditTabOrder(container); });
    menu.exec(event->globalPos());
}
