/*
 * Turns values into parameter texts on the way to an engine and result texts into typed values on
 * the way back. ParamKind classifies a parameter and ParamText writes it; Utf8TextToValue tries
 * quick readings straight from the bytes and leaves the rest to TextToValue, which takes 16-bit
 * text. A result text that does not read as its column's type is returned as the text itself.
 * Currency and ftBCD values with at most four decimals go through integers scaled by 10000, which
 * keeps them exact.
 */
#include "ValueCodec.h"

#include "DateTimeText.h"
#include "TextScan.h"
#include "sqldb/SqlError.h"

#include <variant/Utf8Text.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

QString ShortestDouble(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[32];
    // Gives the shortest text that reads back as the same double, with a point in any locale: 0.1
    // stays "0.1". No end mark is written, so the length comes from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString ScaledToText(qint64 scaled) {
    const bool negative = scaled < 0;
    // Negated as unsigned, since the smallest qint64 has no positive twin.
    const quint64 magnitude = negative ? 0 - quint64(scaled) : quint64(scaled);
    QString text = QString::number(magnitude / 10000);
    if (const quint64 frac = magnitude % 10000) {
        // Padded to four places before the zeros are cut: 10500 leaves 500, then "0500" and "05",
        // giving 1.05.
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0'))) f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// A decimal text as value * 10000, when it has at most 4 decimals and fits.
template <class Char>
bool ParseScaled(TextOf<Char> s, qint64& scaled) {
    s = Trimmed(s);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == Char('-') || s[i] == Char('+'))) negative = s[i++] == Char('-');
    quint64 whole = 0;
    int digits = 0;
    for (int digit; i < s.size() && (digit = DigitOf(s[i])) >= 0; ++i, ++digits) {
        whole = whole * 10 + quint64(digit);
        // The bound is the largest qint64 divided by 10000; stopping here keeps the next step of
        // the loop and whole * 10000 from overflowing.
        if (whole > quint64(922337203685477)) return false;
    }
    quint64 frac = 0;
    int decimals = 0;
    if (i < s.size() && s[i] == Char('.')) {
        for (++i; i < s.size(); ++i) {
            const int digit = DigitOf(s[i]);
            if (digit < 0) break;
            // Further zeros change nothing: "1.25000" gives 12500, but "1.00001" is refused and
            // left to the caller's other reading.
            if (digit != 0 && decimals >= 4) return false;
            if (decimals < 4) {
                frac = frac * 10 + quint64(digit);
                ++decimals;
            }
        }
    }
    // Text left over, or a sign or point alone, is no number; ".5" and "5." are.
    if (i != s.size() || (digits == 0 && decimals == 0)) return false;
    while (decimals < 4) {
        frac *= 10;
        ++decimals;
    }
    const quint64 magnitude = whole * 10000 + frac;
    // The negative end reaches one further than the positive one.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    // The smallest amount, -922337203685477.5808, passes only through the wider limit.
    if (magnitude > limit) return false;
    scaled = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

bool ParseBool(QStringView s, bool& value) {
    const QString t = s.trimmed().toString().toLower();
    if (t == QLatin1String("t") || t == QLatin1String("true") || t == QLatin1String("1") ||
        t == QLatin1String("-1") || t == QLatin1String("y") || t == QLatin1String("yes") ||
        t == QLatin1String("on")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("f") || t == QLatin1String("false") || t == QLatin1String("0") ||
        t == QLatin1String("n") || t == QLatin1String("no") || t == QLatin1String("off")) {
        value = false;
        return true;
    }
    return false;
}

bool IsWholeNumberType(TFieldType type) {
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: return true;
    default: return false;
    }
}

bool IsDateTimeType(TFieldType type) {
    switch (type) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return true;
    default: return false;
    }
}

}  // namespace

TParamKind ParamKind(const Variant& v) {
    // Tested first, because the switch below ends in a throw for the kinds it does not list.
    if (v.IsByteArray()) return TParamKind::Bytes;
    switch (v.VarType()) {
    case varEmpty:
    case varNull: return TParamKind::Null;
    case varBoolean:
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return TParamKind::Integer;
    case varSingle:
    case varDouble: return TParamKind::Float;
    // Whole amounts go as integers, 2.0000 being 20000 when scaled; others go as text, so no
    // binary rounding touches them.
    case varCurrency: return v.ToCurrencyScaled() % 10000 == 0 ? TParamKind::Integer : TParamKind::Text;
    case varDate:
    case varOleStr:
    case varString: return TParamKind::Text;
    default:
        throw ESqlError(QStringLiteral("Значение типа %1 нельзя передать параметром команды")
                            .arg(VarTypeAsText(v.VarType())));
    }
}

QString ParamText(const Variant& v) {
    switch (v.VarType()) {
    case varBoolean: return v.ToBool() ? QStringLiteral("1") : QStringLiteral("0");
    case varSingle:
    case varDouble: return ShortestDouble(v.ToDouble());
    case varCurrency: return ScaledToText(v.ToCurrencyScaled());
    case varDate: return DateTimeToSqlText(v.ToDate());
    default: break;
    }
    if (v.IsOrdinal()) return QString::number(v.ToInt64());
    return v.ToString();
}

