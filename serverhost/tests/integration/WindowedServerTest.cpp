// The windowed program (Start=Application) as a process on a desktop of the test's own: a virtual
// X display (Xvfb, on the first free display number) with a tray on it (trayer). The server
// starts hidden with its icon in the tray and stops in order on SIGTERM.

#include "support/ServerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "serverhost_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

const QString TrayLine = QStringLiteral("окно сервера скрыто, значок в области уведомлений");
const QString NoTrayLine = QStringLiteral("нет области уведомлений");

class TVirtualDesktop {
public:
    TVirtualDesktop() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (xvfb.isEmpty() || trayer.isEmpty()) {
            m_error = QStringLiteral("Xvfb and trayer are needed (scripts/deps.sh installs them)");
            return;
        }
        // Xvfb picks a free display number itself and writes it to the descriptor named.
        m_display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("800x600x24")});
        QByteArray number;
        while (!number.contains('\n') && m_display.waitForReadyRead(30000))
            number += m_display.readAllStandardOutput();
        if (!number.contains('\n')) {
            m_error =
                QStringLiteral("Xvfb did not start: ") + QString::fromUtf8(m_display.readAllStandardError());
            return;
        }
        m_name = u':' + QString::fromLatin1(number.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        m_tray.setProcessEnvironment(env);
        m_tray.start(trayer, {});
        if (!m_tray.waitForStarted(30000)) m_error = QStringLiteral("trayer did not start");
    }
    ~TVirtualDesktop() {
        for (QProcess* process : {&m_tray, &m_display}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(30000)) process->kill();
        }
    }
    const QString& Error() const { return m_error; }
    const QString& Name() const { return m_name; }

private:
    QProcess m_display;
    QProcess m_tray;
    QString m_name;
    QString m_error;
};

// Waits until the server has said where its window went.
QString WindowLine(TServerProcess& site) {
    QElapsedTimer bound;
    bound.start();
    for (;;) {
        const QString output = site.Output();
        if (output.contains(TrayLine) || output.contains(NoTrayLine) || !site.Running() ||
            bound.elapsed() > 120000)
            return output;
        QThread::msleep(50);
    }
}

TEST(WindowedServer, WithADisplayItStartsHiddenWithItsTrayIcon) {
    App();
    TVirtualDesktop desktop;
    ASSERT_TRUE(desktop.Error().isEmpty()) << desktop.Error().toStdString();
    TServerProcess site;
    site.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    site.SetVariable(QStringLiteral("WAYLAND_DISPLAY"), QString());
    site.SetVariable(QStringLiteral("DISPLAY"), desktop.Name());
    site.SetVariable(QStringLiteral("VORNA_ADMIN_PASSWORD"), QStringLiteral("windowed-admin-1"));
    site.Write(QStringLiteral("Bin/ServerHost.ini"),
               "[MAIN]\nStart=Application\nTrayIcon=1\n[Socket Server]\nTlsPlain=1\nPorts=211\n");
    // The tray comes up beside the server's first start; a start that found none yet is repeated.
    QString output;
    for (int attempt = 0; attempt < 5; ++attempt) {
        site.StartOnFreePort();
        output = WindowLine(site);
        if (!output.contains(NoTrayLine)) break;
        site.Stop();
    }
    EXPECT_TRUE(output.contains(TrayLine)) << output.toStdString();
    EXPECT_EQ(site.Stop(), 0) << site.Output().toStdString();
    EXPECT_TRUE(site.Ended().err.contains(QStringLiteral("Сервер приложений VORNA остановлен")))
        << site.Ended().err.toStdString();
}

} // namespace
