#pragma once
// A client connection to a server connection in the same process and thread, for tests: every
// block is encoded to bytes and decoded again on the other side, exactly as on a socket; the
// server side interprets a call when the client waits for its result.

#include "rpc/RpcConnection.h"

// The client end; it keeps the server end alive. `server` configures the server end (its
// classes, registered-only rule).
std::shared_ptr<TRpcConnection> ConnectInProcess(TRpcConnectionOptions server,
                                                 TRpcConnectionOptions client = {});
