/*
 * The base form with modal results, plus the application's title and help call. ShowModal runs the
 * dialog's event loop; while it runs, a result other than mrNone set through SetModalResult queues
 * EndIfModalResult, which closes the form through done. accept and reject take the same path. The
 * help handler is shared by all threads and guarded by a mutex.
 */
#include "coreui/Forms.h"

#include "coreui/ModalResults.h"
#include "coreui/QzButton.h"
#include "coreui/WindowPlacement.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMutex>
#include <QUrl>
#include <cmath>

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // The product is taken in 64 bits so it cannot overflow, and halves round away from zero:
    // MulDiv(5, 1, 2) is 3, MulDiv(-5, 1, 2) is -3.
    return int(std::llround(double(qint64(a) * b) / c));
}

TForm::TForm(QWidget* parent) : QDialog(parent) {
    WatchWindowPlacement(this, true);
}

int TForm::ShowModal() {
    // Drops the result of an earlier run, which would otherwise still be there when the form is
    // shown again.
    m_modalResult = mrNone;
    if (m_centerOnScreen) {
        if (const QRect area = AvailableScreenArea(this); area.isValid()) {
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(frame.topLeft());
        }
    }
    if (m_activeControl) m_activeControl->setFocus();
    m_running = true;
    const QPointer<TForm> alive(this);
    const int result = exec();
    // A form freed when closed (Qt::WA_DeleteOnClose) is gone once exec returns.
    if (!alive) return result;
    m_running = false;
    return m_modalResult;
}

void TForm::SetModalResult(int value) {
    m_modalResult = value;
    // Outside ShowModal the value is only stored. Several calls before the queue is served lead to
    // one closing with the last value, and setting mrNone in time calls it off.
    if (value == mrNone || !m_running || m_endQueued) return;
    m_endQueued = true;
    QMetaObject::invokeMethod(this, &TForm::EndIfModalResult, Qt::QueuedConnection);
}

void TForm::EndIfModalResult() {
    // Cleared before done, so that if a descendant refuses to close, the next result can queue
    // again.
    m_endQueued = false;
    // Through the virtual done, so that a descendant that checks before closing is asked.
    if (m_running && m_modalResult != mrNone) done(m_modalResult);
}

void TForm::done(int result) {
    m_modalResult = result;
    QDialog::done(result);
}

void TForm::accept() {
    SetModalResult(mrOk);
}

// Closing the window from its frame or window menu.
void TForm::reject() {
    SetModalResult(mrCancel);
}

void TForm::SetBorderWidth(int value) {
    m_borderWidth = value;
    setContentsMargins(value, value, value, value);
}

void TForm::SetClientSize(int width, int height) {
    // The border counts on both sides: a client width of 300 with a border of 10 gives 320. With a
    // layout this is a starting size, never below the layout's minimum; without one the size is
    // fixed.
    const QSize size(width + 2 * m_borderWidth, height + 2 * m_borderWidth);
    if (layout())
        resize(size.expandedTo(layout()->totalMinimumSize()));
    else
        setFixedSize(size);
}

void TForm::SetActiveControl(QWidget* control) {
    m_activeControl = control;
    if (control) control->setFocus();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc presses the cancel button; a form without one stays open.
        const auto buttons = findChildren<TCustomQzButton*>();
        for (TCustomQzButton* button : buttons) {
            // The first cancel button that is visible and enabled is clicked, and no other.
            if (button->Cancel() && button->isVisibleTo(this) && button->isEnabled()) {
                button->click();
                break;
            }
        }
        // Accepted even when no button was found, since QDialog's own handling of Esc would call
        // reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString ApplicationTitle() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::applicationDisplayName();
    return QCoreApplication::applicationName();
}

namespace {

QMutex& HelpLock() {
    // A local static exists from its first use, so help can be set even while other globals are
    // being initialised.
    static QMutex lock;
    return lock;
}

TApplicationHelp& Help() {
    static TApplicationHelp help;
    return help;
}

} // namespace

void SetApplicationHelp(TApplicationHelp help) {
    QMutexLocker locker(&HelpLock());
    Help() = std::move(help);
}

void ApplicationHelpCommand(const QString& helpFile, int command, const QVariant& data) {
    TApplicationHelp help;
    {
        // The handler is copied under the lock and called after it is released; a handler that
        // calls SetApplicationHelp would otherwise deadlock on this non-recursive mutex.
        QMutexLocker locker(&HelpLock());
        help = Help();
    }
    if (help) {
        help(helpFile, command, data);
        return;
    }
    // Without a handler the desktop opens the file, and `command` and `data` play no part.
    QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}
