/*
 * Shows records as a tree of boxes joined by lines, and lets keys and mouse select, open and close
 * its nodes. Records arrive through SetRecords, directly or from a dataset; Join turns their key
 * strings into parent and child indexes, then Relayout measures the visible nodes, places them and
 * fills the scene with new items. A record, its node, its item and the selection share one index,
 * which holds until the next SetRecords. Changes of structure, size, font or text go through
 * Relayout, while colour, shape and selection only need a repaint, because items read the chart's
 * state when they paint.
 */
#include "widgets/OrgChart.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double LevelGap = 32;   // between a parent's box and its children's
constexpr double SiblingGap = 12; // between neighbouring subtrees
constexpr double TextMargin = 4;
constexpr double MaxGrownWidth = 240; // a growing box wraps its text at this width
constexpr double ShadowOffset = 3;    // of raised boxes

// A number holds red in its lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128,
// blue 255. Bits above these three bytes are ignored. Null and text that Qt cannot parse give an
// invalid colour, which LoadFromDataSet takes as no colour of the record's own.
QColor ColorFromValue(const Variant& value) {
    if (value.IsEmptyOrNull()) return QColor();
    if (value.IsNumeric()) {
        const quint32 bgr = quint32(value.ToInt64());
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    return QColor::fromString(value.ToString().trimmed());
}

std::optional<TOrgChartShape> ShapeFromValue(const Variant& value) {
    if (!value.IsNumeric()) return std::nullopt;
    const qint64 ordinal = value.ToInt64();
    // The range is checked before the cast, so a number outside the enumeration leaves the record
    // without a shape and paint uses the chart's.
    if (ordinal < 0 || ordinal > int(TOrgChartShape::Diamond)) return std::nullopt;
    return TOrgChartShape(ordinal);
}

QPainterPath ShapePath(TOrgChartShape shape, const QRectF& r) {
    QPainterPath path;
    switch (shape) {
    case TOrgChartShape::Rectangle:
        path.addRect(r);
        break;
    case TOrgChartShape::RoundRect:
        // The corner radius follows the height: a box 40 high gets corners of 10.
        path.addRoundedRect(r, r.height() / 4, r.height() / 4);
        break;
    case TOrgChartShape::Ellipse:
        path.addEllipse(r);
        break;
    case TOrgChartShape::Diamond:
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.left(), r.center().y());
        path.closeSubpath();
        break;
    }
    return path;
}

} // namespace

// One node's box: its shape in its colour, its text, a frame when selected and a small mark
// when it has children that are collapsed.
class TOrgChart::NodeItem : public QGraphicsItem {
public:
    // The index points into m_records and m_nodes, so an item must not outlive them; Join clears
    // the scene before it replaces the nodes.
    NodeItem(TOrgChart& chart, int node) : m_chart(chart), m_node(node) {}

    // Reaches 2 beyond the box at the left and top and 5 at the right and bottom (4 + ShadowOffset
    // - 2), which covers the selection frame and the shadow: a 100 by 40 box spans -2,-2 to
    // 105,45. The size may be read straight from the node because it changes only in Join and
    // Relayout, after the old items are gone.
    QRectF boundingRect() const override {
        const QSizeF size = m_chart.m_nodes[std::size_t(m_node)].size;
        return QRectF(QPointF(-2, -2), size + QSizeF(4 + ShadowOffset, 4 + ShadowOffset));
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const TOrgChartRecord& record = m_chart.m_records[std::size_t(m_node)];
        const Node& node = m_chart.m_nodes[std::size_t(m_node)];
        const QRectF box(QPointF(0, 0), node.size);
        const bool selected = m_chart.m_selected == m_node;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(selected ? m_chart.palette().color(QPalette::Highlight) : QColor(Qt::black),
                             selected ? 2 : 1));
        // The record's colour goes before the chart's, and an invalid chart colour falls back to
        // the palette's base colour.
        QColor fill = record.Color.value_or(m_chart.m_nodeColor);
        if (!fill.isValid()) fill = m_chart.palette().color(QPalette::Base);
        const QPainterPath shape = ShapePath(record.Shape.value_or(m_chart.m_nodeShape), box);
        // The shadow is filled first so that the shape drawn next covers all but its offset edge.
        if (m_chart.m_rect3D) painter->fillPath(shape.translated(ShadowOffset, ShadowOffset), fill.darker(200));
        painter->setBrush(fill);
        painter->drawPath(shape);
        painter->setPen(m_chart.palette().color(QPalette::Text));
        // Drawn as measured for the box: the chart's font and flags.
        painter->setFont(m_chart.font());
        painter->drawText(box.adjusted(TextMargin, TextMargin, -TextMargin, -TextMargin), m_chart.TextFlags(),
                          m_chart.ShownText(m_node));
        if (!node.children.empty() && !node.expanded) {
            // The mark is an 8 by 8 square with a plus in it, centred near the box's bottom edge
            // and drawn after the text so that it stays visible over it.
            const QRectF mark(box.center().x() - 4, box.bottom() - 10, 8, 8);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(mark);
            painter->drawLine(QPointF(mark.left() + 2, mark.center().y()), QPointF(mark.right() - 2, mark.center().y()));
            painter->drawLine(QPointF(mark.center().x(), mark.top() + 2), QPointF(mark.center().x(), mark.bottom() - 2));
        }
    }

    int Index() const noexcept { return m_node; }

