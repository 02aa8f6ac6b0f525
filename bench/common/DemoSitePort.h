#pragma once
// A demo site made for a run listens on ports reserved for the run (testing/TestPorts.h): a
// port found free and closed again could go to any outgoing connection before the server
// binds it.

#include <testing/TestPorts.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <stdexcept>

// Rewrites the site's settings file `serverHostIni` so that its server listens on a port
// reserved for the run (its ports list and the port's own section), appends `extra`, and answers
// the port. The HTTP channel listens on another such port when `httpPort` is given (which then
// holds it), else on none.
inline quint16 MoveDemoServerToAFreePort(const QString& serverHostIni, const QString& extra = {},
                                         quint16* httpPort = nullptr) {
    const quint16 port = TestPort();
    QFile file(serverHostIni);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read ServerHost.ini");
    QString ini = QString::fromUtf8(file.readAll());
    file.close();
    const QString number = QString::number(port);
    ini.replace(QRegularExpression(QStringLiteral("^Ports=.*$"), QRegularExpression::MultilineOption),
                QStringLiteral("Ports=") + number);
    QString http;
    if (httpPort) {
        *httpPort = TestPort();
        http = QStringLiteral("HttpPorts=%1").arg(*httpPort);
    }
    ini.replace(QRegularExpression(QStringLiteral("^HttpPorts=.*$"), QRegularExpression::MultilineOption), http);
    ini.replace(QRegularExpression(QStringLiteral("^\\[\\d+\\]$"), QRegularExpression::MultilineOption),
                u'[' + number + u']');
    ini += extra;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ini.toUtf8()) <= 0)
        throw std::runtime_error("cannot write ServerHost.ini");
    return port;
}

// Sets `key` of `section` in the text of a settings file: the key's line is replaced where the
// section has one, else added at the section's head (the section at the end when missing).
inline void SetIniValue(QString& ini, const QString& section, const QString& key, const QString& value) {
    const QString line = key + u'=' + value;
    const QString head = u'[' + section + u']';
    qsizetype start = ini.indexOf(head);
    if (start < 0) {
        if (!ini.isEmpty() && !ini.endsWith(u'\n')) ini += u'\n';
        ini += head + u'\n' + line + u'\n';
        return;
    }
    start = ini.indexOf(u'\n', start);
    start = start < 0 ? ini.size() : start + 1;
    qsizetype end = ini.indexOf(QStringLiteral("\n["), start - 1);
    end = end < 0 ? ini.size() : end + 1;
    const QRegularExpression existing(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("=.*$"),
                                      QRegularExpression::MultilineOption);
    const auto match = existing.match(ini.mid(start, end - start));
    if (match.hasMatch())
        ini.replace(start + match.capturedStart(), match.capturedLength(), line);
    else
        ini.insert(start, line + u'\n');
}
