/*
 * Paired primitives for node records: what a Write function puts out, the matching Read function
 * takes back, so fields must be read in the order they were written. Integers, doubles and blob
 * lengths are little-endian on any host, and no field carries a type mark.
 */
#include "catalog/NodeRecords.h"

#include <QtEndian>
#include <cstring>

void WriteRawGUID(TWriter& writer, const TGUID& guid) {
    writer.Write(guid.ToBytes());
}

TGUID ReadRawGUID(TReader& reader) {
    char bytes[16];
    reader.Read(bytes, 16);
    return TGUID::FromBytes(bytes);
}

void WriteRawByte(TWriter& writer, quint8 value) {
    writer.Write(&value, 1);
}

quint8 ReadRawByte(TReader& reader) {
    quint8 value = 0;
    reader.Read(&value, 1);
    return value;
}

void WriteRawInt32(TWriter& writer, qint32 value) {
    const qint32 le = qToLittleEndian(value);
    writer.Write(&le, 4);
}

qint32 ReadRawInt32(TReader& reader) {
    char bytes[4];
    reader.Read(bytes, 4);
    return qFromLittleEndian<qint32>(bytes);
}

void WriteRawDouble(TWriter& writer, double value) {
    quint64 bits;
    // The bits move through an integer so that they can be byte-swapped: 1.0 becomes
    // 0x3FF0000000000000.
    std::memcpy(&bits, &value, 8);
    const quint64 le = qToLittleEndian(bits);
    writer.Write(&le, 8);
}

double ReadRawDouble(TReader& reader) {
    char bytes[8];
    reader.Read(bytes, 8);
    const quint64 bits = qFromLittleEndian<quint64>(bytes);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

void WriteBlob(TWriter& writer, const QByteArray& blob, const QString& node, const QString& field) {
    // Checked before anything is written. The limit must not exceed 65535, because the two-byte
    // length below would turn 65536 into 0 and leave the blob's bytes to be read as the next
    // field.
    if (blob.size() > MaxNodeBlobSize)
        throw EWriteError(
            QStringLiteral(
                "Данные \"%1\" узла \"%2\" занимают %3 байт, а в содержании помещается не более %4")
                .arg(field, node)
                .arg(blob.size())
                .arg(MaxNodeBlobSize));
    const quint16 le = qToLittleEndian(quint16(blob.size()));
    writer.Write(&le, 2);
    writer.Write(blob);
}

QByteArray ReadBlob(TReader& reader) {
    char bytes[2];
    reader.Read(bytes, 2);
    return reader.ReadBytes(qFromLittleEndian<quint16>(bytes));
}
