// FormatFloat: picture formats with digit placeholders, sections and scientific notation.

#include "FloatDigits.h"
#include "variant/SysUtils.h"

#include <cmath>

namespace {

bool IsQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

// Splits the format at ';' outside quoted text.
QStringList Sections(const QString& format) {
    // Starting with one empty section means sections[0] exists whatever the format holds.
    QStringList out{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out.append(QString());
            continue;
        }
        // Quotes stay in the section, because Picture and Emit look for them again; an unclosed
        // one takes in the rest of the format, ';' included.
        out.last().append(c);
    }
    return out;
}

// The sign is required, so an E or e without one stays literal text.
bool IsExponentAt(const QString& s, int i) {
    return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size() &&
           (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// What a section asks for, read in one pass.
struct Picture {
    int intPlaceholders = 0;
    int intZeros = 0;        // minimum integer digits
    int fracPlaceholders = 0;
    int fracZeros = 0;       // minimum fraction digits
    bool thousands = false;
    bool scientific = false;
    bool exponentSign = false;
    int exponentDigits = 0;

    // Counts what Render needs before any digit is made. For '#,##0.00' it finds four integer
    // places with one forced, two fraction places both forced, and thousands.
    explicit Picture(const QString& s) {
        int firstZero = -1;
        bool point = false;
        for (int i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (IsQuote(c)) {
                const int end = s.indexOf(c, i + 1);
                i = end < 0 ? s.size() : end;
            } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                if (!point) {
                    if (c == QLatin1Char('0') && firstZero < 0) firstZero = intPlaceholders;
                    ++intPlaceholders;
                } else {
                    ++fracPlaceholders;
                    // Places up to the last '0' are forced, so '0.0#0#' needs at least three
                    // fraction digits.
                    if (c == QLatin1Char('0')) fracZeros = fracPlaceholders;
                }
            } else if (c == QLatin1Char('.')) {
                point = true;
            } else if (c == QLatin1Char(',')) {
                if (!point) thousands = true;
            } else if (IsExponentAt(s, i)) {
                scientific = true;
                exponentSign = s[i + 1] == QLatin1Char('+');
                for (i += 2; i < s.size() && s[i] == QLatin1Char('0'); ++i) ++exponentDigits;
                break;
            }
        }
        // Places from the first '0' to the point are forced, so '#0##' needs at least three
        // integer digits.
        if (firstZero >= 0) intZeros = intPlaceholders - firstZero;
    }
};

// Digits trimmed to the picture's minimums, without separators or the value's sign. The zero flag
// refers to the rounded value, and FormatFloat uses it to choose the third section and to drop the
// minus.
struct Rendered {
    QString integer;
    QString fraction;
    QString exponent;
    bool zero = true;
};

Rendered Render(const Picture& p, double value) {
    Rendered r;
    if (p.scientific) {
        const int significant = std::max(1, p.intPlaceholders + p.fracPlaceholders);
        FloatDigits f = FloatDigits::Of(value, 15);
        f.RoundTo(significant);
        r.zero = f.IsZero();
        for (int i = 0; i < p.intPlaceholders; ++i) r.integer += QLatin1Char(f.DigitAt(i));
        for (int i = 0; i < p.fracPlaceholders; ++i) r.fraction += QLatin1Char(f.DigitAt(p.intPlaceholders + i));
        // The digits stand for 0.d1d2... x 10^exponent, so each integer place lowers the exponent
        // by one. With '0.00E+00', 1234.5 has exponent 4 and gives 1.23E+03; with no integer place
        // the two adjustments cancel and '.00E+00' gives .12E+04.
        const int e = r.zero ? 0 : f.exponent - std::max(1, p.intPlaceholders) + (p.intPlaceholders == 0 ? 1 : 0);
        QString digits = QString::number(std::abs(e)).rightJustified(p.exponentDigits, QLatin1Char('0'));
        r.exponent = e < 0 ? QLatin1Char('-') + digits : (p.exponentSign ? QLatin1Char('+') + digits : digits);
    } else {
        FloatDigits f = FloatDigits::Of(value, 15);
        // Turns decimals into significant digits: 1234.567 has exponent 4, so two decimals keep
        // six digits, 1234.57. For 0.006 the count is 0 and the carry alone is left, 0.01.
        f.RoundTo(f.exponent + p.fracPlaceholders);
        r.zero = f.IsZero();
        r.integer = f.IntegerPart();
        r.fraction = f.FractionPart(p.fracPlaceholders);
    }
    // Pads to the forced places first, then strips zeros beyond them: '#.##' shows 0.5 as .5 and
    // '0.00' as 0.50 (with a point as separator).
    if (r.integer.size() < p.intZeros) r.integer = r.integer.rightJustified(p.intZeros, QLatin1Char('0'));
    while (r.integer.size() > p.intZeros && r.integer.startsWith(QLatin1Char('0'))) r.integer.remove(0, 1);
    while (r.fraction.size() > p.fracZeros && r.fraction.endsWith(QLatin1Char('0'))) r.fraction.chop(1);
    return r;
}

QString Emit(const QString& s, const Picture& p, const Rendered& r, const TFormatSettings& fs) {
    QString out;
    const QString integer = p.thousands ? GroupThousands(r.integer, fs.ThousandSeparator) : r.integer;
    int intIndex = 0, fracIndex = 0;
    bool point = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsQuote(c)) {
            const int end = s.indexOf(c, i + 1);
            out += s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            i = end < 0 ? s.size() : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!point) {
                const int k = intIndex++;
                if (p.thousands) {
                    // The whole grouped number goes out at the first place and the other integer
                    // places add nothing, so literals between them follow the number.
                    if (k == 0) out += integer;
                } else {
                    // Lines up the last digit with the last place; the first place also takes the
                    // digits that have no place of their own. 1234567 in '00-00' gives 12345-67.
                    const int pos = r.integer.size() - p.intPlaceholders + k;
                    if (k == 0) out += r.integer.left(std::max(0, pos + 1));
                    else if (pos >= 0) out += r.integer[pos];
                }
            } else {
                if (fracIndex < r.fraction.size()) out += r.fraction[fracIndex];
                ++fracIndex;
            }
        } else if (c == QLatin1Char('.')) {
            // No separator without fraction digits, so '0.##' shows 2 as 2.
            if (!point && !r.fraction.isEmpty()) out += fs.DecimalSeparator;
            point = true;
        } else if (c == QLatin1Char(',')) {
            continue;
        } else if (IsExponentAt(s, i)) {
            // r.exponent already holds the sign and digits, so the sign and zeros of the picture
            // are skipped here.
            out += c + r.exponent;
            ++i;
            while (i + 1 < s.size() && s[i + 1] == QLatin1Char('0')) ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs) {
    if (!std::isfinite(value) || format.isEmpty()) return FloatToStr(value, fs);
    const QStringList sections = Sections(format);
    const bool negative = value < 0;
    QString section = sections[0];
    bool sign = negative;
    // A negative section supplies its own sign, such as brackets; if it is missing or empty, the
    // first section is used with a minus.
    if (negative && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        sign = false;
    }
    Picture picture(section);
    Rendered rendered = Render(picture, std::fabs(value));
    // Tested after rounding: -0.001 with '0.00;(0.00);none' first renders as zero in the second
    // section and then comes out as none.
    if (rendered.zero && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
        sign = false;
        picture = Picture(section);
        rendered = Render(picture, 0);
    }
    const QString text = Emit(section, picture, rendered, fs);
    // A value rounded to zero loses its minus: -0.001 with '0.00' gives 0.00.
    return sign && !rendered.zero ? QLatin1Char('-') + text : text;
}
