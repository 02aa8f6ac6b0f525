#pragma once
// The raw fields of catalog node records: the parts of a record that are not filer values but
// bytes as they lie in memory (GUIDs, single bytes, 32-bit integers, doubles, little-endian), and
// blobs: a 2-byte little-endian length n, then n raw bytes.
//
// A blob's length field holds 16 bits, so a blob holds at most 65535 bytes. WriteBlob refuses a
// longer one with EWriteError instead of writing the low 16 bits of its size, which would make
// the catalog misread from that point on. Readers check every length against the bytes left
// (EReadError of the filer) before anything is allocated.

#include <corelib/Filer.h>
#include <variant/Guid.h>

#include <QByteArray>
#include <QString>

inline constexpr int MaxNodeBlobSize = 65535;

void WriteRawGUID(TWriter& writer, const TGUID& guid);
TGUID ReadRawGUID(TReader& reader);
void WriteRawByte(TWriter& writer, quint8 value);
quint8 ReadRawByte(TReader& reader);
void WriteRawInt32(TWriter& writer, qint32 value);
qint32 ReadRawInt32(TReader& reader);
void WriteRawDouble(TWriter& writer, double value);
double ReadRawDouble(TReader& reader);

// A blob over MaxNodeBlobSize raises EWriteError naming the node (its caption) and the field:
// "Данные \"<field>\" узла \"<node>\" занимают <n> байт, а в содержании помещается не более 65535".
void WriteBlob(TWriter& writer, const QByteArray& blob, const QString& node, const QString& field);
QByteArray ReadBlob(TReader& reader);
