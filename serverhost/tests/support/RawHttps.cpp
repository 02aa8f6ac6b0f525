/*
 * Speaks HTTP by hand over one TLS socket, with blocking waits in place of an event loop. Received
 * bytes gather in m_received; Read cuts one response from its front and leaves the rest for the
 * next call, while Closed and TrickleUntilClosed add what the server still sends. One clock bounds
 * the whole of a response.
 */
#include "RawHttps.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>

TRawHttps::TRawHttps(quint16 port, const QString& caFile, const QHostAddress& from) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(caFile));
    m_socket.setSslConfiguration(tls);
    // The connection goes to an address, and Qt would otherwise match the certificate against
    // 127.0.0.1.
    m_socket.setPeerVerifyName(QStringLiteral("localhost"));
    EXPECT_TRUE(m_socket.bind(from)) << m_socket.errorString().toStdString();
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(m_socket.waitForEncrypted(60000)) << m_socket.errorString().toStdString();
}

void TRawHttps::Send(const QByteArray& bytes) {
    m_socket.write(bytes);
    while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(5000)) {
    }
}

TResponse TRawHttps::Post(const QByteArray& body, const QByteArray& session) {
    QByteArray head = "POST /scripts/httpsrvr.dll HTTP/1.1\r\nHost: localhost\r\n";
    if (!session.isEmpty()) head += "X-Vorna-Session: " + session + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    Send(head + body);
    return Read();
}

TResponse TRawHttps::Read() {
    QElapsedTimer clock;
    clock.start();
    TResponse r;
    qsizetype end = -1;
    while ((end = m_received.indexOf("\r\n\r\n")) < 0) {
        if (!Wait(clock)) return r;
    }
    const QList<QByteArray> lines = m_received.left(end).split('\n');
    // "HTTP/1.1 200 OK" splits at spaces and its second word gives 200; a missing or unreadable
    // one gives 0.
    r.status = lines.value(0).split(' ').value(1).toInt();
    qint64 length = 0;
    for (const QByteArray& line : lines) {
        const QByteArray lower = line.toLower();
        if (lower.startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (lower.startsWith("x-vorna-session:")) r.session = line.mid(16).trimmed();
    }
    // The four bytes are the blank line: with end = 50 and a length of 10 the body starts at 54
    // and the response ends at 64. If the rest does not come, the status is returned without a
    // body.
    while (m_received.size() < end + 4 + length)
        if (!Wait(clock)) return r;
    r.body = m_received.mid(end + 4, length);
    m_received.remove(0, end + 4 + length);
    return r;
}

bool TRawHttps::Closed() {
    QElapsedTimer clock;
    clock.start();
    while (m_socket.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < 60000) {
        m_socket.waitForReadyRead(100);
        m_received += m_socket.readAll();
    }
    m_received += m_socket.readAll();
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

bool TRawHttps::TrickleUntilClosed(const QByteArray& bytes) {
    for (char c : bytes) {
        m_socket.write(&c, 1);
        m_socket.waitForBytesWritten(1000);
        // Serves as the pause between bytes and also lets the socket notice that the server has
        // closed.
        m_socket.waitForReadyRead(50);
        m_received += m_socket.readAll();
        if (m_socket.state() == QAbstractSocket::UnconnectedState) return true;
    }
    return Closed();
}

bool TRawHttps::Wait(const QElapsedTimer& clock) {
    if (clock.elapsed() > 120000) return false;
    if (m_socket.bytesAvailable() == 0) m_socket.waitForReadyRead(500);
    const QByteArray got = m_socket.readAll();
    m_received += got;
    // Bytes that came along with the close still count as progress, so the caller looks at them
    // before giving up.
    return !got.isEmpty() || m_socket.state() == QAbstractSocket::ConnectedState;
}
