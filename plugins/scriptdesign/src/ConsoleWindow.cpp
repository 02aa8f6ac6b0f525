/*
 * Walks the application's top-level widgets for the first QMainWindow with a TBarManager among its
 * direct children; a manager nested deeper does not count, and without a match both functions give
 * nullptr.
 */
#include "ConsoleWindow.h"

#include <widgets/BarManager.h>

#include <QApplication>
#include <QMainWindow>

QMainWindow* ConsoleMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(widget);
        if (window && window->findChild<TBarManager*>(QString(), Qt::FindDirectChildrenOnly)) return window;
    }
    return nullptr;
}

TBarManager* ConsoleBarManager() {
    QMainWindow* window = ConsoleMainWindow();
    return window ? window->findChild<TBarManager*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
