// Format with the platform's specifiers over variant arguments.

#include "variant/Exceptions.h"
#include "variant/SysUtils.h"

#include <limits>

namespace {

// Parses the format in one pass: Run copies plain text and hands each specifier to Specifier,
// which moves m_pos past it and m_arg past the arguments it takes. The object keeps references to
// its inputs and does not reset m_arg, so an instance serves a single Run within the call that
// made it.
class Formatter {
public:
    Formatter(const QString& format, const std::vector<Variant>& args, const TFormatSettings& fs)
        : m_format(format), m_args(args), m_fs(fs) {}

    QString Run() {
        QString out;
        const int n = m_format.size();
        for (m_pos = 0; m_pos < n;) {
            const QChar c = m_format[m_pos++];
            if (c != QLatin1Char('%')) {
                out += c;
                continue;
            }
            if (m_pos < n && m_format[m_pos] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++m_pos;
                continue;
            }
            out += Specifier();
        }
        return out;
    }

private:
    [[noreturn]] void Fail() const {
        throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(m_format));
    }

    // At the end of the format a null QChar comes back, which matches none of the tested
    // characters, so parsing stops there.
    QChar Peek() const { return m_pos < m_format.size() ? m_format[m_pos] : QChar(); }

    const Variant& NextArg() {
        // The index may come from the format itself ('%7:d'), so it is checked at each use.
        if (m_arg < 0 || m_arg >= static_cast<int>(m_args.size())) Fail();
        return m_args[m_arg++];
    }

    // A number, '*' (taken from the arguments) or nothing (-1).
    int Count() {
        if (Peek() == QLatin1Char('*')) {
            ++m_pos;
            const Variant& v = NextArg();
            if (!v.IsOrdinal() || v.VarType() == varBoolean) Fail();
            // A negative '*' becomes -1, the same as no number, and a huge one is cut to 4096,
            // where written digits above 4096 fail.
            return static_cast<int>(std::clamp<qint64>(v.ToInt64(), -1, 4096));
        }
        int value = -1;
        while (Peek() >= QLatin1Char('0') && Peek() <= QLatin1Char('9')) {
            value = std::max(value, 0) * 10 + (m_format[m_pos++].unicode() - '0');
            // Tested after each digit, so value cannot overflow on a long run of them.
            if (value > 4096) Fail();
        }
        return value;
    }

    qint64 IntegerArg(bool& wide) {
        const Variant& v = NextArg();
        qint64 i;
        if (v.IsOrdinal() && v.VarType() != varBoolean) {
            // Tells 'u' and 'x' whether to keep 64 bits or show the value as 32.
            wide = v.VarType() == varInt64;
            return v.ToInt64();
        }
        if (v.IsString() && TryStrToInt64(v.ToString(), i)) {
            wide = i < std::numeric_limits<qint32>::min() || i > std::numeric_limits<quint32>::max();
            return i;
        }
        Fail();
    }

    double FloatArg() {
        const Variant& v = NextArg();
        double d;
        if (v.IsNumeric()) return v.ToDouble();
        if (v.IsString() && TryStrToFloat(v.ToString(), d, m_fs)) return d;
        Fail();
    }

    QString Specifier() {
        // May be an index or a width; the character after it decides. '%2:-8.3f' means argument 2,
        // left-aligned, width 8, precision 3.
        int first = Count();
        if (Peek() == QLatin1Char(':')) {
            ++m_pos;
            // Later specifiers go on from this index: '%1:d %d' takes arguments 1 and 2. A bare
            // ':' means index 0.
            m_arg = std::max(first, 0);
            first = -1;
        }
        bool left = false;
        if (first < 0 && Peek() == QLatin1Char('-')) {
            left = true;
            ++m_pos;
        }
        const int width = first >= 0 ? first : Count();
        int precision = -1;
        if (Peek() == QLatin1Char('.')) {
            ++m_pos;
            precision = std::max(Count(), 0);
        }
        if (m_pos >= m_format.size()) Fail();
        const QChar type = m_format[m_pos++].toLower();
        QString text;
        bool wide = false;
        switch (type.unicode()) {
        case 'd': {
            const qint64 v = IntegerArg(wide);
            // Negating as unsigned also works for the lowest qint64, whose magnitude has no signed
            // form.
            text = QString::number(v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v));
            // The zeros go in before the sign, so '%.3d' turns -5 into -005.
            if (precision > text.size()) text = text.rightJustified(precision, QLatin1Char('0'));
            if (v < 0) text.prepend(QLatin1Char('-'));
            break;
        }
        case 'u':
        case 'x': {
            const qint64 v = IntegerArg(wide);
            // A 32-bit -1 shows as FFFFFFFF; without the narrowing, sign extension would give
            // sixteen F's.
            const quint64 u = wide ? static_cast<quint64>(v) : static_cast<quint32>(v);
            text = type == QLatin1Char('u') ? QString::number(u) : QString::number(u, 16).toUpper();
            if (precision > text.size()) text = text.rightJustified(precision, QLatin1Char('0'));
            break;
        }
        case 'e':
            // For 'e' and 'g' the precision is FloatToStrF's third argument; for 'f', 'n' and 'm'
            // the third stays 15 and the precision is the fourth.
            text = FloatToStrF(FloatArg(), TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3, m_fs);
            break;
        case 'f':
            text = FloatToStrF(FloatArg(), TFloatFormat::ffFixed, 15, precision < 0 ? 2 : precision, m_fs);
            break;
        case 'g':
            text = FloatToStrF(FloatArg(), TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 3, m_fs);
            break;
        case 'n':
            text = FloatToStrF(FloatArg(), TFloatFormat::ffNumber, 15, precision < 0 ? 2 : precision, m_fs);
            break;
        case 'm':
            text = FloatToStrF(FloatArg(), TFloatFormat::ffCurrency, 15,
                               precision < 0 ? m_fs.CurrencyDecimals : precision, m_fs);
            break;
        case 'p': {
            const Variant& v = NextArg();
            quint64 address = 0;
            // ToQObject is asked when ToObject gives null; if both are null the address prints as
            // 00000000.
            if (v.IsObject()) address = reinterpret_cast<quintptr>(v.ToObject() ? static_cast<const void*>(v.ToObject())
                                                                                   : static_cast<const void*>(v.ToQObject()));
            else if (v.IsOrdinal()) address = static_cast<quint64>(v.ToInt64());
            else Fail();
            text = QString::number(address, 16).toUpper().rightJustified(8, QLatin1Char('0'));
            break;
        }
        case 's': {
            const Variant& v = NextArg();
            if (v.IsArray() || v.IsObject() || v.VarType() == varUnknown || v.VarType() == varDispatch) Fail();
            try {
                text = VarToStr(v);
            } catch (const EVariantError&) {
                Fail();
            }
            // For text the precision is a maximum length: '%.3s' of abcdef gives abc.
            if (precision >= 0 && precision < text.size()) text.truncate(precision);
            break;
        }
        default: Fail();
        }
        // Width is a minimum filled with spaces, so '%05d' of 42 gives three spaces and 42, and
        // longer text is not cut.
        if (width > text.size()) text = left ? text.leftJustified(width) : text.rightJustified(width);
        return text;
    }

    const QString& m_format;
    const std::vector<Variant>& m_args;
    const TFormatSettings& m_fs;
    int m_pos = 0;
    int m_arg = 0;
};

}  // namespace

QString Format(const QString& format, const std::vector<Variant>& args, const TFormatSettings& fs) {
    return Formatter(format, args, fs).Run();
}
