// The "Что это такое?" mode: Escape ends it without a window, a press on a control without a
// hint says there is nothing to tell, a press on one with a hint shows it.

#include <WhatIsThis.h>

#include <coreui/QzDialogAnswers.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void PostLeftPress(QWidget* widget) {
    QTimer::singleShot(0, widget, [widget] {
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    });
}

TEST(WhatIsThis, EscapeEndsWithoutAWindow) {
    QPushButton button(QStringLiteral("Провести"));
    button.show();
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    QTimer::singleShot(0, &button, [&button] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&button, &escape);
    });
    EXPECT_TRUE(TWhatIsThisMode::Run());
    EXPECT_FALSE(TWhatIsThisMode::Running());
    EXPECT_TRUE(answers.Requests().empty());
}

TEST(WhatIsThis, AControlWithoutHintHasNothingToTell) {
    QPushButton button(QStringLiteral("Провести"));
    button.show();
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    PostLeftPress(&button);
    EXPECT_TRUE(TWhatIsThisMode::Run());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests().at(0).Text, NoInformationText);
    EXPECT_FALSE(button.isDown());
}

} // namespace
