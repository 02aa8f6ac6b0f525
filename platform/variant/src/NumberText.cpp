// Numbers to text and back with the platform's rules.

#include "FloatDigits.h"
#include "variant/Exceptions.h"
#include "variant/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// --- decimal digits ---

FloatDigits FloatDigits::Of(double value, int precision) {
    FloatDigits f;
    f.negative = std::signbit(value);
    if (value == 0) {
        f.negative = false;
        return f;
    }
    precision = std::clamp(precision, 1, 17);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') f.digits.append(*p);
    f.exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    while (!f.digits.isEmpty() && f.digits.endsWith('0')) f.digits.chop(1);
    if (f.digits.isEmpty()) f.exponent = 0;
    return f;
}

void FloatDigits::RoundTo(int count) {
    if (count >= digits.size()) return;
    if (count < 0) {
        digits.clear();
        exponent = 0;
        return;
    }
    const bool up = digits[count] >= '5';
    digits.truncate(count);
    if (up) {
        int i = count - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            digits[i] = static_cast<char>(digits[i] + 1);
        } else {
            digits.prepend('1');
            ++exponent;
        }
    }
    while (!digits.isEmpty() && digits.endsWith('0')) digits.chop(1);
    if (digits.isEmpty()) exponent = 0;
}

QString FloatDigits::IntegerPart() const {
    QString s;
    for (int i = 0; i < exponent; ++i) s.append(QLatin1Char(DigitAt(i)));
    return s;
}

QString FloatDigits::FractionPart(int decimals) const {
    QString s;
    for (int k = 0; k < decimals; ++k) s.append(QLatin1Char(DigitAt(exponent + k)));
    return s;
}

QString GroupThousands(const QString& digits, QChar separator) {
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.append(separator);
        out.append(digits[i]);
    }
    return out;
}

// --- integers ---

QString IntToStr(qint64 value) { return QString::number(value); }

