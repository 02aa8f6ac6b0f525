/*
 * Runs the server together with its windows and ends them in a fixed order. RunWindowedServer
 * takes the instance lock, checks for a display, makes the QApplication under a temporary message
 * handler, then starts a TWindowedServer and waits in the event loop. A signal or a window command
 * ends that loop, and Stop() takes the parts down. A start that finds another instance running
 * only passes it a request to show itself.
 */
#include "ServerWindowed.h"

#include "QzScktMain.h"
#include "ServerLog.h"
#include "ServerStartup.h"
#include "fmServer.h"

#include <corelib/ConsoleSettings.h>
#include <coreui/QtTranslations.h>
#include <coreui/WindowPlacement.h>
#include <service/InstanceLock.h>
#include <service/ShowChannel.h>
#include <service/TerminationWatcher.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

QString NoWindowsText(const QString& reason) {
    return ServerTitle + QStringLiteral(" не может показать свои окна (Start=Application): ") + reason +
           QStringLiteral(". Чтобы запустить сервер без окон, укажите Start=Service в разделе MAIN файла "
                          "ServerHost.ini");
}

QtMessageHandler PreviousHandler = nullptr;

// The window system failed while the application object was made (a display that cannot be
// reached): Qt ends the process after this handler, so the program says why and ends first.
void HandleStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (PreviousHandler)
            PreviousHandler(type, context, message);
        else
            std::fputs(qUtf8Printable(qFormatLogMessage(type, context, message) + u'\n'), stderr);
        return;
    }
    WriteServerLog(StartContext + NoWindowsText(message.section(u'\n', 0, 0)));
    SetServerLogFile(QString());
    // _Exit runs no destructors and does not return to RunServerHost, whose last call to
    // SetServerLogFile is therefore made above instead.
    std::_Exit(ecNoWindows);
}

} // namespace

bool WindowSystemNamed(QString& reason) {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
    const bool desktop = platform.isEmpty() || platform == u"xcb" || platform.startsWith(u"wayland");
    if (!desktop) return true;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
    // With no platform chosen either display will do; xcb needs DISPLAY, wayland needs
    // WAYLAND_DISPLAY. So QT_QPA_PLATFORM=wayland-egl with only DISPLAY set gives false and the
    // Wayland reason.
    if (platform == u"xcb" ? x : platform.isEmpty() ? x || wayland : wayland) return true;
    reason = platform.startsWith(u"wayland") ? QStringLiteral("не задан дисплей Wayland (WAYLAND_DISPLAY)")
                                             : QStringLiteral("не задан дисплей (DISPLAY)");
    return false;
}

TWindowedServer::TWindowedServer(const TServerSwitches& switches) : m_switches(switches) {}

TWindowedServer::~TWindowedServer() {
    Stop();
}

bool TWindowedServer::Start() {
    // Has to be set before m_server.Start(), so that the connections window can attach while the
    // listeners are being made; Open() comes only after a successful start.
    m_server.OnListenersMade = [this](TSocketListeners& listeners) { m_windows.AttachListeners(listeners); };
    m_running = m_server.Start();
    if (!m_running) return false;
    m_windows.Open(m_server.Listeners(), m_switches);
    m_showListener = std::make_unique<TInstanceShowListener>([this] {
        WriteServerLog(StartContext + QStringLiteral("повторный запуск программы: окно сервера показано"));
        m_windows.RestoreWindow();
    });
    QString reason;
    if (!m_showListener->Listen(ShowSocketName(), reason))
        WriteServerLog(StartContext +
                       QStringLiteral("повторный запуск не сможет показать окно сервера: %1").arg(reason));
    return true;
}

void TWindowedServer::Exec() {
    QApplication::exec();
}

void TWindowedServer::Stop() {
    // The channel goes first because its callback uses m_windows. The server stops before the
    // windows close, as its listeners are attached to the connections window.
    m_showListener.reset();
    m_server.Stop();
    m_windows.Close();
    // A normal end calls Stop() twice, from RunWindowedServer and from the destructor. m_running
    // lets the closing line be logged once, and not at all after a failed start.
    if (!m_running) return;
    m_running = false;
    WriteServerLog(QStringLiteral("ServerHost Stop: ") + ServerTitle + QStringLiteral(" остановлен"));
}

QString ShowSocketName() {
    return InstanceShowSocketName(ServerInstanceName, TInstanceLock::RuntimeFolder());
}

int RunWindowedServer(int& argc, char** argv) {
    TInstanceLock lock(ServerInstanceName);
    if (CheckServerInstance(lock)) {
        // No window is made on this path, so a core application is enough and no display is
        // needed.
        QCoreApplication app(argc, argv);
        QString reason;
        WriteServerLog(StartContext + ServerTitle +
                       (AskRunningInstanceToShow(ShowSocketName(), ShowRequestTimeoutMs, reason)
                            ? QStringLiteral(" уже запущен: его окно показано")
                            : QStringLiteral(" уже запущен; показать его окно не удалось: %1").arg(reason)));
        return ecNormal;
    }
    QString reason;
    if (!WindowSystemNamed(reason)) {
        WriteServerLog(StartContext + NoWindowsText(reason));
        return ecNoWindows;
    }
    // The handler is in place only while QApplication is constructed; later fatal messages go to
    // the previous handler again.
    PreviousHandler = qInstallMessageHandler(HandleStartMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(PreviousHandler);
    InstallQtTranslations();
    QApplication::setApplicationDisplayName(ServerTitle);
    // Closing the about box while the main window is hidden would otherwise end the event loop and
    // with it the server.
    QApplication::setQuitOnLastWindowClosed(false);
    // The operator's window sizes are kept as the console keeps its users'.
    SetWindowSizeFile(DeskClientSettings().GetCommonFullPath(int(TDeskValue::PlacementIniFile)));

    TTerminationWatcher watcher;
    TWindowedServer server;
    if (!server.Start()) return ecStartFailed;
    // A signal that came during Start() goes straight to the stop.
    if (!watcher.Requested()) {
        QObject::connect(&watcher, &TTerminationWatcher::TerminationRequested, &server.Windows(),
                         &TServerWindows::Terminate);
        server.Exec();
    }
    WriteServerLog(watcher.Requested()
                       ? QStringLiteral("ServerHost Stop: получен сигнал %1, сервер останавливается")
                             .arg(watcher.Signal())
                       : QStringLiteral("ServerHost Stop: сервер останавливается по команде окна"));
    server.Stop();
    return ecNormal;
}