private:
    TOrgChart& m_chart;
    int m_node;
};

// The scene is owned by m_scene and gets no Qt parent, so its lifetime is settled here and in the
// destructor alone.
TOrgChart::TOrgChart(QWidget* parent) : QGraphicsView(parent), m_scene(std::make_unique<QGraphicsScene>()) {
    setScene(m_scene.get());
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
}

// Members are destroyed before the QGraphicsView base, so the view lets go of the scene while both
// still exist.
TOrgChart::~TOrgChart() {
    setScene(nullptr);
}

// The selection is an index into the old records and means nothing for the new ones, so it is
// dropped first. Join must run before Relayout, which walks the links that Join builds.
void TOrgChart::SetRecords(std::vector<TOrgChartRecord> records) {
    m_records = std::move(records);
    m_selected = -1;
    Join();
    Relayout();
}

// Reads the whole dataset into records and then puts its cursor back. An inactive dataset empties
// the chart. If reading throws, SetRecords is not reached and the chart keeps its former records.
void TOrgChart::LoadFromDataSet(TDataSet& data, const TOrgChartFields& fields) {
    std::vector<TOrgChartRecord> records;
    if (data.Active()) {
        // Fields and bookmark are fetched before DisableControls, so a failure there leaves no
        // controls disabled.
        TField* key = data.FieldByName(fields.Key);
        TField* parent = data.FieldByName(fields.Parent);
        TField* text = data.FieldByName(fields.Text);
        TField* color = fields.Color.isEmpty() ? nullptr : data.FieldByName(fields.Color);
        TField* shape = fields.Shape.isEmpty() ? nullptr : data.FieldByName(fields.Shape);
        const TBookmark place = data.Bookmark();
        data.DisableControls();
        try {
            // A negative count is raised to 0, since it would turn into a huge size when cast to
            // an unsigned type.
            records.reserve(std::size_t(std::max(0, data.RecordCount())));
            for (data.First(); !data.Eof(); data.Next()) {
                // A Null parent becomes an empty string, which Join reads as a root.
                TOrgChartRecord record{key->AsString(), parent->IsNull() ? QString() : parent->AsString(),
                                       text->AsString(), std::nullopt, std::nullopt};
                if (color)
                    if (const QColor c = ColorFromValue(color->Value()); c.isValid()) record.Color = c;
                if (shape) record.Shape = ShapeFromValue(shape->Value());
                records.push_back(std::move(record));
            }
        } catch (...) {
            data.EnableControls();
            throw;
        }
        if (data.BookmarkValid(place)) data.GotoBookmark(place);
        data.EnableControls();
    }
    SetRecords(std::move(records));
}