QString IntToHex(qint64 value, int digits) {
    return QString::number(static_cast<quint64>(value), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

bool TryStrToInt64(const QString& text, qint64& value) {
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) negative = t[i++] == QLatin1Char('-');
    bool hex = false;
    if (i < t.size() && t[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < t.size() && t[i] == QLatin1Char('0') && (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    if (i >= t.size()) return false;
    quint64 v = 0;
    const quint64 limit = hex ? std::numeric_limits<quint64>::max() : quint64(std::numeric_limits<qint64>::max()) + 1;
    const quint64 base = hex ? 16 : 10;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        quint64 d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return false;
        if (v > (limit - d) / base) return false;
        v = v * base + d;
    }
    if (!hex && !negative && v > quint64(std::numeric_limits<qint64>::max())) return false;
    value = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
    return true;
}

bool TryStrToInt(const QString& text, int& value) {
    qint64 v;
    if (!TryStrToInt64(text, v)) return false;
    const QString t = text.trimmed();
    const bool hex = t.contains(QLatin1Char('$')) || t.contains(QLatin1String("0x"), Qt::CaseInsensitive);
    if (hex && v >= 0 && v <= std::numeric_limits<quint32>::max()) v = static_cast<qint32>(static_cast<quint32>(v));
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
}

qint64 StrToInt64(const QString& text) {
    qint64 v;
    if (!TryStrToInt64(text, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToInt(const QString& text) {
    int v;
    if (!TryStrToInt(text, v)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntDef(const QString& text, int def) {
    int v;
    return TryStrToInt(text, v) ? v : def;
}

// --- floats to text ---

namespace {

QString SpecialText(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString ExponentText(int exponent, bool alwaysSign, int minDigits) {
    QString s = QString::number(std::abs(exponent)).rightJustified(std::clamp(minDigits, 0, 4), QLatin1Char('0'));
    if (exponent < 0) return QLatin1Char('-') + s;
    return alwaysSign ? QLatin1Char('+') + s : s;
}

QString General(const FloatDigits& f, int precision, int digits, QChar sep) {
    if (f.IsZero()) return QStringLiteral("0");
    QString s;
    if (f.exponent > precision || f.exponent < -3) {
        s = QLatin1Char(f.digits[0]);
        if (f.digits.size() > 1) s += sep + QString::fromLatin1(f.digits.mid(1));
        s += QLatin1Char('E') + ExponentText(f.exponent - 1, false, digits);
    } else {
        s = f.exponent > 0 ? f.IntegerPart() : QStringLiteral("0");
        const int decimals = f.digits.size() - f.exponent;
        if (decimals > 0) s += sep + f.FractionPart(decimals);
    }
    return f.negative ? QLatin1Char('-') + s : s;
}

QString Exponent(const FloatDigits& f, int precision, int digits, QChar sep) {
    QString mantissa(QLatin1Char(f.DigitAt(0)));
    if (precision > 1) {
        mantissa += sep;
        for (int i = 1; i < precision; ++i) mantissa += QLatin1Char(f.DigitAt(i));
    }
    const QString s = mantissa + QLatin1Char('E') + ExponentText(f.IsZero() ? 0 : f.exponent - 1, true, digits);
    return f.negative ? QLatin1Char('-') + s : s;
}

QString Currency(const QString& n, bool negative, const TFormatSettings& fs) {
    const QString& c = fs.CurrencyString;
    const QString sp = QStringLiteral(" ");
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0: return c + n;
        case 2: return c + sp + n;
        case 3: return n + sp + c;
        default: return n + c;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return QLatin1Char('(') + c + n + QLatin1Char(')');
    case 1: return QLatin1Char('-') + c + n;
    case 2: return c + QLatin1Char('-') + n;
    case 3: return c + n + QLatin1Char('-');
    case 4: return QLatin1Char('(') + n + c + QLatin1Char(')');
    case 6: return n + QLatin1Char('-') + c;
    case 7: return n + c + QLatin1Char('-');
    case 8: return QLatin1Char('-') + n + sp + c;
    case 9: return QLatin1Char('-') + c + sp + n;
    case 10: return n + sp + c + QLatin1Char('-');
    case 11: return c + sp + n + QLatin1Char('-');
    case 12: return c + sp + QLatin1Char('-') + n;
    case 13: return n + QLatin1Char('-') + sp + c;
    case 14: return QLatin1Char('(') + c + sp + n + QLatin1Char(')');
    case 15: return QLatin1Char('(') + n + sp + c + QLatin1Char(')');
    default: return QLatin1Char('-') + n + c;
    }
}

}  // namespace

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialText(value);
    precision = std::clamp(precision, 1, 18);
    FloatDigits f = FloatDigits::Of(value, precision);
    switch (format) {
    case TFloatFormat::ffGeneral: return General(f, precision, digits, fs.DecimalSeparator);
    case TFloatFormat::ffExponent: return Exponent(f, precision, digits, fs.DecimalSeparator);
    default: break;
    }
    if (f.exponent > precision) return General(f, precision, 0, fs.DecimalSeparator);
    digits = std::clamp(digits, 0, 18);
    f.RoundTo(f.exponent + digits);
    QString integer = f.exponent > 0 ? f.IntegerPart() : QStringLiteral("0");
    if (format != TFloatFormat::ffFixed) integer = GroupThousands(integer, fs.ThousandSeparator);
    QString s = digits > 0 ? integer + fs.DecimalSeparator + f.FractionPart(digits) : integer;
    const bool negative = f.negative && !f.IsZero();
    if (format == TFloatFormat::ffCurrency) return Currency(s, negative, fs);
    return negative ? QLatin1Char('-') + s : s;
}

QString FloatToStr(double value, const TFormatSettings& fs) {
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

QString CurrToStr(qint64 scaled, const TFormatSettings& fs) {
    const quint64 a = scaled < 0 ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    QString s = QString::number(a / 10000);
    QString frac = QString::number(a % 10000).rightJustified(4, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    if (!frac.isEmpty()) s += fs.DecimalSeparator + frac;
    return scaled < 0 ? QLatin1Char('-') + s : s;
}

// --- text to floats ---

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs) {
    const QString t = text.trimmed();
    QByteArray ascii;
    ascii.reserve(t.size());
    int i = 0, mantissaDigits = 0;
    auto sign = [&] {
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ascii.append(char(t[i++].unicode()));
    };
    auto digits = [&] {
        int n = 0;
        for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i, ++n) ascii.append(char(t[i].unicode()));
        return n;
    };
    sign();
    mantissaDigits += digits();
    if (i < t.size() && (t[i] == fs.DecimalSeparator || t[i] == QLatin1Char('.'))) {
        ascii.append('.');
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) return false;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ascii.append('e');
        ++i;
        sign();
        if (digits() == 0) return false;
    }
    if (i != t.size()) return false;
    bool ok = false;
    const double v = ascii.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(text, v, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double StrToFloatDef(const QString& text, double def, const TFormatSettings& fs) {
    double v;
    return TryStrToFloat(text, v, fs) ? v : def;
}
