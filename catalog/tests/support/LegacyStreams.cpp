/*
 * Builds older catalog streams in layers. LegacyNodeRecord writes one node, LegacyBody frames such
 * records into a tree, LegacyProperties writes the root's fields, and LegacyStream enciphers
 * properties and body and puts a plain header before them. OldFormatStream instead enciphers
 * header and body as one piece. The version decides which fields exist, and the layers do not
 * check one another, so the same version must be passed to each.
 */
#include "support/LegacyStreams.h"
#include "support/CipherBytes.h"
#include "support/StreamBytes.h"

#include <corelib/BlockCiphers.h>
#include <corelib/Filer.h>
#include <corelib/LZH.h>

#include <QBuffer>
#include <QtEndian>
#include <cstring>

namespace {

// Callers name T because it fixes the width: `n.visible ? 1 : 0` is an int and would take four
// bytes instead of one without the explicit quint8.
template <class T> void Raw(TWriter& w, T value) {
    const T le = qToLittleEndian(value);
    w.Write(&le, sizeof le);
}

} // namespace

QByteArray LegacyNodeRecord(quint32 version, const LegacyNode& n) {
    return Written([&](TWriter& w) {
        w.WriteValue(vaNull); // no published properties
        w.WriteString(n.caption);
        w.WriteString(n.hint);
        w.Write(n.id.ToBytes());
        Raw<quint8>(w, n.visible ? 1 : 0);
        // The version tests are strict, so a field first appears one version later: 0x4000E has no
        // upTime, 0x4000F has it.
        if (version > 0x4000E) {
            quint64 bits;
            // Copies the bit pattern of the double into an integer, so that Raw can put its eight
            // bytes in little-endian order.
            std::memcpy(&bits, &n.upTime, 8);
            Raw<quint64>(w, bits);
        }
        if (version > 0x40013) Raw<quint8>(w, n.flag);
        // A folder record ends here; other class names go on with the document fields.
        if (n.className == u"TQzFolderNode") return;
        w.WriteString(n.moduleName);
        w.WriteValue(vaCollection); // no parameters
        w.WriteValue(vaNull);
        w.WriteString(n.helpReference);
        Raw<quint8>(w, 0);
        Raw<quint8>(w, n.options);
        Raw<quint8>(w, n.runMode);
        if (version > 0x4000C) Raw<qint32>(w, n.imageIndex);
    });
}

QByteArray LegacyProperties(quint32 version, const LegacyRoot& r) {
    return Written([&](TWriter& w) {
        w.WriteString(r.innerSignature);
        w.WriteInteger(0x10000);
        if (version < 0x40000) w.WriteInteger(12345);
        w.Write(r.id.ToBytes());
        w.WriteString(r.caption);
        w.WriteString(r.hint);
        w.WriteString(r.helpFile);
        w.WriteString(r.iniLines);
        w.WriteInteger(r.reserved);
        w.WriteInteger(qint32(r.appVersion));
        w.WriteString(r.paramLines);
        w.WriteString(r.fileNames);
        // No count goes out before these values, so the caller must supply as many as the reader
        // expects. An empty vector writes nothing.
        for (qint32 v : r.fileValues)
            w.WriteInteger(v);
        w.WriteInteger(r.largeIcon.size());
        w.Write(r.largeIcon);
        w.WriteInteger(r.smallIcon.size());
        w.Write(r.smallIcon);
        const auto params = [&] {
            w.WriteValue(vaCollection);
            if (!r.paramName.isEmpty()) {
                w.WriteListBegin();
                w.WriteStr(QStringLiteral("DataType"));
                w.WriteIdent(QStringLiteral("ftString"));
                w.WriteStr(QStringLiteral("Name"));
                w.WriteString(r.paramName);
                w.WriteStr(QStringLiteral("ParamType"));
                w.WriteIdent(QStringLiteral("ptInput"));
                w.WriteListEnd();
            }
            w.WriteValue(vaNull);
        };
        if (version > 0x40001) params();
        if (version > 0x4000A) {
            w.Write(QByteArrayLiteral("TPF0"));
            w.WriteStr(QStringLiteral("TImageList"));
            w.WriteStr(QString());
            w.WriteListEnd(); // no properties
            w.WriteListEnd(); // no children
        }
        if (version > 0x4000B) {
            w.WriteValue(vaCollection);
            w.WriteValue(vaNull);
        }
        if (version > 0x40012) w.WriteBoolean(r.visible);
        if (version > 0x40014) w.WriteBoolean(r.flag);
    });
}

QByteArray LegacyBody(quint32 version, const std::vector<LegacyNode>& nodes) {
    return Written([&](TWriter& w) {
        w.WriteInteger(1); // class names follow the levels
        w.WriteInteger(qint64(nodes.size()));
        for (const LegacyNode& n : nodes) {
            w.WriteInteger(n.level);
            w.WriteString(n.className);
            // Built apart first, because the length has to precede the bytes. The level and class
            // name stand outside that length.
            const QByteArray record = LegacyNodeRecord(version, n);
            w.WriteInteger(record.size());
            w.Write(record);
        }
    });
}

QByteArray DesEncipher(const TGUID& key, const QByteArray& plain) {
    return EncryptBytes(TDESCipher(key.ToBytes()), plain);
}

QByteArray DesDecipher(const TGUID& key, const QByteArray& enciphered) {
    return DecryptBytes(TDESCipher(key.ToBytes()), enciphered);
}

QByteArray LegacyStream(quint32 version, const QByteArray& properties, const QByteArray& body, bool packed,
                        const TGUID& key) {
    QByteArray plainBody = body;
    if (packed) {
        // Packing comes before enciphering, so a reader has to decipher first and unpack
        // afterwards.
        QBuffer in(&plainBody), out;
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        PackStream(in, out);
        plainBody = out.data();
    }
    // Properties and body are enciphered in separate calls, each with a new cipher, so either part
    // can be deciphered without the other.
    const QByteArray enciphered = DesEncipher(key, properties);
    return Written([&](TWriter& w) {
        w.WriteString(QStringLiteral("QFTC"));
        w.WriteInteger(version);
        // Counts the enciphered bytes, which is what a reader must cut off before deciphering. The
        // body has no length of its own and runs to the end.
        Raw<quint32>(w, quint32(enciphered.size()));
        w.Write(enciphered);
        w.Write(DesEncipher(key, plainBody));
    });
}

QByteArray OldFormatStream(const QString& signature, quint32 version, const QByteArray& body,
                           const TGUID& key) {
    // Signature and version lie inside the enciphered data, so they cannot be read without the
    // key.
    return DesEncipher(key, Written([&](TWriter& w) {
                           w.WriteString(signature);
                           w.WriteInteger(version);
                           w.Write(body);
                       }));
}
