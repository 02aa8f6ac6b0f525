// The organisation chart: records joined into trees (circles of parent keys broken), the layout
// levels and spans, expanding and collapsing by call and by key, hit testing and activation,
// records read from a dataset, and the chart drawn into an image.

#include <widgets/OrgChart.h>

#include <dataset/ClientDataSet.h>
#include <variant/Exceptions.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The two empty optionals leave the record without a colour or shape of its own.
TOrgChartRecord R(const char* key, const char* parent, const char* text = "") {
    return {QString::fromUtf8(key), QString::fromUtf8(parent), QString::fromUtf8(text), std::nullopt, std::nullopt};
}

// 0 "1" root; 1 "2" and 2 "3" its children; 3 "4" child of "2"; 4 "5" names itself; 5 "6" names
// a missing key.
std::vector<TOrgChartRecord> Company() {
    return {R("1", ""), R("2", "1"), R("3", "1"), R("4", "2"), R("5", "5"), R("6", "99")};
}

TEST(OrgChart, RecordsJoinIntoTreesAndCirclesAreBroken) {
    TOrgChart chart;
    chart.SetRecords(Company());
    // Three ways to become a root: an empty parent key (0), a record that names itself (4) and a
    // parent key no record has (5).
    EXPECT_EQ(chart.Roots(), (std::vector<int>{0, 4, 5}));
    EXPECT_EQ(chart.Children(0), (std::vector<int>{1, 2}));
    EXPECT_EQ(chart.Parent(3), 1);

    // "a" -> "c" -> "b" -> "a": the first of the circle becomes a root, the rest hang below it.
    chart.SetRecords({R("a", "c"), R("b", "a"), R("c", "b"), R("d", "")});
    // Node 0 drops its link to "c", which leaves the chain 0, 1, 2 with "c" as its leaf; "d" was a
    // root anyway.
    EXPECT_EQ(chart.Roots(), (std::vector<int>{0, 3}));
    EXPECT_EQ(chart.Children(0), (std::vector<int>{1}));
    EXPECT_EQ(chart.Children(1), (std::vector<int>{2}));
    EXPECT_TRUE(chart.Children(2).empty());

    // A long circle ends too, and its layout is linear in its nodes.
    std::vector<TOrgChartRecord> circle;
    // Record i names i + 1 as its parent and the last names 0. With 0 as the root, 4999 hangs
    // below it, then 4998, and so on down to 1: a single chain 5000 deep.
    for (int i = 0; i < 5000; ++i)
        circle.push_back({QString::number(i), QString::number((i + 1) % 5000), QString(), std::nullopt, std::nullopt});
    chart.SetRecords(circle);
    ASSERT_EQ(chart.Roots(), std::vector<int>{0});
    // The counter keeps running from earlier layouts, so only the difference counts. Exactly 5000
    // means one step for each node; measuring subtrees again at each level would give far more.
    const qint64 before = chart.LayoutWork();
    chart.FullExpand();
    EXPECT_EQ(chart.LayoutWork() - before, 5000);
    // Node 1 is the deepest of the chain, so it shows only if each node above it was expanded.
    EXPECT_TRUE(chart.IsVisible(1));
}

TEST(OrgChart, LevelsAndSpans) {
    for (const bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated" : "top down");
        TOrgChart chart;
        chart.SetRotated(rotated);
        chart.SetRecords(Company());
        // A hidden node has an empty rectangle, so the grandchild can be compared only once its
        // parent is expanded.
        chart.FullExpand();
        const QRectF root = chart.NodeRect(0), left = chart.NodeRect(1), right = chart.NodeRect(2),
                     grandchild = chart.NodeRect(3);
        if (!rotated) {
            EXPECT_LT(root.bottom(), left.top());
            EXPECT_DOUBLE_EQ(left.top(), right.top());
            EXPECT_LT(left.right(), right.left());
            EXPECT_LT(left.bottom(), grandchild.top());
            // The parent stands midway between its children's centres. Rotated, the same rule
            // holds down the y axis, as levels then run to the right and siblings downwards.
            EXPECT_NEAR(root.center().x(), (left.center().x() + right.center().x()) / 2, 0.01);
        } else {
            EXPECT_LT(root.right(), left.left());
            EXPECT_DOUBLE_EQ(left.left(), right.left());
            EXPECT_LT(left.bottom(), right.top());
            EXPECT_NEAR(root.center().y(), (left.center().y() + right.center().y()) / 2, 0.01);
        }
        // Neighbouring roots do not overlap.
        EXPECT_FALSE(chart.NodeRect(0).intersects(chart.NodeRect(4)));
        EXPECT_FALSE(chart.NodeRect(4).intersects(chart.NodeRect(5)));
    }

    TOrgChart grown;
    // The settings are filled in by position, here and in the table of modes below, so a change in
    // the order of the fields of TOrgChartTextMode changes what these tests ask for.
    grown.SetTextMode({Qt::AlignLeft, true, true, true, false, false});
    grown.SetRecords({R("1", "", "Очень длинное название отдела, которое не уместится в одну строку блока")});
    EXPECT_GT(grown.NodeRect(0).height(), grown.NodeSize().height());
}

