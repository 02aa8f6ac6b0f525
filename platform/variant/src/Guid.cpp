// The platform's GUID: bytes, braced text and fresh random values.

#include "variant/Exceptions.h"
#include "variant/Guid.h"

#include <QHash>
#include <QUuid>
#include <cstring>

TGUID NewGUID() {
    const QUuid u = QUuid::createUuid();
    TGUID g;
    g.Data1 = u.data1;
    g.Data2 = u.data2;
    g.Data3 = u.data3;
    // These eight are single bytes with no byte order, so they are copied as they stand.
    std::memcpy(g.Data4.data(), u.data4, 8);
    return g;
}

QString GUIDToString(const TGUID& g) {
    // Fixed widths with leading zeros give 38 characters, the length TryStringToGUID requires.
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                             g.Data4[7]);
}

bool TryStringToGUID(const QString& t, TGUID& guid) {
    // The length is tested first, so the fixed positions read below all lie inside the text.
    if (t.size() != 38 || t[0] != QLatin1Char('{') || t[37] != QLatin1Char('}')) return false;
    for (int i : {9, 14, 19, 24})
        if (t[i] != QLatin1Char('-')) return false;
    // Reads hex digits of either case at a fixed place; with at most eight digits the value fits
    // 32 bits.
    auto field = [&](int from, int digits, quint64& value) {
        value = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t c = t[i].unicode();
            int d;
            if (c >= u'0' && c <= u'9') d = c - u'0';
            else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
            else return false;
            value = value * 16 + d;
        }
        return true;
    };
    // Filled locally, so the caller's guid stays unchanged when a later field fails.
    TGUID g;
    quint64 v;
    if (!field(1, 8, v)) return false;
    g.Data1 = static_cast<quint32>(v);
    if (!field(10, 4, v)) return false;
    g.Data2 = static_cast<quint16>(v);
    if (!field(15, 4, v)) return false;
    g.Data3 = static_cast<quint16>(v);
    // Byte pairs start here; the step from 22 to 25 passes over the dash at 24.
    static constexpr int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!field(offsets[i], 2, v)) return false;
        g.Data4[i] = static_cast<quint8>(v);
    }
    guid = g;
    return true;
}

TGUID StringToGUID(const QString& text) {
    TGUID g;
    if (!TryStringToGUID(text, g)) throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return g;
}

// The first three fields go out lowest byte first whatever the machine's order, the last eight
// bytes as they stand: Data1 0x00112233 becomes 33 22 11 00.
QByteArray TGUID::ToBytes() const {
    QByteArray b(16, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((Data1 >> (8 * i)) & 0xFF);
    for (int i = 0; i < 2; ++i) {
        b[4 + i] = static_cast<char>((Data2 >> (8 * i)) & 0xFF);
        b[6 + i] = static_cast<char>((Data3 >> (8 * i)) & 0xFF);
    }
    std::memcpy(b.data() + 8, Data4.data(), 8);
    return b;
}

// The reverse of ToBytes; the caller must supply 16 readable bytes, as no length is checked here.
TGUID TGUID::FromBytes(const char* bytes16) {
    // Unsigned bytes keep values of 0x80 and above from sign-extending over the other bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes16);
    TGUID g;
    g.Data1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    g.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    g.Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    std::memcpy(g.Data4.data(), b + 8, 8);
    return g;
}

// A wrong length gives a default TGUID and no error.
TGUID TGUID::FromBytes(const QByteArray& bytes) { return bytes.size() == 16 ? FromBytes(bytes.constData()) : TGUID{}; }

std::size_t std::hash<TGUID>::operator()(const TGUID& g) const noexcept {
    // The temporary array lives until the whole expression ends, so the view stays valid while it
    // is hashed.
    return qHash(QByteArrayView(g.ToBytes()));
}