Variant DecimalValue(TFieldType type, QStringView text) {
    qint64 scaled;
    // A text that does not fit the exact form falls to a double, and one that is no number at all
    // comes back as text, which a caller can tell by IsString.
    if ((type == TFieldType::ftBCD || type == TFieldType::ftCurrency) && ParseScaled(TextOfView(text), scaled)) return Variant::FromCurrencyScaled(scaled);
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? Variant(d) : Variant(text.toString());
}

Variant TextToValue(TFieldType type, QStringView text) {
    bool ok = false;
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: {
        const qint64 v = text.trimmed().toLongLong(&ok);
        // Leaves the switch for the last line, which returns the text as it came.
        if (!ok) break;
        return WholeNumberValue(type, v);
    }
    case TFieldType::ftBoolean: {
        bool b;
        if (ParseBool(text, b)) return Variant(b);
        break;
    }
    case TFieldType::ftFloat: {
        const QString t = text.trimmed().toString();
        if (t == QLatin1String("NaN")) return Variant(std::nan(""));
        if (t == QLatin1String("Infinity")) return Variant(HUGE_VAL);
        if (t == QLatin1String("-Infinity")) return Variant(-HUGE_VAL);
        const double d = t.toDouble(&ok);
        if (ok) return Variant(d);
        break;
    }
    case TFieldType::ftCurrency: {
        // Money may come formatted ("$1,234.50", "-$3.00", "($3.00)"): digits and the point count.
        QString digits;
        bool negative = false;
        for (QChar c : text) {
            if (c.isDigit() || c == QLatin1Char('.')) digits += c;
            else if (c == QLatin1Char('-') || c == QLatin1Char('(')) negative = true;
        }
        const Variant v = DecimalValue(type, digits);
        // The sign was dropped with the other marks, so it is put back here. A string means the
        // digits did not read, and the original text is returned below.
        if (!v.IsString()) return negative ? -v : v;
        break;
    }
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return DecimalValue(type, text);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        double dt;
        if (SqlTextToDateTime(text, dt)) return DateTimeValue(type, dt);
        break;
    }
    case TFieldType::ftGuid: {
        const QString t = text.trimmed().toString();
        // Braces bring the 36 characters to the 38 of the other form, so both give one spelling.
        if (t.size() == 36) return Variant(QLatin1Char('{') + t.toUpper() + QLatin1Char('}'));
        if (t.size() == 38 && t.startsWith(QLatin1Char('{'))) return Variant(t.toUpper());
        break;
    }
    default: break;
    }
    return Variant(text.toString());
}

TTextRead TextReadOf(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown: return TTextRead::String;
    case TFieldType::ftBCD: return TTextRead::Decimal;
    case TFieldType::ftBlob:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes: return TTextRead::Bytes;
    default: break;
    }
    if (IsWholeNumberType(type)) return TTextRead::WholeNumber;
    if (IsDateTimeType(type)) return TTextRead::DateTime;
    // What is left includes booleans, floats, money, GUIDs and ftFMTBcd, each with its own reading
    // in TextToValue.
    return TTextRead::Typed;
}

Variant Utf8TextToValue(TFieldType type, const char* text, int size) {
    // A whole number that is nothing but its digits (what engines send) is read from the bytes;
    // signs, spaces and overflow take the general way below.
    if (IsWholeNumberType(type)) {
        long long v = 0;
        // from_chars takes a minus but no plus or space, and the end test refuses "12a".
        const auto [end, error] = std::from_chars(text, text + size, v);
        if (size > 0 && error == std::errc() && end == text + size) return WholeNumberValue(type, v);
    }
    // Date-times and decimals, what such columns hold nearly always, are read straight from
    // the bytes; what does not read that way takes the general way below.
    const std::string_view bytes(text, size_t(size));
    double dateTime;
    if (IsDateTimeType(type) && AsciiTextToDateTime(bytes, dateTime)) return DateTimeValue(type, dateTime);
    qint64 scaled;
    // Only ftBCD is tried here: ftCurrency may come with currency signs and group marks, which
    // ParseScaled refuses and TextToValue strips first.
    if (type == TFieldType::ftBCD && ParseScaled(bytes, scaled)) return Variant::FromCurrencyScaled(scaled);
    // Other texts of these types are short and plain ASCII: read in place, without a string of
    // their own.
    constexpr int kShortText = 64;
    // An ASCII byte has the same value in UTF-16, so a plain copy is enough. The buffer ends with
    // this function, and TextToValue makes its strings as copies of it.
    if (size <= kShortText && std::all_of(text, text + size, [](char c) { return uchar(c) < 0x80; })) {
        char16_t wide[kShortText];
        std::copy(text, text + size, wide);
        return TextToValue(type, QStringView(wide, size));
    }
    // Reached by longer texts and by those with bytes outside ASCII, which need real decoding.
    return TextToValue(type, Utf8Text(text, size));
}
