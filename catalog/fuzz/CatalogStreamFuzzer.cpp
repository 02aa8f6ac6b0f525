// Reads any bytes as a catalog stream. Bytes as they come rarely get past the cipher, so the
// first byte chooses how the input is used:
//   0     the whole rest as a catalog stream (header probe, old format, the container)
//   other a stream put together around the input: a valid header with one of the versions the
//         readers test, then the next two bytes as the length n of the plain properties record,
//         n bytes of it and the rest as the plain body, both enciphered with the built-in key
// A readable catalog must save and load again. Only the system's own errors may come out.

#include "catalog/QzContents.h"

#include <corelib/BlockCiphers.h>

#include <QBuffer>
#include <QtEndian>
#include <cstdlib>

namespace {

const quint32 Versions[] = {0x3FFFF, 0x40001, 0x40002, 0x4000B, 0x4000C, 0x4000D,
                            0x4000F, 0x40013, 0x40014, 0x40015, 0x40016};

QByteArray Encipher(const QByteArray& plain) {
    QByteArray source = plain;
    QBuffer in(&source), out;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    TDESCipher(Qz_INTERNAL_GUID.ToBytes()).EncryptStream(in, out);
    return out.data();
}

QByteArray Assemble(const QByteArray& input) {
    if (input.size() < 3) return input;
    const quint32 version = Versions[quint8(input[0]) % std::size(Versions)];
    const qsizetype length =
        std::min<qsizetype>(qFromLittleEndian<quint16>(input.constData() + 1), input.size() - 3);
    const QByteArray properties = Encipher(input.mid(3, length));
    QByteArray stream;
    QBuffer out(&stream);
    out.open(QIODevice::WriteOnly);
    TWriter writer(out);
    writer.WriteString(ContentsSignature);
    writer.WriteInteger(version);
    const quint32 size = qToLittleEndian(quint32(properties.size()));
    writer.Write(&size, 4);
    writer.Write(properties);
    writer.Write(Encipher(input.mid(3 + length)));
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    SetContentsSiteKey(Qz_INTERNAL_GUID);
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray stream = data[0] == 0 ? rest : Assemble(rest);
    TQzContents contents;
    try {
        QBuffer in(&stream);
        in.open(QIODevice::ReadOnly);
        contents.LoadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    contents.SaveToStream(saved);
    TQzContents again;
    saved.close();
    saved.open(QIODevice::ReadOnly);
    again.LoadFromStream(saved);
    if (again.Count() != contents.Count()) std::abort();
    return 0;
}
