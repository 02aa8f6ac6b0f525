#pragma once
// Acting on a modal window from the test: the call that shows it blocks in its own event loop,
// so the action is queued first and runs once the window is up.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

inline void WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, action = std::move(action)] {
        QWidget* window = QApplication::activeModalWidget();
        if (window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(window);
        } else if (++*ticks > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    timer->start(10);
}