// Builds the forest in steps: key to index, index of each record's parent, then a walk from the
// roots that sets the links. The result has no circles and each node has at most one parent, which
// the upward loops elsewhere rely on to end.
void TOrgChart::Join() {
    m_scene->clear(); // the items of the old nodes
    m_nodes.assign(m_records.size(), Node());
    m_roots.clear();
    QHash<QString, int> byKey;
    byKey.reserve(qsizetype(m_records.size()));
    for (std::size_t i = 0; i < m_records.size(); ++i)
        byKey.insert(m_records[i].Key, int(i)); // a repeated key: its last record is the parent
    std::vector<int> parentOf(m_records.size(), -1);
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const QString& parentKey = m_records[i].Parent;
        // Three cases leave parentOf at -1 and make the record a root: an empty parent key, a key
        // that no record has, and a record naming itself.
        if (parentKey.isEmpty()) continue;
        const int parent = byKey.value(parentKey, -1);
        if (parent != int(i)) parentOf[i] = parent;
    }
    // Children lists in record order; then every node reached from a root. A node left over
    // lies on a circle of parent keys: the first of them becomes a root, which breaks it.
    std::vector<std::vector<int>> childrenOf(m_records.size());
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (parentOf[i] >= 0) childrenOf[std::size_t(parentOf[i])].push_back(int(i));
    std::vector<char> reached(m_records.size(), 0);
    std::vector<int> pending;
    // Links are set only when a node is first reached, so a circle cannot close again. The
    // explicit stack keeps a very deep chain of records from using up the call stack.
    auto reach = [&](int root) {
        pending.assign(1, root);
        reached[std::size_t(root)] = 1;
        while (!pending.empty()) {
            const int node = pending.back();
            pending.pop_back();
            for (int child : childrenOf[std::size_t(node)]) {
                if (reached[std::size_t(child)]) continue;
                reached[std::size_t(child)] = 1;
                m_nodes[std::size_t(child)].parent = node;
                m_nodes[std::size_t(node)].children.push_back(child);
                pending.push_back(child);
            }
        }
    };
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (parentOf[i] < 0) {
            m_roots.push_back(int(i));
            reach(int(i));
        }
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (!reached[i]) {
            m_roots.push_back(int(i));
            reach(int(i));
        }
    // Roots taken from circles were appended last and must return to record order. If records 0
    // and 1 name each other and record 2 has no parent, the roots are found as 2, 0 and sorted to
    // 0, 2, with 1 as child of 0.
    std::sort(m_roots.begin(), m_roots.end());
    for (Node& node : m_nodes)
        std::sort(node.children.begin(), node.children.end());
    for (int root : m_roots)
        m_nodes[std::size_t(root)].expanded = true;
}

// The text as measured by BoxSize and drawn by paint; both must use it, since a change of case
// changes the width. Upper case wins when both modes are set.
QString TOrgChart::ShownText(int node) const {
    const QString& text = m_records[std::size_t(node)].Text;
    if (m_textMode.UpperCase) return text.toUpper();
    if (m_textMode.LowerCase) return text.toLower();
    return text;
}

int TOrgChart::TextFlags() const {
    return int(m_textMode.Alignment) | (m_textMode.VCenter ? Qt::AlignVCenter : Qt::AlignTop) |
           (m_textMode.WordWrap ? Qt::TextWordWrap : 0);
}

QSizeF TOrgChart::BoxSize(int node) const {
    // Wrapped text wraps at the box's width (a growing box's at MaxGrownWidth); a box never cuts
    // its text: it grows down for more lines, and across for a line or a word wider than itself.
    const QFontMetricsF metrics(font());
    // The margin is taken off both sides: with a node width of 100, text wraps at 92, or at 232
    // (240 - 8) when the box may grow.
    const double inside = m_textMode.Grow ? std::max(m_nodeSize.width(), MaxGrownWidth) - 2 * TextMargin
                                          : m_nodeSize.width() - 2 * TextMargin;
    // The width is kept at 1 or more so that wrapping has a valid rectangle, and the height of 1e6
    // leaves room for as many lines as the text needs.
    const QRectF text = metrics.boundingRect(QRectF(0, 0, std::max(inside, 1.0), 1e6), TextFlags(), ShownText(node));
    // Rounding up keeps the drawn rectangle from being a fraction narrower than the measured text,
    // which could wrap it once more. A text 150.2 wide needs a box of 151 + 8 = 159.
    return QSizeF(std::max(m_nodeSize.width(), std::ceil(text.width()) + 2 * TextMargin),
                  std::max(m_nodeSize.height(), std::ceil(text.height()) + 2 * TextMargin));
}

