#pragma once
// What carries data blocks between two connections: a socket, HTTP requests, or a pipe inside
// the process. A transport is used by one thread at a time.

#include "rpc/DataBlock.h"

#include <optional>

VORNA_EXCEPTION(ERpcError, Exception)
// The connection could not be made or was lost; the transport is closed afterwards.
VORNA_EXCEPTION(ERpcConnectionError, ERpcError)
// No result came within the time allowed; the connection is closed, since a late result would
// answer the next call.
VORNA_EXCEPTION(ERpcTimeoutError, ERpcConnectionError)
// The server ended the session of this side's objects; the message is the reason it gave.
VORNA_EXCEPTION(ERpcSessionEnded, ERpcConnectionError)

class IBlockTransport {
public:
    virtual ~IBlockTransport() = default;
    // Sends one block; raises ERpcConnectionError when it cannot.
    virtual void Send(const TDataBlock& block) = 0;
    // The next block, waiting at most timeoutMs (negative: without limit); nothing when the
    // time ran out. Raises ERpcConnectionError once the connection is gone and EDataBlockError
    // for bytes that are not blocks.
    virtual std::optional<TDataBlock> Receive(int timeoutMs) = 0;
    virtual bool IsConnected() const = 0;
    virtual void Close() = 0;
    // A block the other side sent unasked that has arrived already; nothing when none has.
    // Never waits and never raises: a transport that answers only what it is asked has none.
    virtual std::optional<TDataBlock> Poll() { return std::nullopt; }
};
