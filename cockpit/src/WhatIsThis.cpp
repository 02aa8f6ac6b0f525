#include "WhatIsThis.h"

#include "SmallWindows.h"

#include <coreui/QzDialogs.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool modeRunning = false;

} // namespace

bool TWhatIsThisMode::Running() noexcept {
    return modeRunning;
}

bool TWhatIsThisMode::Run() {
    if (modeRunning) return false;
    modeRunning = true;
    TWhatIsThisMode mode;
    QEventLoop loop;
    qApp->installEventFilter(&mode);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    while (!mode.m_done)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&mode);
    modeRunning = false;

    QWidget* target = mode.m_target;
    if (!target) return true;
    // The nearest control with a hint speaks for the press.
    for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
        if (!widget->toolTip().isEmpty()) {
            ShowHintText(widget->toolTip(), HintWindowCaption);
            return true;
        }
        if (widget->isWindow()) break;
    }
    InfoMsg(NoInformationText);
    return true;
}

bool TWhatIsThisMode::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Finish(nullptr);
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Finish(qobject_cast<QWidget*>(watched));
            return true;
        }
        break;
    case QEvent::Quit:
        Finish(nullptr);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TWhatIsThisMode::Finish(QWidget* target) {
    m_target = target;
    m_done = true;
}
