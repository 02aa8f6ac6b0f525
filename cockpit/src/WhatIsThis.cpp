#include "WhatIsThis.h"

#include "SmallWindows.h"

#include <catalogui/QzVirtualTree.h>
#include <corelib/QzTree.h>
#include <coreui/Forms.h>
#include <coreui/QzDialogs.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool modeRunning = false;

int HelpContextOf(const QWidget* control) {
    if (const auto* form = qobject_cast<const TForm*>(control); form && form->HelpContext() != 0)
        return form->HelpContext();
    return control->property(HelpContextProperty).toInt();
}

// What a control says of itself: its "what is this" text, else its hint.
QString ControlExplanation(const QWidget* control) {
    if (!control->whatsThis().isEmpty()) return control->whatsThis();
    return control->toolTip();
}

// The node of a catalog tree under a press; the press lands on the tree's viewport.
TCustomQzNode* CatalogNodeAt(QWidget* target, const QPoint& position) {
    auto* tree = qobject_cast<TQzVirtualTree*>(target ? target->parentWidget() : nullptr);
    if (!tree || target != tree->viewport()) return nullptr;
    return tree->GetQzNode(tree->indexAt(position));
}

} // namespace

bool TWhatIsThisMode::Running() noexcept {
    return modeRunning;
}

bool TWhatIsThisMode::Run(const QString& applicationHelpFile) {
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
    if (mode.m_target) mode.Explain(applicationHelpFile);
    return true;
}

void TWhatIsThisMode::Explain(const QString& applicationHelpFile) const {
    QWidget* target = m_target;
    if (TCustomQzNode* node = CatalogNodeAt(target, m_position); dynamic_cast<TQzTextNode*>(node)) {
        ShowNodeInfo(node);
        return;
    }
    if (const int context = HelpContextOf(target); context != 0) {
        const auto* form = qobject_cast<const TForm*>(target->window());
        const QString file = form && !form->HelpFile().isEmpty() ? form->HelpFile() : applicationHelpFile;
        ApplicationHelpCommand(file, HELP_CONTEXT, context);
        return;
    }
    // The nearest control with an explanation or a hint speaks for the press.
    for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
        if (const QString text = ControlExplanation(widget); !text.isEmpty()) {
            ShowHintText(text, HintWindowCaption);
            return;
        }
        if (widget->isWindow()) break;
    }
    InfoMsg(NoInformationText);
}

bool TWhatIsThisMode::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Finish(nullptr, {});
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        // A press reaches the window system's window first and the control under it next: the
        // control is the one examined, so the window's delivery goes on.
        if (const auto* mouse = static_cast<QMouseEvent*>(event); mouse->button() == Qt::LeftButton) {
            if (auto* control = qobject_cast<QWidget*>(watched)) {
                Finish(control, mouse->position().toPoint());
                return true;
            }
        }
        break;
    case QEvent::Quit:
        Finish(nullptr, {});
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TWhatIsThisMode::Finish(QWidget* target, const QPoint& position) {
    m_target = target;
    m_position = position;
    m_done = true;
}
