// The administrator at the form designer of the console ("Дизайнер форм" → "Новая форма"): the
// system's own components from the palette land where he clicks (or in the rectangle he drags),
// are dragged with the mouse and sized by their handles, each step taken back with Ctrl+Z and
// brought again with Ctrl+Y; the inspector reads where each one stands.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/SiteJourney.h"

#include <designer/FormDesigner.h>
#include <designer/PropertySheet.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace journey;

namespace {

// The form designer of the console's active designed form.
TFormDesigner* DesignerIn(QWidget* console) {
    TFormDesigner* designer = nullptr;
    WaitUntil([&] {
        for (TFormDesigner* found : console->findChildren<TFormDesigner*>())
            if (found->isVisible()) designer = found;
        return designer != nullptr;
    });
    if (!designer) Fail(S("Дизайнер формы не открылся"), console);
    return designer;
}

// The glass over the designed form that takes the user's clicks.
QWidget* GlassOf(TFormDesigner* designer) {
    for (QObject* child : designer->Surface()->children())
        if (auto* w = qobject_cast<QWidget*>(child);
            w && w->isVisible() && w != designer->WidgetOf(designer->Form().name))
            return w;
    Fail(S("У дизайнера нет поверхности формы"), designer);
    return nullptr;
}

// What the inspector reads for the property captioned `caption` ("Слева (Left)").
QString InspectorValue(TFormDesigner* designer, const QString& caption) {
    Settle();
    for (QTreeWidgetItemIterator it(designer->Inspector()->Properties()); *it; ++it)
        if ((*it)->text(0) == caption) return (*it)->text(1);
    Fail(S("В инспекторе нет свойства «%1»").arg(caption), designer);
    return {};
}

QPoint Place(TFormDesigner* designer) {
    return {InspectorValue(designer, S("Слева (Left)")).toInt(),
            InspectorValue(designer, S("Сверху (Top)")).toInt()};
}

QSize Size(TFormDesigner* designer) {
    return {InspectorValue(designer, S("Ширина (Width)")).toInt(),
            InspectorValue(designer, S("Высота (Height)")).toInt()};
}

void Drag(QWidget* glass, QPoint from, QPoint to) {
    QTest::mousePress(glass, Qt::LeftButton, {}, from);
    QTest::mouseMove(glass, from + (to - from) / 2);
    QTest::mouseMove(glass, to);
    QTest::mouseRelease(glass, Qt::LeftButton, {}, to);
    Settle();
}

using DesignersJourney = TSiteJourney;

TEST_P(DesignersJourney, ComponentsLandWhereClickedAndMoveWithTheMouse) {
    TJourneyConsole admin(*site, S("admin"));
    Trigger(admin.Window(), S("Дизайнер форм/Новая форма"));
    TFormDesigner* designer = DesignerIn(admin.Window());
    QWidget* glass = GlassOf(designer);

    // The menu button, the component the mouse could not move before: placed where clicked, on
    // the grid.
    Trigger(admin.Window(), S("Компоненты/TQzMenuButton"));
    QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(61, 45));
    Settle();
    ASSERT_EQ(designer->Selection(), QStringList{S("QzMenuButton1")});
    EXPECT_EQ(Place(designer), QPoint(64, 48));
    const QSize size = Size(designer);
    EXPECT_GE(size.width(), 24);
    EXPECT_GE(size.height(), 16);

    // Dragged with the mouse by its middle: it follows the grid.
    const QRect button = designer->WidgetOf(S("QzMenuButton1"))->geometry();
    Drag(glass, button.center(), button.center() + QPoint(33, 17));
    EXPECT_EQ(Place(designer), QPoint(96, 64));
    // Sized by its lower right handle.
    const QRect moved = designer->WidgetOf(S("QzMenuButton1"))->geometry();
    Drag(glass, moved.bottomRight(), moved.bottomRight() + QPoint(40, 16));
    // Its corner lands on the grid.
    const QSize grown = Size(designer);
    EXPECT_NEAR(grown.width(), size.width() + 40, 8);
    EXPECT_NEAR(grown.height(), size.height() + 16, 8);
    EXPECT_EQ((96 + grown.width()) % designer->GridSize(), 0) << grown.width();
    EXPECT_EQ((64 + grown.height()) % designer->GridSize(), 0) << grown.height();

    // The link label with its caption: seen at its place, not a dot.
    Trigger(admin.Window(), S("Компоненты/TQzLinkLabel"));
    Drag(glass, QPoint(16, 120), QPoint(180, 144));
    ASSERT_EQ(designer->Selection(), QStringList{S("QzLinkLabel1")});
    EXPECT_EQ(Place(designer), QPoint(16, 120));
    EXPECT_EQ(Size(designer), QSize(168, 24));
    ASSERT_TRUE(designer->Inspector()->SetPropertyText(S("Caption"), S("vorna.example")));
    EXPECT_EQ(designer->WidgetOf(S("QzLinkLabel1"))->size(), QSize(168, 24));

    // Ctrl+Z takes the steps back one by one: the caption, the label, the size, the drag.
    glass->setFocus();
    for (int step = 0; step < 3; ++step)
        PressKeys(glass, QKeySequence(Qt::CTRL | Qt::Key_Z));
    Settle();
    EXPECT_EQ(designer->ObjectOf(S("QzLinkLabel1")), nullptr);
    designer->Select({S("QzMenuButton1")});
    EXPECT_EQ(Size(designer), size);
    PressKeys(glass, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Place(designer), QPoint(64, 48));
    // And Ctrl+Y brings the drag again.
    PressKeys(glass, QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(Place(designer), QPoint(96, 64));

    // Closed without saving, as the user answers.
    QWidget* window = designer->window() == admin.Window() ? designer->parentWidget() : designer->window();
    AnswerIfAsked(S("Нет"), [&] { admin.Close(window); });
}

INSTANTIATE_TEST_SUITE_P(, DesignersJourney, ::testing::Values(TSqlEngine::SQLite), ShopEngineName);

} // namespace
