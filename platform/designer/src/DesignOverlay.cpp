// The glass over the form under design.

#include "DesignOverlay.h"
#include "FormValues.h"
#include "designer/FormDesigner.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The eight handles of a rectangle with the edges each one moves.
std::vector<std::pair<QRect, Qt::Edges>> Handles(const QRect& r) {
    constexpr int h = TDesignOverlay::kHandle;
    const auto at = [](int x, int y) { return QRect(x - h / 2, y - h / 2, h, h); };
    const int cx = r.center().x(), cy = r.center().y();
    return {{at(r.left(), r.top()), Qt::LeftEdge | Qt::TopEdge},
            {at(cx, r.top()), Qt::TopEdge},
            {at(r.right(), r.top()), Qt::RightEdge | Qt::TopEdge},
            {at(r.right(), cy), Qt::RightEdge},
            {at(r.right(), r.bottom()), Qt::RightEdge | Qt::BottomEdge},
            {at(cx, r.bottom()), Qt::BottomEdge},
            {at(r.left(), r.bottom()), Qt::LeftEdge | Qt::BottomEdge},
            {at(r.left(), cy), Qt::LeftEdge}};
}

} // namespace

TDesignOverlay::TDesignOverlay(TFormDesigner& designer, QWidget* parent) : QWidget(parent), m_designer(designer) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
}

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
    if (g >= 4)
        for (int x = 0; x < width(); x += g)
            for (int y = 0; y < height(); y += g)
                painter.drawPoint(x, y);
    const QStringList selection = m_designer.Selection();
    for (const QString& name : selection) {
        const QRect r = m_designer.RectOf(name);
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.setBrush(selection.size() == 1 ? Qt::black : Qt::gray);
        for (const auto& handle : Handles(r))
            painter.drawRect(handle.first);
    }
}

void TDesignOverlay::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    try {
        if (!m_designer.InsertClass().isEmpty()) {
            QString parent = m_designer.ObjectAt(point);
            while (!parent.isEmpty()) {
                const TObject* object = m_designer.ObjectOf(parent);
                const auto cls = object ? FindDesignClass(DesignClassOf(*object)) : nullptr;
                if (parent.compare(m_designer.Form().name, Qt::CaseInsensitive) == 0 || (cls && cls->container)) break;
                parent = m_designer.m_live.at(parent.toLower()).parent;
            }
            const QPoint at = point - m_designer.RectOf(parent).topLeft();
            const QString cls = m_designer.InsertClass();
            if (!m_designer.PermanentInsert()) m_designer.ChooseInsertClass(QString());
            m_designer.InsertObject(cls, parent.compare(m_designer.Form().name, Qt::CaseInsensitive) == 0 ? QString() : parent, at);
            return;
        }
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "Вставка объекта: %s", qUtf8Printable(e.Message()));
        return;
    }
    m_edges = HandleAt(point);
    if (!m_edges) {
        const QString hit = m_designer.ObjectAt(point);
        QStringList selection = m_designer.Selection();
        if (event->modifiers() & Qt::ShiftModifier) {
            if (selection.contains(hit, Qt::CaseInsensitive)) selection.removeAll(hit);
            else selection << hit;
            m_designer.Select(selection);
            return;
        }
        if (!selection.contains(hit, Qt::CaseInsensitive)) m_designer.Select({hit});
    }
    m_dragging = true;
    m_start = point;
    m_applied = QPoint();
}

void TDesignOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const QPoint delta = event->position().toPoint() - m_start;
    const int g = m_designer.GridSize();
    // Whole grid steps only: the objects move from grid point to grid point.
    const QPoint step((delta.x() - m_applied.x()) / g * g, (delta.y() - m_applied.y()) / g * g);
    if (step.isNull()) return;
    try {
        if (m_edges) m_designer.ResizeSelection(m_edges, step);
        else m_designer.MoveSelection(step);
    } catch (const Exception& e) {
        qCWarning(lcDesigner, "Перемещение: %s", qUtf8Printable(e.Message()));
    }
    m_applied += step;
}

void TDesignOverlay::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}

void TDesignOverlay::contextMenuEvent(QContextMenuEvent* event) {
    const QString hit = m_designer.ObjectAt(event->pos());
    if (!m_designer.Selection().contains(hit, Qt::CaseInsensitive)) m_designer.Select({hit});
    QMenu menu(this);
    const QStringList verbs = m_designer.ComponentVerbs(hit);
    for (int i = 0; i < verbs.size(); ++i)
        menu.addAction(verbs[i], this, [this, hit, i] { m_designer.RunVerb(hit, i); });
    if (!verbs.isEmpty()) menu.addSeparator();
    menu.addAction(QStringLiteral("Вырезать"), &m_designer, &TFormDesigner::CutSelection);
    menu.addAction(QStringLiteral("Копировать"), &m_designer, &TFormDesigner::CopySelection);
    menu.addAction(QStringLiteral("Вставить"), &m_designer, &TFormDesigner::Paste);
    menu.addAction(QStringLiteral("Удалить"), &m_designer, &TFormDesigner::DeleteSelection);
    menu.exec(event->globalPos());
}
