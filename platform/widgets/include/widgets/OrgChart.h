#pragma once
// An organisation chart: records joined into trees by key and parent key, each drawn as a box
// of one of four shapes with its text, joined to its parent by a line, on a QGraphicsScene.
//
// Records: a record whose parent key is empty, names no record or names itself is a root; where
// parent keys run in a circle, the first record of the circle (in record order) becomes a root,
// so every record is shown exactly once and nothing loops. Children keep record order.
//
// Layout: levels top-down (left to right when rotated); each subtree takes the span of its
// children side by side, its root centred over them. Only the children of expanded nodes are
// laid out; at the start the roots are expanded. Layout is linear in the visible nodes.
//
// Keys: "+" and "-" expand and collapse the selected node, Ctrl with them every node; arrows
// move the selection to the parent, the first child and the siblings; Enter activates the
// selected node. A double click on a node activates it.

#include <QColor>
#include <QGraphicsView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;
class QPainter;

enum class TOrgChartShape { Rectangle, RoundRect, Ellipse, Diamond };

struct TOrgChartRecord {
    QString Key;
    QString Parent; // empty for none
    QString Text;
    std::optional<QColor> Color;          // else the chart's node colour
    std::optional<TOrgChartShape> Shape;  // else the chart's node shape
};

// The fields a chart reads from a dataset; an empty colour or shape field: the chart's own.
struct TOrgChartFields {
    QString Key, Parent, Text, Color, Shape;
};

// However it is set, a box is never smaller than NodeSize and never cuts its text: wrapped text
// wraps at the box's width and the box grows down for the lines; unwrapped text keeps its lines
// and the box grows across for the widest.
struct TOrgChartTextMode {
    Qt::Alignment Alignment = Qt::AlignHCenter; // left, centre or right
    bool VCenter = false;                       // centred vertically, else at the top
    bool WordWrap = false;
    bool Grow = false;                          // a wrapping box widens up to 240 before it wraps
    bool UpperCase = false;
    bool LowerCase = false;
};

class TOrgChart : public QGraphicsView {
    Q_OBJECT
public:
    explicit TOrgChart(QWidget* parent = nullptr);
    ~TOrgChart() override;

    void SetRecords(std::vector<TOrgChartRecord> records);
    // The records of every row of `data` (its position kept). A colour value is a colour number
    // (0x00BBGGRR) or a colour name; a shape value 0 to 3. EDatabaseError for a missing field.
    void LoadFromDataSet(TDataSet& data, const TOrgChartFields& fields);
    void Clear() { SetRecords({}); }

    QColor NodeColor() const { return m_nodeColor; }
    void SetNodeColor(const QColor& color);
    TOrgChartShape NodeShape() const noexcept { return m_nodeShape; }
    void SetNodeShape(TOrgChartShape shape);
    bool Rotated() const noexcept { return m_rotated; }
    void SetRotated(bool rotated);
    // The whole chart scaled to fit the view.
    bool Zoom() const noexcept { return m_zoom; }
    void SetZoom(bool zoom);
    // Boxes raised by a shadow below and to the right.
    bool Rect3D() const noexcept { return m_rect3D; }
    void SetRect3D(bool raised);
    const TOrgChartTextMode& TextMode() const noexcept { return m_textMode; }
    void SetTextMode(const TOrgChartTextMode& mode);
    // The least size of a box.
    QSizeF NodeSize() const noexcept { return m_nodeSize; }
    void SetNodeSize(const QSizeF& size);

    // Nodes are the records' indexes.
    int NodeCount() const noexcept { return int(m_nodes.size()); }
    int Parent(int node) const { return m_nodes.at(std::size_t(node)).parent; }
    const std::vector<int>& Children(int node) const { return m_nodes.at(std::size_t(node)).children; }
    const std::vector<int>& Roots() const noexcept { return m_roots; }
    const TOrgChartRecord& Record(int node) const { return m_records.at(std::size_t(node)); }
    bool IsExpanded(int node) const { return m_nodes.at(std::size_t(node)).expanded; }
    void SetExpanded(int node, bool expanded);
    void FullExpand();
    void FullCollapse();
    // Whether the node is laid out (its ancestors are all expanded).
    bool IsVisible(int node) const { return m_nodes.at(std::size_t(node)).item != nullptr; }
    // The node's box in scene coordinates; empty while it is not visible.
    QRectF NodeRect(int node) const;
    // The node under a point of the view; -1 for none.
    int NodeAt(const QPoint& viewPos) const;
    int Selected() const noexcept { return m_selected; }
    // -1 for none; a hidden node's ancestors are expanded first.
    void SetSelected(int node);

    // The chart drawn into `target` of `painter` (a printer's or an image's), whole and scaled
    // to fit.
    void Render(QPainter& painter, const QRectF& target);

    // Nodes laid out since the chart was made: a test proves a layout linear with it.
    qint64 LayoutWork() const noexcept { return m_layoutWork; }

    // A double click on a node or Enter with one selected.
    std::function<void(int node)> OnNodeActivated;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The boxes are measured anew for another font.
    void changeEvent(QEvent* event) override;

private:
    class NodeItem;
    struct Node {
        int parent = -1;
        std::vector<int> children;
        bool expanded = false;
        NodeItem* item = nullptr;
        QSizeF size;
        double span = 0; // the subtree's width across the levels
    };
    friend class NodeItem;

    void Join();
    void Relayout();
    QString ShownText(int node) const;
    // The flags a box's text is measured and drawn with.
    int TextFlags() const;
    QSizeF BoxSize(int node) const;
    void FitZoom();

    std::vector<TOrgChartRecord> m_records;
    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
    std::unique_ptr<QGraphicsScene> m_scene;
    QColor m_nodeColor;
    TOrgChartShape m_nodeShape = TOrgChartShape::Rectangle;
    bool m_rotated = false;
    bool m_zoom = false;
    bool m_rect3D = false;
    TOrgChartTextMode m_textMode;
    QSizeF m_nodeSize{120, 48};
    int m_selected = -1;
    qint64 m_layoutWork = 0;
};
