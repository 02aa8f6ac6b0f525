#pragma once
// The busy cursor while long work of the forms runs, where there is a screen to show it on.

#include <QCursor>
#include <QGuiApplication>

class TBusyCursor {
public:
    explicit TBusyCursor(Qt::CursorShape shape = Qt::WaitCursor)
        : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_shown) QGuiApplication::setOverrideCursor(shape);
    }
    ~TBusyCursor() {
        if (m_shown) QGuiApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool m_shown;
};