// Rebuilds the scene from the nodes: collects the visible levels, measures boxes, sums spans from
// the bottom up, places boxes from the top down, then draws the lines. Expansion and selection are
// kept outside the items and so survive.
void TOrgChart::Relayout() {
    m_scene->clear();
    // Clearing the scene deleted the items, so the pointers are reset; nodes that stay hidden keep
    // a null item, which NodeRect reports as an empty rectangle.
    for (Node& node : m_nodes)
        node.item = nullptr;
    // Visible nodes level by level; a node's span across the levels (its width, or its height
    // when rotated) is the larger of its box's and its children's spans side by side.
    std::vector<std::vector<int>> levels;
    if (!m_roots.empty()) levels.push_back(m_roots);
    // Each pass gathers the children of the last level's open nodes, and the loop ends when there
    // are none. Nodes under a collapsed one are not listed, measured or given an item.
    while (!levels.empty()) {
        std::vector<int> next;
        for (int node : levels.back())
            if (m_nodes[std::size_t(node)].expanded)
                next.insert(next.end(), m_nodes[std::size_t(node)].children.begin(),
                            m_nodes[std::size_t(node)].children.end());
        if (next.empty()) break;
        levels.push_back(std::move(next));
    }
    // These two hide the orientation, so the same passes lay out both the upright and the rotated
    // chart.
    auto across = [&](const QSizeF& size) { return m_rotated ? size.height() : size.width(); };
    auto along = [&](const QSizeF& size) { return m_rotated ? size.width() : size.height(); };
    std::vector<double> depth(levels.size(), 0); // each level's extent along the levels
    for (std::size_t level = 0; level < levels.size(); ++level)
        for (int node : levels[level]) {
            Node& n = m_nodes[std::size_t(node)];
            n.size = BoxSize(node);
            depth[level] = std::max(depth[level], along(n.size));
            // Adds up the nodes measured over all layouts; it is not reset here.
            ++m_layoutWork;
        }
    // The deepest level goes first because a parent's span needs its children's spans. Two
    // children of span 100 take 100 + 100 + 12 = 212, so a parent box 100 wide gets the span 212.
    for (std::size_t level = levels.size(); level-- > 0;)
        for (int node : levels[level]) {
            Node& n = m_nodes[std::size_t(node)];
            double children = 0;
            if (n.expanded && !n.children.empty()) {
                for (int child : n.children)
                    children += m_nodes[std::size_t(child)].span;
                // The count is unsigned, so the check for an empty list above also keeps the
                // subtraction from wrapping around.
                children += SiblingGap * double(n.children.size() - 1);
            }
            n.span = std::max(across(n.size), children);
        }
    // Positions: each subtree starts where its elder sibling's ends, its root centred over it.
    std::vector<double> start(m_nodes.size(), 0);
    double offset = 0;
    for (int root : m_roots) {
        start[std::size_t(root)] = offset;
        offset += m_nodes[std::size_t(root)].span + SiblingGap;
    }
    QPainterPath lines;
    double level0 = 0;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        for (int node : levels[level]) {
            Node& n = m_nodes[std::size_t(node)];
            // Centres the box in its span: a box of 100 in a span of 212 starts 56 after the
            // subtree's start.
            const double from = start[std::size_t(node)] + (n.span - across(n.size)) / 2;
            const QPointF pos = m_rotated ? QPointF(level0, from) : QPointF(from, level0);
            n.item = new NodeItem(*this, node);
            n.item->setPos(pos);
            // The scene takes ownership here; the node's pointer only refers to the item and is
            // valid until the next clear.
            m_scene->addItem(n.item);
            if (!n.expanded || n.children.empty()) continue;
            double children = 0;
            for (int child : n.children)
                children += m_nodes[std::size_t(child)].span;
            children += SiblingGap * double(n.children.size() - 1);
            // Children narrower together than their parent's box are centred under it. With a box
            // of 200 and two children of 50 they take 112 and start 44 in. Their starts are
            // written now, before the next level reads them.
            double childStart = start[std::size_t(node)] + (n.span - children) / 2;
            for (int child : n.children) {
                start[std::size_t(child)] = childStart;
                childStart += m_nodes[std::size_t(child)].span + SiblingGap;
            }
        }
        // The level's deepest box sets where the next level begins, so all boxes of a level start
        // on the same line.
        level0 += depth[level] + LevelGap;
    }
    // One path joins every visible child to its parent: out of the parent's far side, across
    // half the gap, along to the child, into its near side.
    for (std::size_t level = 1; level < levels.size(); ++level)
        for (int node : levels[level]) {
            // NodeRect needs the items, so the lines wait until all levels are placed. A listed
            // child always has a listed parent, hence both rectangles are real.
            const QRectF child = NodeRect(node);
            const QRectF parent = NodeRect(m_nodes[std::size_t(node)].parent);
            if (m_rotated) {
                const double middle = parent.right() + LevelGap / 2;
                lines.moveTo(parent.right(), parent.center().y());
                lines.lineTo(middle, parent.center().y());
                lines.lineTo(middle, child.center().y());
                lines.lineTo(child.left(), child.center().y());
            } else {
                const double middle = parent.bottom() + LevelGap / 2;
                lines.moveTo(parent.center().x(), parent.bottom());
                lines.lineTo(parent.center().x(), middle);
                lines.lineTo(child.center().x(), middle);
                lines.lineTo(child.center().x(), child.top());
            }
        }
    // The negative Z value puts the lines behind the boxes.
    m_scene->addPath(lines, QPen(palette().color(QPalette::WindowText)))->setZValue(-1);
    // Set explicitly because a scene's automatic rectangle grows but does not shrink after a
    // collapse. FitZoom reads it, so it comes first.
    m_scene->setSceneRect(m_scene->itemsBoundingRect());
    FitZoom();
}

