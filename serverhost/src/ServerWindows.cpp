/*
 * Creates, shows and closes the server's windows and carries out the commands that the menus send.
 * The connections window is made in the constructor, the main window and the tray icon in Open(),
 * the about box on demand. Whether an icon is in a tray decides if the main window may be hidden,
 * both at start and on minimising. Close() takes everything down and can be repeated, as the
 * destructor does.
 */
#include "ServerWindows.h"

#include "QzScktForm.h"
#include "QzScktMain.h"
#include "RDMSharedObject.h"
#include "ServerIcon.h"
#include "ServerInstance.h"
#include "ServerLog.h"
#include "SvrTray.h"
#include "fmServer.h"
#include "frmAbout.h"

#include <coreui/QzDialogs.h>
#include <srvcore/SvrIni.h>

#include <QApplication>
#include <algorithm>

namespace {

// The program's own windows on the screen (menus and tips are no windows of the program).
bool IsFormWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

bool HasVisibleForm() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), IsFormWindow);
}

void BringToFront(QWidget* window) {
    // raise() and activateWindow() alone do not restore a minimised window.
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

TServerWindows::TServerWindows() : m_connections(std::make_unique<TSocketForm>()) {
    m_connections->setWindowIcon(ServerIcon());
}

TServerWindows::~TServerWindows() {
    Close();
}

void TServerWindows::AttachListeners(TSocketListeners& listeners) {
    bool showHost = false;
    if (const TRDMSharedObject* shared = SharedObject()) showHost = shared->Settings().Socket.ShowHost;
    m_listeners = &listeners;
    m_connections->Attach(listeners, showHost);
}

void TServerWindows::Open(TSocketListeners* listeners, const TServerSwitches& switches) {
    m_listeners = listeners;
    m_main = std::make_unique<TfmQuarvoServer>(*this, listeners);
    m_main->setWindowIcon(ServerIcon());
    if (!TrayIconWanted(SharedObject(), switches)) {
        WriteServerLog(
            StartContext +
            QStringLiteral("значок в области уведомлений отключен (TrayIcon=0): окно сервера показано"));
        m_main->show();
        return;
    }
    // The callback captures this object, so the tray object must not outlive it; Close() drops the
    // tray first.
    m_tray =
        std::make_unique<TQzQuarvoSvrTrayObject>(listeners != nullptr, *this, [this] { return TrayState(); });
    if (TrayShown()) {
        WriteServerLog(StartContext + QStringLiteral("окно сервера скрыто, значок в области уведомлений"));
        return;
    }
    WriteServerLog(StartContext +
                   QStringLiteral("на рабочем столе нет области уведомлений: окно сервера показано"));
    m_main->show();
}

ServerHost::TfrmAbout* TServerWindows::About() const {
    return m_about;
}

bool TServerWindows::TrayShown() const {
    // m_tray alone is not enough: the object is made whenever the settings want an icon, even on a
    // desktop without a tray.
    return m_tray && TQzQuarvoSvrTrayObject::Available();
}

void TServerWindows::Close() {
    m_tray.reset();
    // Deleting the box clears the QPointer, so a ShowAbout() still waiting in ShowModal() then
    // deletes null, which does nothing.
    if (m_about) delete m_about.data();
    m_main.reset();
    m_connections.reset();
}

TTrayWindowState TServerWindows::TrayState() const {
    TTrayWindowState state;
    const QWidget* active = QApplication::activeWindow();
    state.ActiveFormVisible = active && active->isVisible();
    state.ConnectionsVisible = m_connections && m_connections->isVisible();
    state.AboutExists = !m_about.isNull();
    return state;
}

void TServerWindows::RestoreWindow() {
    if (HasVisibleForm()) {
        // A modal window comes first because it blocks input to the others. If the program has no
        // active window either, the first visible one is taken.
        QWidget* window = QApplication::activeModalWidget();
        if (!window) window = QApplication::activeWindow();
        if (!window) {
            const QWidgetList windows = QApplication::topLevelWidgets();
            const auto visible = std::find_if(windows.begin(), windows.end(), IsFormWindow);
            // This cannot be end(): HasVisibleForm() has just found a match with the same test.
            window = *visible;
        }
        BringToFront(window);
        return;
    }
    // There is no main window before Open() or after Close().
    if (!m_main) return;
    m_main->show();
    BringToFront(m_main.get());
}

void TServerWindows::ShowAbout() {
    if (m_about) {
        BringToFront(m_about);
        return;
    }
    m_about = new ServerHost::TfrmAbout;
    m_about->setWindowIcon(ServerIcon());
    m_about->ShowModal();
    delete m_about.data(); // freed when closed, however it was closed
}

void TServerWindows::ShowConnections() {
    // While the window is shown modally its event loop still delivers commands, so a repeated one
    // must not show it again.
    if (!m_listeners || m_connections->isVisible()) return;
    m_connections->ShowModal();
}

void TServerWindows::MinimizeApplication() {
    if (!m_main) return;
    if (TrayShown()) {
        m_main->hide();
        return;
    }
    // Yes ends the event loop through Terminate(); otherwise the window is minimised and stays
    // reachable.
    if (YesNoMsg(StopServerQuestion, btNo)) {
        WriteServerLog(QStringLiteral("ServerHost Stop: окно сервера закрыто, сервер останавливается"));
        Terminate();
        return;
    }
    m_main->showMinimized();
}

// Not quit(), which asks the windows first: the main window refuses to close.
void TServerWindows::Terminate() {
    // Only the event loop ends here. RunWindowedServer goes on after Exec() and stops the server
    // while the windows still exist.
    QCoreApplication::exit(0);
}
