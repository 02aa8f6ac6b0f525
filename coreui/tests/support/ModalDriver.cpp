#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> action) {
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

void WhenModal(std::function<void(QWidget*)> action, QWidget* over) {
    WhenShown(
        [over]() -> QWidget* {
            QWidget* window = QApplication::activeModalWidget();
            return window == over ? nullptr : window;
        },
        std::move(action));
}

void WhenPopup(std::function<void(QWidget*)> action) {
    WhenShown([] { return QApplication::activePopupWidget(); }, std::move(action));
}

void PressButton(QWidget* window, const QString& caption) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text().remove(u'&') == caption && button->isVisible()) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << caption.toStdString();
}
