/*
 * Turns data blocks into bytes and back. A block is a little-endian signature and body size
 * followed by the body. Feed collects bytes that may arrive cut anywhere and queues each block
 * once it is whole, for Next to hand out in order; DecodeBlocks runs the same decoder over input
 * that must end on a block's end.
 */
#include "rpc/DataBlock.h"

#include <QtEndian>
#include <utility>

namespace {

// What a decoder's buffer may keep reserved beyond the bytes it holds.
constexpr qsizetype kKeptBufferBytes = 1024 * 1024;

} // namespace

QByteArray TDataBlock::ToBytes() const {
    QByteArray out(kHeaderSize, Qt::Uninitialized);
    qToLittleEndian(signature, out.data());
    qToLittleEndian(quint32(body.size()), out.data() + 4);
    out.append(body);
    return out;
}

void TBlockDecoder::Feed(const QByteArray& bytes) {
    m_buffer.append(bytes);
    while (m_buffer.size() >= 4) {
        const quint32 signature = qFromLittleEndian<quint32>(m_buffer.constData());
        // The low byte of the signature is left out of the comparison. Four bytes are enough for
        // this check, so foreign data is refused before a whole header has come.
        const quint32 kind = signature & 0xFFFFFF00u;
        if (kind != kCallSignature && kind != kResultSignature)
            throw EDataBlockError(QStringLiteral("Повреждён блок данных: неверная сигнатура %1")
                                      .arg(QString::number(signature, 16).toUpper()));
        if (m_buffer.size() < TDataBlock::kHeaderSize) return;
        const quint32 size = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
        // Comes before the reservation, so a size over the limit never reaches the budget.
        if (size > m_maxBody)
            throw EDataBlockError(QStringLiteral("Повреждён блок данных: размер %1 больше допустимого %2")
                                      .arg(size)
                                      .arg(m_maxBody));
        // Added up in 64 bits: with a size near 4294967295 a 32-bit sum would wrap round and a
        // partial block would pass for a whole one.
        const bool whole = quint64(m_buffer.size()) >= quint64(TDataBlock::kHeaderSize) + size;
        // Taken once for each block whose header is here but whose body is not; later calls find
        // m_reserved set. A block that comes whole takes none.
        if (!whole && !m_reserved) {
            m_reserved = TRpcReservation::Take(m_budget, size);
            if (!m_reserved)
                throw EBlockBudgetError(
                    QStringLiteral("Сервер перегружен: не хватает памяти для блока данных размером %1")
                        .arg(size));
        }
        if (!whole) return;
        m_reserved.reset();
        const qsizetype blockEnd = TDataBlock::kHeaderSize + qsizetype(size);
        if (m_buffer.size() == blockEnd) {
            // The buffer is this block alone (as a large one always ends): its body is taken as it
            // lies, not copied, and the buffer's memory goes with the block.
            m_buffer.remove(0, TDataBlock::kHeaderSize);
            m_ready.push_back({signature, std::exchange(m_buffer, QByteArray())});
            // The exchange left an empty buffer, so there is nothing more to decode or to shrink.
            return;
        }
        m_ready.push_back({signature, m_buffer.mid(TDataBlock::kHeaderSize, qsizetype(size))});
        // What follows the block moves to the front, where the loop reads it as the next header.
        m_buffer.remove(0, blockEnd);
    }
    // A large block passed through keeps no room behind it.
    if (m_buffer.capacity() > kKeptBufferBytes && m_buffer.capacity() > 2 * m_buffer.size())
        m_buffer.squeeze();
}

std::optional<TDataBlock> TBlockDecoder::Next() {
    if (m_ready.empty()) return std::nullopt;
    TDataBlock b = std::move(m_ready.front());
    m_ready.pop_front();
    return b;
}

std::deque<TDataBlock> DecodeBlocks(const QByteArray& bytes, quint32 maxBody) {
    TBlockDecoder decoder(maxBody);
    decoder.Feed(bytes);
    if (decoder.HasPartial()) throw EDataBlockError(QStringLiteral("Повреждён блок данных: неполный блок"));
    std::deque<TDataBlock> blocks;
    while (auto b = decoder.Next())
        blocks.push_back(std::move(*b));
    return blocks;
}
