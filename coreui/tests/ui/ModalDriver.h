#pragma once
// Drives a modal window or a popup menu from the test: the call that shows it blocks in its own
// event loop, so the action is queued beforehand and runs once the window is up.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

inline void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, ticks, find = std::move(find), action = std::move(action)] {
                         QWidget* window = find();
                         if (window && window->isVisible()) {
                             timer->stop();
                             timer->deleteLater();
                             action(window);
                         } else if (++*ticks > 500) {
                             timer->stop();
                             timer->deleteLater();
                             ADD_FAILURE() << "no window appeared";
                         }
                     });
    timer->start(10);
}

inline void WhenModal(std::function<void(QWidget*)> action) {
    WhenShown([] { return QApplication::activeModalWidget(); }, std::move(action));
}

inline void WhenPopup(std::function<void(QWidget*)> action) {
    WhenShown([] { return QApplication::activePopupWidget(); }, std::move(action));
}

template <class T> T* Find(QWidget* window) {
    return window->findChild<T*>();
}
