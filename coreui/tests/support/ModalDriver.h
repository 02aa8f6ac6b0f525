#pragma once
// Drives a modal window or a popup menu from the test: the call that shows it blocks in its own
// event loop, so the action is queued beforehand and runs once the window is up.

#include <QWidget>
#include <functional>

// Runs `action` on the window `find` answers once it is visible (a failure after five seconds).
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> action);
// The active modal window; with `over`, a modal window shown over that one.
void WhenModal(std::function<void(QWidget*)> action, QWidget* over = nullptr);
void WhenPopup(std::function<void(QWidget*)> action);
// Clicks the visible button of `window` captioned `caption` (its accelerator mark aside); a test
// failure when there is none.
void PressButton(QWidget* window, const QString& caption);

template <class T> T* Find(QWidget* window) {
    return window->findChild<T*>();
}
