/*
 * Sends and receives data blocks over a plain or TLS socket with blocking waits, so no event loop
 * is needed. Received bytes pass through Feed into the decoder, from which Receive and Poll take
 * whole blocks. ConnectSocket opens the client end and hands the socket to a transport, which a
 * new connection then owns.
 */
#include "rpc/SocketChannel.h"

#include "TlsSupport.h"

#include <QElapsedTimer>
#include <QSslSocket>

TSocketTransport::TSocketTransport(std::unique_ptr<QSslSocket> socket, quint32 maxBlockBody,
                                   int sendTimeoutMs)
    : m_socket(std::move(socket)), m_decoder(maxBlockBody), m_sendTimeoutMs(sendTimeoutMs) {}

TSocketTransport::~TSocketTransport() {
    Close();
}

bool TSocketTransport::IsConnected() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

// abort() drops unsent bytes and does not wait; closing an already unconnected socket does
// nothing.
void TSocketTransport::Close() {
    if (m_socket->state() == QAbstractSocket::UnconnectedState) return;
    m_socket->abort();
}

void TSocketTransport::Send(const TDataBlock& block) {
    if (!IsConnected()) throw ERpcConnectionError(QStringLiteral("Соединение с сервером разорвано"));
    if (m_socket->write(block.ToBytes()) < 0) {
        const QString reason = m_socket->errorString();
        Close();
        throw ERpcConnectionError(QStringLiteral("Ошибка передачи данных: %1").arg(reason));
    }
    QElapsedTimer clock;
    clock.start();
    while (m_socket->bytesToWrite() > 0) {
        // The limit covers the whole block, not each wait: with 30000 ms allowed and 12000 gone,
        // the next wait gets 18000. A limit of 0 means no limit. Failure closes the line, as the
        // other side could not find the next block after half of one.
        const qint64 left = m_sendTimeoutMs > 0 ? m_sendTimeoutMs - clock.elapsed() : -1;
        if ((m_sendTimeoutMs > 0 && left <= 0) || !m_socket->waitForBytesWritten(int(left))) {
            const QString reason = m_socket->errorString();
            Close();
            throw ERpcConnectionError(QStringLiteral("Ошибка передачи данных: %1").arg(reason));
        }
    }
}

// Returns nullopt when the time runs out and throws when the line is gone. Decoded blocks and
// buffered bytes are looked at first, so what arrived before a disconnect is still delivered. A
// negative timeout waits without limit.
std::optional<TDataBlock> TSocketTransport::Receive(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (auto block = m_decoder.Next()) return block;
        if (m_socket->bytesAvailable() > 0) {
            Feed(m_socket->readAll());
            continue;
        }
        if (!IsConnected()) throw ERpcConnectionError(QStringLiteral("Соединение с сервером разорвано"));
        const qint64 left = timeoutMs < 0 ? -1 : timeoutMs - clock.elapsed();
        if (timeoutMs >= 0 && left <= 0) return std::nullopt;
        if (!m_socket->waitForReadyRead(int(left))) {
            if (m_socket->error() == QAbstractSocket::SocketTimeoutError && IsConnected()) {
                if (timeoutMs >= 0) return std::nullopt;
                continue;
            }
            // The last bytes may arrive together with the disconnect; they are decoded before the
            // loss is reported.
            if (m_socket->bytesAvailable() > 0) continue;
            throw ERpcConnectionError(QStringLiteral("Соединение с сервером разорвано"));
        }
    }
}

std::optional<TDataBlock> TSocketTransport::Poll() {
    try {
        if (auto block = m_decoder.Next()) return block;
        // A zero wait lets the socket take in what the system already holds, since no event loop
        // does that here.
        if (m_socket->bytesAvailable() == 0 && IsConnected()) m_socket->waitForReadyRead(0);
        if (m_socket->bytesAvailable() > 0) Feed(m_socket->readAll());
        return m_decoder.Next();
    } catch (const EDataBlockError& e) {
        // Bytes that are not blocks end the line; the next call reports it closed.
        qWarning("Unasked data from the other side: %s", qUtf8Printable(e.Message()));
        Close();
        return std::nullopt;
    }
}

// Called with no whole block waiting: the unfinished block after this is a new one when a
// block was finished on the way.
void TSocketTransport::Feed(const QByteArray& bytes) {
    // The age of an unfinished block counts from its first bytes: if it comes in three reads, the
    // first starts the timer and the others leave it running, so a slow sender cannot put off the
    // deadline.
    m_decoder.Feed(bytes);
    if (!m_decoder.HasPartial())
        m_partialSince.invalidate();
    else if (m_decoder.HasReady() || !m_partialSince.isValid())
        m_partialSince.start();
}

std::shared_ptr<TRpcConnection> ConnectSocket(const TSocketChannelSettings& settings,
                                              TRpcConnectionOptions options) {
    auto socket = std::make_unique<QSslSocket>();
    const QString where = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
    auto fail = [&](const QString& reason) -> ERpcConnectionError {
        return ERpcConnectionError(
            QStringLiteral("Не удалось подключиться к серверу %1: %2").arg(where, reason));
    };
    if (settings.tls.plain) {
        socket->connectToHost(settings.host, settings.port);
        if (!socket->waitForConnected(settings.connectTimeoutMs)) throw fail(socket->errorString());
    } else {
        // The settings must be in place before connectToHostEncrypted, which starts the handshake
        // as soon as the connection is up.
        rpctls::ConfigureClient(*socket, settings.tls, settings.host);
        socket->connectToHostEncrypted(settings.host, settings.port);
        if (!socket->waitForEncrypted(settings.connectTimeoutMs)) throw fail(rpctls::FailureText(*socket));
    }
    // The call timeout also serves as the transport's limit for sending one block.
    return TRpcConnection::Create(
        std::make_unique<TSocketTransport>(std::move(socket), settings.maxBlockBody, options.callTimeoutMs),
        options);
}

void PrepareClientTls() {
    // What a client socket's first connection needs before its handshake: the backend (a
    // plug-in and the library it opens, their start and the system's authorities settings) and
    // the default configuration every client configuration is made from.
    if (QSslSocket::supportsSsl()) QSslConfiguration::defaultConfiguration();
}
