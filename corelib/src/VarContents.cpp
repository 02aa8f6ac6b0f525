// The contents blob of unit varcontents.

#include "corelib/VarContents.h"
#include "corelib/GuidForms.h"

#include "StreamIO.h"

#include <variant/Exceptions.h>

#include <QBuffer>
#include <QFile>
#include <variant/SaveFileCommit.h>
#include <QSaveFile>
#include <limits>
#include <optional>

namespace {

// A blob is these 16 GUID bytes followed by the contents, so a blob of exactly 16 bytes stands for
// empty contents and one of 20 bytes carries 4.
constexpr int kGuidBytes = 16;

// The bytes of a valid blob, or nothing.
std::optional<QByteArray> BlobBytes(const Variant& v) {
    if (v.IsEmptyOrNull() || !v.IsArray() || v.ElementSize() == 0) return std::nullopt;
    QByteArray bytes = v.IsByteArray() ? v.Bytes() : v.RawArrayData();
    if (bytes.size() < kGuidBytes) return std::nullopt;
    return bytes;
}

// Leaves the device holding exactly `size` bytes where it can be cut.
void Truncate(QIODevice& device, qint64 size) {
    if (!device.isSequential() && device.size() == size) return;
    if (auto* file = qobject_cast<QFileDevice*>(&device)) {
        if (!file->resize(size)) throw EWriteError(QStringLiteral("Stream write error"));
    } else if (auto* buffer = qobject_cast<QBuffer*>(&device)) {
        buffer->buffer().truncate(size);
    }
}

}  // namespace

// The inverse of VarToContentsStream: the GUID goes in front of what is read. A null stream gives
// a default Variant, while a stream that cannot be read or ends short throws.
Variant VarFromContentsStream(QIODevice* stream, const TGUID& guid) {
    if (!stream) return Variant();
    if (!stream->isReadable()) throw EReadError(QStringLiteral("Stream read error"));
    QByteArray bytes = guid.ToBytes();
    if (stream->isSequential()) {
        bytes.append(stream->readAll());
    } else {
        const qint64 size = stream->size();
        // Leaves room for the GUID, so kGuidBytes + size still fits an int.
        if (size > std::numeric_limits<int>::max() - kGuidBytes) throw EReadError(QStringLiteral("Stream read error"));
        bytes.resize(kGuidBytes + size);
        if (streamio::ReadFull(*stream, bytes.data() + kGuidBytes, size) != size)
            throw EReadError(QStringLiteral("Stream read error"));
    }
    return Variant::FromBytes(bytes);
}

Variant VarFromContentsFile(const QString& fileName, const TGUID& guid) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return VarFromContentsStream(&file, guid);
}

// Checks the blob before touching the stream, so an invalid Variant gives NULL_GUID and leaves the
// contents as they were.
TGUID VarToContentsStream(const Variant& v, QIODevice* stream) {
    if (!stream) return NULL_GUID;
    const auto bytes = BlobBytes(v);
    if (!bytes) return NULL_GUID;
    if (!stream->isSequential() && !stream->seek(0)) throw EWriteError(QStringLiteral("Stream write error"));
    const qint64 size = bytes->size() - kGuidBytes;
    streamio::WriteAll(*stream, bytes->constData() + kGuidBytes, size);
    // Needed when the device held more before: 4 new bytes over 10 old ones would otherwise keep 6
    // bytes of the old tail.
    Truncate(*stream, size);
    return TGUID::FromBytes(bytes->constData());
}

TGUID VarToContentsFile(const Variant& v, const QString& fileName) {
    // Checked before the file is opened, so a Variant without a valid blob creates or replaces
    // nothing.
    if (!BlobBytes(v)) return NULL_GUID;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    const TGUID guid = VarToContentsStream(v, &file);
    // QSaveFile writes to a temporary file; an exception before this commit leaves an existing
    // target as it was.
    if (!CommitSaveFile(file))
        throw EWriteError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    return guid;
}
