/*
 * Finds a window that a blocking call is about to show and acts on it from inside that call's
 * event loop. WhenModal and WhenPopup supply the way to look it up, and both pass through
 * WhenShown, which leaves the waiting to the journey library. PressButton then works on the window
 * found.
 */
#include "support/ModalDriver.h"

#include <testing/ModalWindows.h>

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> action) {
    journey::WhenShown(std::move(find), std::move(action));
}

void WhenModal(std::function<void(QWidget*)> action, QWidget* over) {
    WhenShown(
        [over]() -> QWidget* {
            // Null stands for "not there yet", so with `over` given, the window already open isn't
            // taken for the new one.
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
