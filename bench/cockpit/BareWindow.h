#pragma once
// The bare Qt main window both baselines of the console's start show: titled as the console, shown
// and painted.

#include <QCoreApplication>
#include <QMainWindow>

inline void ShowBareMainWindow(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("VORNA Консоль"));
    window.show();
    QCoreApplication::processEvents();
}
