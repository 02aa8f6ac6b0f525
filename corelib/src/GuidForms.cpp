// The GUID text forms of unit Systems.

#include "corelib/GuidForms.h"
#include "corelib/SysErrors.h"

#include <QStringView>
#include <algorithm>

namespace {

using u128 = unsigned __int128;

// Letter value = position. The Cyrillic capitals are the code-page-1251 letters 0xC0-0xD9,
// 0xDE and 0xDF, compared here as characters.
const QString& SixAlphabet() {
    // 10 digits, 26 Latin and 28 Cyrillic letters make the 64 values of six bits. Reordering them
    // would change the meaning of strings already stored.
    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЮЯ");
    return alphabet;
}

// Byte 0 becomes the lowest byte of the number, and FromNumber undoes this. The 26-letter form
// uses the opposite byte order and so does not go through these two.
u128 ToNumber(const TGUID& guid) {
    const QByteArray bytes = guid.ToBytes();
    u128 n = 0;
    for (int i = 15; i >= 0; --i) n = (n << 8) | static_cast<quint8>(bytes[i]);
    return n;
}

TGUID FromNumber(u128 n) {
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<char>(static_cast<quint8>(n >> (8 * i)));
    return TGUID::FromBytes(bytes);
}

// "0" to "5" are 0 to 5, and "A" (65) to "Z" (90) are 6 to 31. Other characters, lower case
// included, give -1.
int Base32Value(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'5') return u - u'0';
    if (u >= u'A' && u <= u'Z') return u - 59;
    return -1;
}

QString HexDigits(const TGUID& guid) {
    QString s = GUIDToString(guid);
    s.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return s;
}

}  // namespace

TGUID CreateGUID() { return NewGUID(); }

QString CreateGUIDStr() { return GUIDToString(CreateGUID()); }

QString CreateNameByGUID(const QString& prefix) { return prefix + HexDigits(CreateGUID()); }

bool IsNullGUID(const TGUID& guid) { return guid == NULL_GUID; }

// Orders by the numeric fields from Data1 down, then by the bytes of Data4 from the first.
int CompareGUID(const TGUID& a, const TGUID& b) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int c = cmp(a.Data1, b.Data1)) return c;
    if (int c = cmp(a.Data2, b.Data2)) return c;
    if (int c = cmp(a.Data3, b.Data3)) return c;
    for (int i = 0; i < 8; ++i)
        if (int c = cmp(a.Data4[i], b.Data4[i])) return c;
    return 0;
}

// The lowest six bits come first: the number 65 starts with "11", followed by twenty "0". 22
// letters hold 132 bits, so the last one carries just the top two bits and is "0" to "3".
QString GUIDToSixString(const TGUID& guid) {
    const u128 n = ToNumber(guid);
    QString s;
    s.reserve(22);
    for (int i = 0; i < 22; ++i) s.append(SixAlphabet()[static_cast<int>((n >> (6 * i)) & 63)]);
    return s;
}

QString GUIDToSexString(const TGUID& guid) { return QStringLiteral("00") + GUIDToSixString(guid); }

QString GUIDToStr26(const TGUID& guid) {
    const QByteArray bytes = guid.ToBytes();
    u128 n = 0;  // the bytes as a bit string, byte 0 highest
    for (int i = 0; i < 16; ++i) n = (n << 8) | static_cast<quint8>(bytes[i]);
    QString s;
    s.reserve(26);
    for (int k = 0; k < 26; ++k) {
        // Group k is bits 5k .. 5k+4 of the 130-bit string (the 128 bits and two zero bits).
        const int shift = 128 - 5 * (k + 1);
        // The shift runs from 123 for the first letter to 3 for the 25th and -2 for the last,
        // which holds the lowest three bits followed by two zeros.
        const int value = static_cast<int>((shift >= 0 ? n >> shift : n << -shift) & 31);
        s.append(QChar(value < 6 ? u'0' + value : value + 59));
    }
    return s;
}

// Characters after the 22nd are ignored; a shorter text or a letter outside the alphabet gives
// NULL_GUID.
TGUID SixStringToGUID(const QString& text) {
    if (text.size() < 22) return NULL_GUID;
    u128 n = 0;
    for (int i = 0; i < 22; ++i) {
        const int value = static_cast<int>(SixAlphabet().indexOf(text[i]));
        if (value < 0) return NULL_GUID;
        n |= static_cast<u128>(value) << (6 * i);  // bits past 127 fall off
    }
    return FromNumber(n);
}

// The first two characters are skipped without being compared with "00".
TGUID SexStringToGUID(const QString& text) {
    if (text.size() < 24) return NULL_GUID;
    return SixStringToGUID(text.mid(2, 22));
}

// A braced text that does not parse throws, while other malformed input gives NULL_GUID.
TGUID Str26ToGUID(const QString& text) {
    if (text.startsWith(QLatin1Char('{'))) return BracedStringToGUID(text);
    if (text.size() != 26) return NULL_GUID;
    u128 n = 0;
    for (int k = 0; k < 26; ++k) {
        const int value = Base32Value(text[k]);
        if (value < 0) return NULL_GUID;
        const int shift = 128 - 5 * (k + 1);
        n |= shift >= 0 ? static_cast<u128>(value) << shift : static_cast<u128>(value) >> -shift;
    }
    QByteArray bytes(16, '\0');
    // The highest byte of the number goes to byte 0, matching GUIDToStr26.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<char>(static_cast<quint8>(n >> (8 * (15 - i))));
    return TGUID::FromBytes(bytes);
}

TGUID BracedStringToGUID(const QString& text) {
    TGUID guid;
    if (!TryStringToGUID(text, guid))
        throw ESystemError(QStringLiteral("Convertation '%1' into GUID not possible").arg(text));
    return guid;
}

// Lengths 23 and 25 yield 22 and 24 characters; a length without a case gives the braced form.
QString GUIDToStringEx(const TGUID& guid, int length) {
    switch (length) {
    case 22: case 23: return GUIDToSixString(guid);
    case 24: case 25: return GUIDToSexString(guid);
    case 26: return GUIDToStr26(guid);
    case 32: return HexDigits(guid);
    default: return GUIDToString(guid);
    }
}

// The length alone picks the form. Text that cannot be converted gives NULL_GUID instead of an
// exception, so the result does not tell it from a text of the null GUID.
TGUID StringToGUIDEx(const QString& text) {
    try {
        switch (text.size()) {
        case 22: return SixStringToGUID(text);
        case 24: return SexStringToGUID(text);
        case 26: return Str26ToGUID(text);
        case 32: {
            // The bare digits are cut 8-4-4-4-12 and braced, so that one parser serves both forms.
            const QStringView t(text);
            return BracedStringToGUID(QLatin1Char('{') + t.mid(0, 8) + QLatin1Char('-') + t.mid(8, 4) +
                                      QLatin1Char('-') + t.mid(12, 4) + QLatin1Char('-') + t.mid(16, 4) +
                                      QLatin1Char('-') + t.mid(20, 12) + QLatin1Char('}'));
        }
        case 38: return BracedStringToGUID(text);
        default: return NULL_GUID;
        }
    } catch (const Exception&) {
        return NULL_GUID;
    }
}
