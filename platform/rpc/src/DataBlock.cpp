#include "rpc/DataBlock.h"

#include <QtEndian>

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
        const quint32 kind = signature & 0xFFFFFF00u;
        if (kind != kCallSignature && kind != kResultSignature)
            throw EDataBlockError(QStringLiteral("Повреждён блок данных: неверная сигнатура %1")
                                      .arg(QString::number(signature, 16).toUpper()));
        if (m_buffer.size() < TDataBlock::kHeaderSize) return;
        const quint32 size = qFromLittleEndian<quint32>(m_buffer.constData() + 4);
        if (size > m_maxBody)
            throw EDataBlockError(QStringLiteral("Повреждён блок данных: размер %1 больше допустимого %2")
                                      .arg(size)
                                      .arg(m_maxBody));
        const bool whole = quint64(m_buffer.size()) >= quint64(TDataBlock::kHeaderSize) + size;
        if (!whole && !m_reserved) {
            m_reserved = TRpcReservation::Take(m_budget, size);
            if (!m_reserved)
                throw EBlockBudgetError(
                    QStringLiteral("Сервер перегружен: не хватает памяти для блока данных размером %1")
                        .arg(size));
        }
        if (!whole) return;
        m_reserved.reset();
        m_ready.push_back({signature, m_buffer.mid(TDataBlock::kHeaderSize, qsizetype(size))});
        m_buffer.remove(0, TDataBlock::kHeaderSize + qsizetype(size));
    }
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
