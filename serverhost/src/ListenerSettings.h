#pragma once
// What one listening port of the server is told by the settings file: its port section (thread
// cache, Timeout) and the limits of "Socket Server" that keep it standing under load and misuse
// (among them LoggedInShare, the slots that clients not logged in never take).
// A port of the HTTP channel (HttpPorts) is told the same, its sessions held to the limits of
// its connections.
// A logged-in client may stay silent for the port's Timeout minutes, or, when that is 0, for the
// server's ForceDisconnectTimeout (after which the session would be logged out anyway); 0 for
// both never drops one.

#include <rpc/SocketServer.h>

class TServerHostIni;

// The budget that the unfinished blocks of every listener of the server share (MemoryBudget
// MB); null when the setting is 0 or less.
std::shared_ptr<TRpcMemoryBudget> ListenerMemoryBudget(const TServerHostIni& settings);

// The limits per client address that every listener of the server shares
// (MaxConnectionsPerAddress, MaxPendingLoginsPerAddress); null when both are 0 or less.
std::shared_ptr<TRpcPeerLimits> ListenerPeerLimits(const TServerHostIni& settings);

// What the listeners of one server share.
struct TListenerShares {
    std::shared_ptr<TRpcMemoryBudget> budget;
    std::shared_ptr<TRpcPeerLimits> peerLimits;
};

TRpcServerSettings SocketListenerSettings(TServerHostIni& settings, int port,
                                          const TRpcClassRegistry& classes, const TRpcTlsSettings& tls,
                                          const TListenerShares& shares, bool http = false);
