#pragma once
// Data blocks: our 8-byte header (signature, body size; both 32-bit little-endian) and a body
// of encoded variants. A signature is 0xDA00 (a call) or 0xDB00 (a result) with the action in
// its low byte.
//
// Bodies by action (every value an encoded variant, see VariantCodec.h):
//   invoke      call: object ID, DISPID, flags, ExpectResult, argument count, named-argument
//               count, the named DISPIDs, the arguments last first; result: HRESULT, on
//               DISP_E_EXCEPTION the scode and description, the by-reference arguments after
//               the call (last first, as they came), the member's result when expected.
//   get IDs     call: object ID, name count, the names; result: HRESULT, one DISPID per name.
//   create      call: class name or braced class GUID; result: object ID.
//   free        call: object ID; no result.
//   servers     call: empty; result: the class names as a variant array of strings.
//   error       result only: the message text, sent for a call that could not be served.
//   ended       result only, sent unasked: the reason the server ended the session of the
//               client's objects (a string, empty when it gave none); the line stays open.

#include "rpc/MemoryBudget.h"
#include "rpc/VariantCodec.h"

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <optional>

inline constexpr quint32 kCallSignature = 0xDA00;
inline constexpr quint32 kResultSignature = 0xDB00;

enum TBlockAction : quint32 {
    asError = 0x01,
    asInvoke = 0x02,
    asGetID = 0x03,
    asCreateObject = 0x04,
    asFreeObject = 0x05,
    asEnded = 0x06,
    asGetServers = 0x10,
};

// Bodies larger than this are refused unless a connection says otherwise.
inline constexpr quint32 kDefaultMaxBlockBody = 256u * 1024 * 1024;
// What a server takes from a client that has not logged in.
inline constexpr quint32 kDefaultMaxLoginBlockBody = 64u * 1024;

struct TDataBlock {
    static constexpr int kHeaderSize = 8;

    quint32 signature = 0;
    QByteArray body;

    static TDataBlock Call(TBlockAction action, QByteArray body = {}) {
        return {kCallSignature | action, std::move(body)};
    }
    static TDataBlock Result(TBlockAction action, QByteArray body = {}) {
        return {kResultSignature | action, std::move(body)};
    }
    TBlockAction Action() const noexcept { return TBlockAction(signature & 0xFF); }
    bool IsResult() const noexcept { return (signature & kResultSignature) == kResultSignature; }

    // Header and body, ready to send.
    QByteArray ToBytes() const;
};

// Cuts a byte stream into blocks. The header is checked as soon as it is complete (a signature
// that is neither a call nor a result, or a body larger than the limit, is an EDataBlockError);
// the body buffer grows only with the bytes that actually arrive. With a memory budget, the
// body a header announces is taken from it until the block is whole (EBlockBudgetError when
// the budget has no room).
class TBlockDecoder {
public:
    explicit TBlockDecoder(quint32 maxBody = kDefaultMaxBlockBody) : m_maxBody(maxBody) {}

    void Feed(const QByteArray& bytes);
    std::optional<TDataBlock> Next();
    // True when bytes of an unfinished block are waiting.
    bool HasPartial() const noexcept { return !m_buffer.isEmpty(); }
    // True when whole blocks wait for Next.
    bool HasReady() const noexcept { return !m_ready.empty(); }
    // For the headers still to come.
    void SetMaxBody(quint32 maxBody) noexcept { m_maxBody = maxBody; }
    void SetBudget(std::shared_ptr<TRpcMemoryBudget> budget) { m_budget = std::move(budget); }

private:
    quint32 m_maxBody;
    QByteArray m_buffer;
    std::deque<TDataBlock> m_ready;
    std::shared_ptr<TRpcMemoryBudget> m_budget;
    std::optional<TRpcReservation> m_reserved; // the body of the unfinished block
};

// Every block in `bytes`, which must hold whole blocks and nothing else.
std::deque<TDataBlock> DecodeBlocks(const QByteArray& bytes, quint32 maxBody = kDefaultMaxBlockBody);
