#pragma once
// One end of a block connection. Both ends are alike: each keeps the objects it lent to the
// other side under numbers and interprets the blocks the other side sends (create, get IDs,
// invoke, free, server list); each can call the other side and waits for the result, serving
// calls that arrive meanwhile (callbacks on objects it lent).
//
// A connection is driven by one thread at a time (calls are serialised by a re-entrant lock);
// proxies may be dropped on any thread: their release travels with the next block sent.

#include "rpc/BlockTransport.h"
#include "rpc/ClassRegistry.h"

#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct TRpcConnectionOptions {
    // How long a call waits for its result; 0 or less waits without limit.
    int callTimeoutMs = 30000;
    // The classes the other side may create; none on a plain client.
    const TRpcClassRegistry* classes = nullptr;
    // Create only classes enabled for the socket transport.
    bool registeredOnly = true;
    // What the calls of the other side build as they are read is taken from this while they
    // are served (VariantCodec.h); none on a plain client.
    std::shared_ptr<TRpcMemoryBudget> memoryBudget;
};

class TRpcConnection : public IObjectMarshal, public std::enable_shared_from_this<TRpcConnection> {
public:
    static std::shared_ptr<TRpcConnection> Create(std::unique_ptr<IBlockTransport> transport,
                                                  TRpcConnectionOptions options = {});
    ~TRpcConnection() override;
    TRpcConnection(const TRpcConnection&) = delete;
    TRpcConnection& operator=(const TRpcConnection&) = delete;

    // Calls of a client.
    std::shared_ptr<IDispatch> CreateObject(const QString& classNameOrGuid);
    QStringList GetServerList();
    // Sends a call and waits for its result; an error result raises ERpcError with its text.
    TDataBlock Call(const TDataBlock& request);

    // Serving: waits up to waitMs for one block and interprets it; false when none came. A
    // block that cannot be served closes the connection and raises.
    bool ServeOne(int waitMs);
    void Interpret(const TDataBlock& block);

    bool IsConnected() const;
    void Close();
    int CallTimeout() const noexcept { return m_options.callTimeoutMs; }
    void SetCallTimeout(int ms) noexcept { m_options.callTimeoutMs = ms; }
    // How many objects this side keeps for the other.
    int LentObjectCount() const;
    // Whether an object this side keeps for the other says that its client logged in.
    bool LoggedIn() const;
    // Whether the server ended the session of every object this side keeps that has one (and
    // there is such an object): an HTTP session has nothing left to serve.
    bool SessionEnded() const;
    // The reason the first such object gives for its end; empty when none gives one.
    QString SessionEndReason() const;
    // Serving: tells the other side, unasked, that its session ended and why (`reason`, else
    // the one its objects give).
    void TellSessionEnded(const QString& reason = {});
    // Tells the objects lent to the other side that no connection carries it now (or that one
    // does again); IRpcLoginState::RpcConnectionGone.
    void TellConnectionGone(bool gone);
    // Serving: ends the session of every object this side keeps that has one (RpcEndSession).
    void EndSessions(const QString& reason);

    // Calling: whether the other side said it ended this side's session (told unasked, or as the
    // answer to a call, ERpcSessionEnded); looks at what arrived unasked meanwhile, without
    // waiting. A callback that arrived meanwhile is served.
    bool EndedByServer();
    // The reason the other side gave (empty when it gave none or did not end the session).
    QString EndReason() const;

    int ExportObject(const std::shared_ptr<IDispatch>& object) override;
    std::shared_ptr<IDispatch> ImportObject(int id) override;
    // A proxy of the other side's object is gone: the object is freed there.
    void ReleaseRemote(int id);

private:
    TRpcConnection(std::unique_ptr<IBlockTransport> transport, TRpcConnectionOptions options);

    void Send(const TDataBlock& block);
    TDataBlock CallLocked(const TDataBlock& request);
    void TakeEndNotice(const TDataBlock& block);
    void FlushReleases();
    std::shared_ptr<IDispatch> LentObject(int id) const;
    void DoInvoke(const TDataBlock& block);
    TDataBlock Serve(const TDataBlock& block);

    std::unique_ptr<IBlockTransport> m_transport;
    TRpcConnectionOptions m_options;
    mutable std::recursive_mutex m_callLock; // one caller or server at a time on the transport

    struct Lent {
        std::shared_ptr<IDispatch> object;
        int count = 0; // how many numbers the other side holds
    };
    mutable std::mutex m_tableLock; // guards m_lent and m_nextId
    std::map<int, Lent> m_lent;
    int m_nextId = 1;

    std::mutex m_releaseLock; // guards m_releases
    std::vector<int> m_releases;

    // What the other side said when it ended this side's session; under m_callLock.
    bool m_endedByServer = false;
    QString m_endReason;
};