// The box in scene coordinates, without the shadow; empty for a node hidden by a collapsed
// ancestor. An index out of range throws.
QRectF TOrgChart::NodeRect(int node) const {
    const Node& n = m_nodes.at(std::size_t(node));
    return n.item ? QRectF(n.item->pos(), n.size) : QRectF();
}

int TOrgChart::NodeAt(const QPoint& viewPos) const {
    const QPointF scenePos = mapToScene(viewPos);
    // The scene also finds the lines and the margin around a box. The cast drops the lines and the
    // rectangle test drops the margin; corners outside an ellipse or diamond still count as the
    // box.
    for (QGraphicsItem* item : m_scene->items(scenePos))
        if (auto* node = dynamic_cast<NodeItem*>(item); node && NodeRect(node->Index()).contains(scenePos))
            return node->Index();
    return -1;
}

// Only this node's flag changes, so nodes below keep theirs and the subtree reopens as it was.
void TOrgChart::SetExpanded(int node, bool expanded) {
    Node& n = m_nodes.at(std::size_t(node));
    if (n.expanded == expanded) return;
    n.expanded = expanded;
    if (!expanded && m_selected >= 0) // a selection inside the collapsed subtree moves up to it
        for (int up = m_nodes[std::size_t(m_selected)].parent; up >= 0; up = m_nodes[std::size_t(up)].parent)
            if (up == node) {
                m_selected = node;
                break;
            }
    Relayout();
}

void TOrgChart::FullExpand() {
    for (Node& node : m_nodes)
        node.expanded = true;
    Relayout();
}

// Roots stay open, so the roots and their direct children remain visible.
void TOrgChart::FullCollapse() {
    for (Node& node : m_nodes)
        node.expanded = false;
    for (int root : m_roots)
        m_nodes[std::size_t(root)].expanded = true;
    if (m_selected >= 0)
        while (m_nodes[std::size_t(m_selected)].parent >= 0 &&
               m_nodes[std::size_t(m_nodes[std::size_t(m_selected)].parent)].parent >= 0)
            m_selected = m_nodes[std::size_t(m_selected)].parent;
    Relayout();
}

// An index past the end clears the selection. Collapsed ancestors are opened, and the layout runs
// before ensureVisible because a hidden node has no rectangle to scroll to.
void TOrgChart::SetSelected(int node) {
    if (node >= NodeCount()) node = -1;
    bool hidden = false;
    if (node >= 0)
        for (int up = m_nodes[std::size_t(node)].parent; up >= 0; up = m_nodes[std::size_t(up)].parent)
            if (!m_nodes[std::size_t(up)].expanded) {
                m_nodes[std::size_t(up)].expanded = true;
                hidden = true;
            }
    m_selected = node;
    if (hidden) Relayout();
    m_scene->update();
    if (node >= 0) ensureVisible(NodeRect(node));
}

// Colour does not affect the layout, so a repaint is enough; the same holds for shape and shadow,
// whose room boundingRect keeps in any case.
void TOrgChart::SetNodeColor(const QColor& color) {
    m_nodeColor = color;
    m_scene->update();
}

void TOrgChart::SetNodeShape(TOrgChartShape shape) {
    m_nodeShape = shape;
    m_scene->update();
}

void TOrgChart::SetRect3D(bool raised) {
    m_rect3D = raised;
    m_scene->update();
}

void TOrgChart::SetRotated(bool rotated) {
    if (m_rotated == rotated) return;
    m_rotated = rotated;
    Relayout();
}

void TOrgChart::SetZoom(bool zoom) {
    m_zoom = zoom;
    FitZoom();
}

void TOrgChart::SetTextMode(const TOrgChartTextMode& mode) {
    m_textMode = mode;
    Relayout();
}

void TOrgChart::SetNodeSize(const QSizeF& size) {
    // A side is at least 16, which leaves 8 for the text after both margins.
    m_nodeSize = size.expandedTo(QSizeF(16, 16));
    Relayout();
}

