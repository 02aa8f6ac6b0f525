#pragma once
// Whole reads and checked writes on a QIODevice, for the codecs that move bytes in blocks.

#include <variant/Exceptions.h>

#include <QIODevice>

namespace streamio {

// Reads until `size` bytes are in or the device has no more; raises EReadError when it fails.
inline qint64 ReadFull(QIODevice& device, char* data, qint64 size) {
    qint64 total = 0;
    while (total < size) {
        const qint64 n = device.read(data + total, size - total);
        if (n < 0) throw EReadError(QStringLiteral("Stream read error"));
        if (n == 0) break;
        total += n;
    }
    return total;
}

// Writes all `size` bytes or raises EWriteError.
inline void WriteAll(QIODevice& device, const char* data, qint64 size) {
    if (size > 0 && device.write(data, size) != size) throw EWriteError(QStringLiteral("Stream write error"));
}

} // namespace streamio
