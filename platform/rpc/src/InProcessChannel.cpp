/*
 * Joins a client and a server connection within one thread through two queues of serialized
 * blocks, with no socket between them. Send puts bytes in the other end's inbox; Receive on an
 * empty inbox makes the other connection serve what waits for it until something comes back. Both
 * transports share one Pipe, so closing either end closes both.
 */
#include "rpc/InProcessChannel.h"

#include <deque>

namespace {

// Bytes in flight between the two ends; end 0 is the client, end 1 the server.
struct Pipe {
    std::deque<QByteArray> inbox[2];
    // Weak, because a connection's transport holds the pipe and a strong pointer back would keep
    // both alive.
    std::weak_ptr<TRpcConnection> ends[2];
    std::shared_ptr<TRpcConnection> server; // kept alive by the client end
    bool closed = false;
};

class TInProcessTransport : public IBlockTransport {
public:
    TInProcessTransport(std::shared_ptr<Pipe> pipe, int side) : m_pipe(std::move(pipe)), m_side(side) {}

    void Send(const TDataBlock& block) override {
        if (m_pipe->closed) throw ERpcConnectionError(QStringLiteral("Соединение с сервером разорвано"));
        m_pipe->inbox[1 - m_side].push_back(block.ToBytes());
    }

    std::optional<TDataBlock> Receive(int) override {
        auto& mine = m_pipe->inbox[m_side];
        // Nothing else runs in this thread: let the other end work until something arrives.
        while (mine.empty() && !m_pipe->closed && !m_pipe->inbox[1 - m_side].empty()) {
            // The locked pointer keeps the peer alive through ServeOne, even if the pipe lets go
            // of it meanwhile.
            const auto peer = m_pipe->ends[1 - m_side].lock();
            if (!peer) break;
            try {
                peer->ServeOne(0);
            } catch (const std::exception&) {
                // A failure in the peer reaches this end as a broken connection, after any bytes
                // already queued are read.
                m_pipe->closed = true;
            }
        }
        if (mine.empty()) {
            if (m_pipe->closed || m_pipe->ends[1 - m_side].expired())
                throw ERpcConnectionError(QStringLiteral("Соединение с сервером разорвано"));
            return std::nullopt;
        }
        const QByteArray bytes = std::move(mine.front());
        mine.pop_front();
        m_decoder.Feed(bytes);
        return m_decoder.Next();
    }

    bool IsConnected() const override { return !m_pipe->closed; }

    void Close() override {
        m_pipe->closed = true;
        // Breaks the cycle of pipe, server connection and server transport.
        if (m_side == 0) m_pipe->server.reset();
    }

private:
    std::shared_ptr<Pipe> m_pipe;
    int m_side;
    TBlockDecoder m_decoder;
};

} // namespace

std::shared_ptr<TRpcConnection> ConnectInProcess(TRpcConnectionOptions server, TRpcConnectionOptions client) {
    auto pipe = std::make_shared<Pipe>();
    auto clientEnd = TRpcConnection::Create(std::make_unique<TInProcessTransport>(pipe, 0), client);
    pipe->server = TRpcConnection::Create(std::make_unique<TInProcessTransport>(pipe, 1), server);
    pipe->ends[0] = clientEnd;
    pipe->ends[1] = pipe->server;
    return clientEnd;
}