// Whatever the text settings, each box holds its text as the chart draws it: the settings say
// whether it wraps (and the box grows down) or keeps its line (and the box grows across).
TEST(OrgChart, BoxesHoldTheirTextInEveryTextMode) {
    const QString longName = QStringLiteral("Письменные принадлежности");
    const QString longWord = QStringLiteral("Электрофотокопировальнаятехника");
    const QString longText = QStringLiteral("Очень длинное название отдела, которое не уместится в одну строку блока");
    const struct {
        const char* what;
        TOrgChartTextMode mode;
    } modes[] = {
        {"plain", {}},
        {"wrapped", {Qt::AlignHCenter, false, true, false, false, false}},
        {"growing", {Qt::AlignLeft, false, false, true, false, false}},
        {"growing and wrapped", {Qt::AlignRight, true, true, true, false, false}},
        {"upper case", {Qt::AlignHCenter, true, false, false, true, false}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        TOrgChart chart;
        chart.SetTextMode(m.mode);
        chart.SetRecords({R("1", "", "Бумага"), {QStringLiteral("2"), QStringLiteral("1"), longName, {}, {}},
                          {QStringLiteral("3"), QStringLiteral("1"), longWord, {}, {}},
                          {QStringLiteral("4"), QStringLiteral("1"), longText, {}, {}}});
        const QFontMetricsF metrics(chart.font());
        // The three long texts are children of the first record and roots start expanded, so all
        // four boxes are laid out without an expand call.
        for (int node = 0; node < chart.NodeCount(); ++node) {
            QString text = chart.Record(node).Text;
            if (m.mode.UpperCase) text = text.toUpper();
            // The text must leave 4 units free on each side: a box 100 wide has 92 for its text.
            const QRectF inside = chart.NodeRect(node).adjusted(4, 4, -4, -4);
            // The width is the box's own, so wrapped text breaks where the box makes it break. The
            // height is practically unlimited, so the result is what the text needs, not what it
            // was given.
            const QRectF needs = metrics.boundingRect(QRectF(0, 0, inside.width(), 1e6),
                                                      int(m.mode.Alignment) | (m.mode.WordWrap ? Qt::TextWordWrap : 0),
                                                      text);
            EXPECT_LE(needs.width(), inside.width() + 0.5) << text.toStdString();
            EXPECT_LE(needs.height(), inside.height() + 0.5) << text.toStdString();
            EXPECT_GE(chart.NodeRect(node).width(), chart.NodeSize().width());
            EXPECT_GE(chart.NodeRect(node).height(), chart.NodeSize().height());
        }
        // A short name keeps the chart's own size; a wrapped long one the chart's width.
        EXPECT_EQ(chart.NodeRect(0).size(), chart.NodeSize());
        // Node 3 has spaces to break at, so wrapping alone can fit it into the usual width. Node 2
        // is one long word that word wrap cannot break, so its width is not held to this.
        if (m.mode.WordWrap && !m.mode.Grow) EXPECT_EQ(chart.NodeRect(3).width(), chart.NodeSize().width());
        if (!m.mode.WordWrap) EXPECT_EQ(chart.NodeRect(3).height(), chart.NodeSize().height());
    }
}

TEST(OrgChart, ExpandingAndCollapsingByCallAndByKey) {
    TOrgChart chart;
    chart.SetRecords(Company());
    // At the start the roots are expanded: their children show, grandchildren do not.
    EXPECT_TRUE(chart.IsVisible(1));
    EXPECT_FALSE(chart.IsVisible(3));
    EXPECT_TRUE(chart.NodeRect(3).isEmpty());

    // Keys act on the selected node, so one has to be selected first. Plus opens it, Down goes to
    // its child, Up to the parent and Right to the next sibling.
    chart.SetSelected(1);
    QTest::keyClick(&chart, Qt::Key_Plus);
    EXPECT_TRUE(chart.IsVisible(3));
    QTest::keyClick(&chart, Qt::Key_Down);
    EXPECT_EQ(chart.Selected(), 3);
    QTest::keyClick(&chart, Qt::Key_Up);
    EXPECT_EQ(chart.Selected(), 1);
    QTest::keyClick(&chart, Qt::Key_Right);
    EXPECT_EQ(chart.Selected(), 2);
    // Left brings the selection back from 2 to 1; without it Minus would act on node 2 and node 3
    // would stay in view.
    QTest::keyClick(&chart, Qt::Key_Left);
    QTest::keyClick(&chart, Qt::Key_Minus);
    EXPECT_FALSE(chart.IsVisible(3));

    // With Ctrl the key reaches the whole chart, not just the selected node; nodes without
    // children count as expanded too.
    QTest::keyClick(&chart, Qt::Key_Plus, Qt::ControlModifier);
    for (int node = 0; node < chart.NodeCount(); ++node)
        EXPECT_TRUE(chart.IsExpanded(node)) << node;
    chart.SetSelected(3);
    // The selection lands on 1 and not on 0, so collapsing everything still leaves the children of
    // the roots in view.
    QTest::keyClick(&chart, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_FALSE(chart.IsVisible(3));
    EXPECT_EQ(chart.Selected(), 1) << "the selection moves up to what stays visible";

    // Selecting a hidden node shows it.
    chart.SetSelected(3);
    EXPECT_TRUE(chart.IsVisible(3));
}

TEST(OrgChart, HitTestingAndActivation) {
    TOrgChart chart;
    chart.resize(800, 400);
    chart.SetRecords(Company());
    chart.show();
    std::vector<int> activated;
    chart.OnNodeActivated = [&](int node) { activated.push_back(node); };
    for (int node : {0, 1, 2}) {
        // Node rectangles are in scene coordinates while NodeAt takes a point of the view, so each
        // centre is mapped first.
        const QPoint at = chart.mapFromScene(chart.NodeRect(node).center());
        EXPECT_EQ(chart.NodeAt(at), node) << node;
    }
    // Both boxes have the same size, so the centre of their union falls into the gap between them,
    // where no node is hit.
    const QRectF between = chart.NodeRect(1).united(chart.NodeRect(2));
    EXPECT_EQ(chart.NodeAt(chart.mapFromScene(QPointF(between.center().x(), between.center().y()))), -1);

    // Mouse events go to the viewport, which is the widget that receives them in a Qt scroll area;
    // keys go to the chart itself.
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, {}, chart.mapFromScene(chart.NodeRect(2).center()));
    EXPECT_EQ(activated, std::vector<int>{2});
    EXPECT_EQ(chart.Selected(), 2);
    // The second 2 comes from Return on the selected node. A right double click that activated or
    // selected node 1 would put a 1 into the list.
    QTest::mouseDClick(chart.viewport(), Qt::RightButton, {}, chart.mapFromScene(chart.NodeRect(1).center()));
    QTest::keyClick(&chart, Qt::Key_Return);
    EXPECT_EQ(activated, (std::vector<int>{2, 2}));
}

TEST(OrgChart, RecordsFromADataSetAndDrawing) {
    TClientDataSet data;
    data.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    data.FieldDefs().Add(QStringLiteral("PARENT_ID"), TFieldType::ftInteger);
    data.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 40);
    data.FieldDefs().Add(QStringLiteral("COLOR"), TFieldType::ftInteger);
    data.FieldDefs().Add(QStringLiteral("SHAPE"), TFieldType::ftInteger);
    data.CreateDataSet();
    // The first record brings its own colour and shape; the second has a null colour and the shape
    // number 9, so both fall back to the chart's.
    data.AppendRecord({Variant(1), Variant::Null(), Variant(QStringLiteral("Напитки")), Variant(0x0000FF), Variant(2)});
    data.AppendRecord({Variant(2), Variant(1), Variant(QStringLiteral("Соки")), Variant::Null(), Variant(9)});
    // The load has to read both records, so the cursor is put on a known one first to see that it
    // comes back.
    data.SetRecNo(2);

    TOrgChart chart;
    // Green is for the record without a colour. Finding both red and green in the image shows that
    // the own colour and the fallback are each drawn.
    chart.SetNodeColor(QColor(Qt::green));
    chart.LoadFromDataSet(data, {QStringLiteral("ID"), QStringLiteral("PARENT_ID"), QStringLiteral("NAME"),
                                 QStringLiteral("COLOR"), QStringLiteral("SHAPE")});
    EXPECT_EQ(data.RecNo(), 2) << "the dataset keeps its place";
    ASSERT_EQ(chart.NodeCount(), 2);
    EXPECT_EQ(chart.Record(0).Text, QStringLiteral("Напитки"));
    EXPECT_EQ(chart.Record(0).Color, QColor(Qt::red)) << "colour numbers are 0x00BBGGRR";
    EXPECT_EQ(chart.Record(0).Shape, TOrgChartShape::Ellipse);
    EXPECT_FALSE(chart.Record(1).Color);
    EXPECT_FALSE(chart.Record(1).Shape) << "a shape out of range is the chart's own";
    EXPECT_EQ(chart.Parent(1), 0);

    QImage image(400, 300, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; white is neither of the colours looked for.
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.Render(painter, QRectF(image.rect()));
    // Painting must be finished before the pixels are read.
    painter.end();
    bool red = false, green = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact, so blended edge pixels do not count and some plainly filled area
            // is needed.
            red = red || image.pixelColor(x, y) == QColor(Qt::red);
            green = green || image.pixelColor(x, y) == QColor(Qt::green);
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);

    // The dataset has PARENT_ID and NAME, so the missing key field is what must raise the
    // exception.
    EXPECT_THROW(chart.LoadFromDataSet(data, {QStringLiteral("NONE"), QStringLiteral("PARENT_ID"),
                                              QStringLiteral("NAME"), QString(), QString()}),
                 Exception);
}

} // namespace
