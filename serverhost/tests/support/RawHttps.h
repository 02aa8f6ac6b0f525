#pragma once
// A client of the server's HTTPS port that sends exactly what a test says (heads, bodies, bytes
// one by one) and reads back what the server answered, for the attacks a real client never makes.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslSocket>

struct TResponse {
    int status = 0;     // 0 when the server closed without answering
    QByteArray session; // X-Vorna-Session
    QByteArray body;
};

class TRawHttps {
public:
    // Connects from `from` (a loopback address) and trusts the certificate in `caFile`.
    TRawHttps(quint16 port, const QString& caFile,
              const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1")));
    void Send(const QByteArray& bytes);
    // Sends one request with these blocks as its body and reads its response.
    TResponse Post(const QByteArray& body, const QByteArray& session = {});
    TResponse Read();
    // Whether the server closed the connection within a minute; what it sent is kept.
    bool Closed();
    // Sends `bytes` one at a time, each after a short pause, until the server closes.
    bool TrickleUntilClosed(const QByteArray& bytes);
    const QByteArray& Received() const { return m_received; }

private:
    // Takes in what came within half a second; false once nothing more can come.
    bool Wait(const QElapsedTimer& clock);

    QSslSocket m_socket;
    QByteArray m_received;
};
