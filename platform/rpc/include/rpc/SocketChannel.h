#pragma once
// Blocks over TCP, encrypted with TLS unless a setting says the channel is plain (loopback
// tests, a tunnel that already encrypts). The server's certificate and key come from files
// named in the settings; a client checks the server's certificate against the system's
// authorities plus the ones its settings name, and against the host name it dialled.

#include "rpc/RpcConnection.h"

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

class QSslSocket;

struct TRpcTlsSettings {
    bool plain = false;         // no TLS at all
    QString certificateFile;    // PEM; the server's own certificate (chain)
    QString privateKeyFile;     // PEM; the server's key, readable by its owner only
    QString caCertificatesFile; // PEM; further authorities a client trusts
};

struct TSocketChannelSettings {
    QString host;
    quint16 port = 211;
    TRpcTlsSettings tls;
    int connectTimeoutMs = 15000;
    quint32 maxBlockBody = kDefaultMaxBlockBody;
};

// Blocks over a connected socket, driven by the socket's own waiting calls (no event loop);
// used on the thread that made it.
class TSocketTransport : public IBlockTransport {
public:
    TSocketTransport(std::unique_ptr<QSslSocket> socket, quint32 maxBlockBody, int sendTimeoutMs);
    ~TSocketTransport() override;

    void Send(const TDataBlock& block) override;
    std::optional<TDataBlock> Receive(int timeoutMs) override;
    bool IsConnected() const override;
    void Close() override;
    std::optional<TDataBlock> Poll() override;

    QSslSocket& Socket() const noexcept { return *m_socket; }
    // Limits of a server's side: the largest body of the blocks still to come, and the budget
    // that unfinished bodies are taken from.
    void SetMaxBlockBody(quint32 maxBody) noexcept { m_decoder.SetMaxBody(maxBody); }
    void SetMemoryBudget(std::shared_ptr<TRpcMemoryBudget> budget) { m_decoder.SetBudget(std::move(budget)); }
    // How long ago the first byte of the unfinished block came; -1 when none is unfinished.
    qint64 PartialBlockAge() const { return m_partialSince.isValid() ? m_partialSince.elapsed() : -1; }

private:
    void Feed(const QByteArray& bytes);

    std::unique_ptr<QSslSocket> m_socket;
    TBlockDecoder m_decoder;
    int m_sendTimeoutMs;
    QElapsedTimer m_partialSince;
};

// Connects (and completes the TLS handshake); raises ERpcConnectionError with the reason.
std::shared_ptr<TRpcConnection> ConnectSocket(const TSocketChannelSettings& settings,
                                              TRpcConnectionOptions options = {});

// Loads the TLS backend and the cryptographic library under it, as the first encrypted
// connection of the process would; the connection then finds them ready. Safe on any thread and
// at any time, any number of times: Qt loads and starts them once, under its own locks.
void PrepareClientTls();