// Going back to the plain scale first means that turning zoom off shows the chart at its own size.
// With zoom on, a small chart is also enlarged to fill the view.
void TOrgChart::FitZoom() {
    resetTransform();
    if (m_zoom && !m_scene->sceneRect().isEmpty()) fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
}

void TOrgChart::Render(QPainter& painter, const QRectF& target) {
    // Paint compares each node with m_selected, so clearing it for the duration of the render
    // removes the frame; the old value is put back afterwards.
    const int selected = std::exchange(m_selected, -1); // no selection frame on paper
    m_scene->render(&painter, target, m_scene->sceneRect(), Qt::KeepAspectRatio);
    m_selected = selected;
}

void TOrgChart::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int node = m_selected;
    // Finds the neighbour among the parent's children, or among the roots for a root, without
    // wrapping: a step past either end gives -1. It needs a selected node, so it is called only
    // after the check for none.
    auto siblingOf = [&](int step) {
        const std::vector<int>& row = m_nodes[std::size_t(node)].parent >= 0
                                          ? m_nodes[std::size_t(m_nodes[std::size_t(node)].parent)].children
                                          : m_roots;
        const auto at = std::find(row.begin(), row.end(), node) - row.begin() + step;
        return at >= 0 && at < qsizetype(row.size()) ? row[std::size_t(at)] : -1;
    };
    switch (event->key()) {
    // With Ctrl the key acts on the whole chart, otherwise on the selected node. It is accepted
    // even when nothing is selected.
    case Qt::Key_Plus:
        if (ctrl)
            FullExpand();
        else if (node >= 0)
            SetExpanded(node, true);
        return event->accept();
    case Qt::Key_Minus:
        if (ctrl)
            FullCollapse();
        else if (node >= 0)
            SetExpanded(node, false);
        return event->accept();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (node >= 0 && OnNodeActivated) OnNodeActivated(node);
        return event->accept();
    default:
        break;
    }
    // Arrows follow the levels: towards the root, to the first child, to the siblings.
    const int toRoot = m_rotated ? Qt::Key_Left : Qt::Key_Up;
    const int toChild = m_rotated ? Qt::Key_Right : Qt::Key_Down;
    const int toPrior = m_rotated ? Qt::Key_Up : Qt::Key_Left;
    const int toNext = m_rotated ? Qt::Key_Down : Qt::Key_Right;
    const int key = event->key();
    // Keys without a meaning here go to the view's own handling.
    if (key != toRoot && key != toChild && key != toPrior && key != toNext) return QGraphicsView::keyPressEvent(event);
    event->accept();
    // With nothing selected, whichever arrow is pressed selects the first root.
    if (node < 0) {
        if (!m_roots.empty()) SetSelected(m_roots.front());
        return;
    }
    int target = -1;
    if (key == toRoot)
        target = m_nodes[std::size_t(node)].parent;
    else if (key == toChild)
        target = m_nodes[std::size_t(node)].children.empty() ? -1 : m_nodes[std::size_t(node)].children.front();
    else
        target = siblingOf(key == toNext ? 1 : -1);
    // At an edge of the tree there is no target and the selection stays, rather than being cleared
    // by -1.
    if (target >= 0) SetSelected(target);
}

void TOrgChart::mousePressEvent(QMouseEvent* event) {
    // A click beside the boxes yields -1 and so clears the selection.
    if (event->button() == Qt::LeftButton) SetSelected(NodeAt(event->position().toPoint()));
    QGraphicsView::mousePressEvent(event);
}

// On a box this selects the node and calls the same handler as Enter; elsewhere, and for other
// buttons, the view handles the event.
void TOrgChart::mouseDoubleClickEvent(QMouseEvent* event) {
    const int node = event->button() == Qt::LeftButton ? NodeAt(event->position().toPoint()) : -1;
    if (node < 0) return QGraphicsView::mouseDoubleClickEvent(event);
    SetSelected(node);
    if (OnNodeActivated) OnNodeActivated(node);
    event->accept();
}

void TOrgChart::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // The fitted scale depends on the view's size, so it is worked out again.
    FitZoom();
}

void TOrgChart::changeEvent(QEvent* event) {
    QGraphicsView::changeEvent(event);
    // Box sizes come from the font's metrics, so a new font needs a full layout and not just a
    // repaint.
    if (event->type() == QEvent::FontChange) Relayout();
}
