/*
 * Reads a report layout from the server into memory, up to a size the caller sets, and tells a
 * missing file from one that is too large.
 */
#include "viewrun/ServerLayout.h"

#include <corelib/ConsoleSettings.h>
#include <dataclient/QzDBClient.h>

#include <QBuffer>

namespace {

// A buffer that takes at most `limit` bytes: a write beyond it is refused and remembered.
class TBoundedBuffer : public QBuffer {
public:
    explicit TBoundedBuffer(qint64 limit) : m_limit(limit) {}
    bool Overflowed() const noexcept { return m_overflow; }

protected:
    qint64 writeData(const char* data, qint64 length) override {
        // A write is taken whole or refused whole; reaching the limit exactly is still allowed.
        if (size() + length > m_limit) {
            m_overflow = true;
            return -1;
        }
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_limit;
    bool m_overflow = false;
};

} // namespace

TServerLayoutRead ReadServerLayout(TQzConnectionBroker& broker, const QString& fileName, qint64 maxBytes,
                                   QByteArray& layout) {
    // Cleared first, so the caller finds an empty layout after any result but Read.
    layout.clear();
    if (!broker.IsFileExists(fdReports, fileName)) return TServerLayoutRead::Missing;
    TBoundedBuffer buffer(maxBytes);
    buffer.open(QIODevice::ReadWrite);
    int age = 0;
    const bool read = broker.GetStream(fdReports, fileName, &buffer, age);
    // Tested before the read result, because a refused write may also make GetStream fail, which
    // would then pass for a missing file.
    if (buffer.Overflowed()) return TServerLayoutRead::TooLarge;
    if (!read) return TServerLayoutRead::Missing;
    layout = buffer.data();
    return TServerLayoutRead::Read;
}
