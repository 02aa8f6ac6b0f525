/*
 * Turns the numbers of the settings file into the settings of one listening port, bringing most
 * out-of-range values into range on the way. The memory budget and the per-address limits are
 * built separately as shared objects and reach a port through TListenerShares; ports count against
 * common limits when they are given the same objects.
 */
#include "ListenerSettings.h"

#include <srvcore/SvrIni.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr qint64 kKB = 1024;
constexpr qint64 kMB = 1024 * kKB;

} // namespace

std::shared_ptr<TRpcMemoryBudget> ListenerMemoryBudget(const TServerHostIni& settings) {
    const int megabytes = settings.Socket.MemoryBudget;
    // kMB is 64-bit, so the product does not overflow int: 2048 MB gives 2147483648 bytes.
    return megabytes > 0 ? std::make_shared<TRpcMemoryBudget>(qint64(megabytes) * kMB) : nullptr;
}

std::shared_ptr<TRpcPeerLimits> ListenerPeerLimits(const TServerHostIni& settings) {
    const int connections = settings.Socket.MaxConnectionsPerAddress;
    const int pending = settings.Socket.MaxPendingLoginsPerAddress;
    // One positive limit is enough to need the object; the other is passed as it stands.
    if (connections <= 0 && pending <= 0) return nullptr;
    return std::make_shared<TRpcPeerLimits>(connections, pending);
}

TRpcServerSettings SocketListenerSettings(TServerHostIni& settings, int port,
                                          const TRpcClassRegistry& classes, const TRpcTlsSettings& tls,
                                          const TListenerShares& shares, bool http) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    const TServerHostPortSettings portSettings = settings.ReadPortSettings(port);
    const TServerHostSocketSettings& socket = settings.Socket;
    TRpcServerSettings listener;
    listener.port = quint16(port);
    listener.http = http;
    listener.tls = tls;
    // A bare pointer: the registry must outlive the listener's use of it.
    listener.classes = &classes;
    listener.registeredOnly = socket.RegisteredOnly;
    listener.threadCacheSize = std::max(portSettings.ThreadCacheSize, 0);
    const int idleMinutes =
        portSettings.Timeout > 0 ? portSettings.Timeout : settings.Main.ForceDisconnectTimeout;
    listener.idleTimeout = minutes(std::max(idleMinutes, 0));
    listener.loginIdleTimeout = seconds(std::max(socket.LoginTimeout, 0));
    listener.requestTimeout = seconds(std::max(socket.RequestTimeout, 0));
    listener.maxConnections = std::max(socket.MaxConnections, 1);
    listener.loggedInShare = std::clamp(socket.LoggedInShare, 0, 100);
    // The upper bound is the block limit that the listener starts with, as nothing above changes
    // it. A setting of 0 or less gives 1024 bytes, not an unlimited login request.
    listener.maxLoginBlockBody =
        quint32(std::clamp<qint64>(qint64(socket.LoginRequestLimit) * kKB, kKB, listener.maxBlockBody));
    listener.memoryBudget = shares.budget;
    listener.peerLimits = shares.peerLimits;
    return listener;
}
