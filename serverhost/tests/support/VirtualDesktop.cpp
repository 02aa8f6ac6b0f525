/*
 * Starts Xvfb and, when asked, a tray on its display. A failure does not throw but stays in
 * m_error, so a test should look at Error() first.
 */
#include "support/VirtualDesktop.h"

#include <QStandardPaths>

TVirtualDesktop::TVirtualDesktop(bool withTray) {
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
    // The number may come in pieces, so reading goes on until its newline; the 30 seconds hold for
    // each wait.
    while (!number.contains('\n') && m_display.waitForReadyRead(30000))
        number += m_display.readAllStandardOutput();
    if (!number.contains('\n')) {
        m_error =
            QStringLiteral("Xvfb did not start: ") + QString::fromUtf8(m_display.readAllStandardError());
        return;
    }
    // The output "1\n" becomes the name ":1".
    m_name = u':' + QString::fromLatin1(number.trimmed());
    if (!withTray) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the tray's process alone; the test's own environment stays as it was.
    env.insert(QStringLiteral("DISPLAY"), m_name);
    m_tray.setProcessEnvironment(env);
    m_tray.start(trayer, {});
    if (!m_tray.waitForStarted(30000)) m_error = QStringLiteral("trayer did not start");
}

TVirtualDesktop::~TVirtualDesktop() {
    // The tray goes first, since it is a client of the display.
    for (QProcess* process : {&m_tray, &m_display}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (!process->waitForFinished(30000)) process->kill();
    }
}
