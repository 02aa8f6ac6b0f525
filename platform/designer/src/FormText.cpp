// The text form of a form stream: its writer and its reader.

#include "designer/FormStream.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using TKind = TFormValue::TKind;

constexpr int kIndent = 2;
constexpr int kTextPiece = 64; // characters of a text on one line
constexpr int kHexLine = 32;   // bytes of binary data on one line

// ---- writer ------------------------------------------------------------------------------------

template <class F> QString Shortest(F value) {
    // Infinity and NaN are refused because Number() in the reader has no spelling for them.
    if (!std::isfinite(value))
        throw EWriteError(QStringLiteral("Число %1 не записывается в текст формы").arg(double(value)));
    char buffer[64];
    // With no precision given, to_chars writes the fewest digits that read back to the same value
    // of that type: a float 0.1 gives 0.1, not the long tail it has as a double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Number() takes a token with no dot or exponent for an integer, so 5 is written as 5.0 to
    // stay a real.
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

QString CurrencyText(qint64 scaled) {
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic avoids overflow for the lowest qint64, whose magnitude does
    // not fit a signed one.
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.size() > 1 && fraction.endsWith(u'0'))
        fraction.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 10000) + u'.' +
           fraction + u'c';
}

// Tells whether the UTF-16 unit at i is half of a pair whose other half is missing. It looks at
// the whole text, so a piece boundary does not affect the answer.
bool LoneSurrogate(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate()) return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate()) return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// One piece of a text: quoted runs and #n characters.
QString TextPiece(const QString& text, qsizetype from, qsizetype to) {
    QString out;
    bool quoted = false;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        // The reader refuses a line break inside quotes, and a lone surrogate has no valid UTF-8
        // form, so such characters go out as codes and end the open run: a, line feed, b becomes
        // 'a'#10'b'.
        if (c.unicode() < 32 || LoneSurrogate(text, i)) {
            if (quoted) out += u'\'';
            quoted = false;
            out += u'#' + QString::number(c.unicode());
            continue;
        }
        if (!quoted) out += u'\'';
        quoted = true;
        out += c;
        if (c == u'\'') out += u'\'';
    }
    if (quoted) out += u'\'';
    return out;
}

// Walks an object tree recursively and appends to m_out. TextReader tells the kinds of value apart
// by first character, suffix, dot or exponent, so a change of spelling here needs the matching one
// there. A second Object() call on the same writer adds to the same text.
class TextWriter {
public:
    QString Result() const { return m_out; }

    void Object(const TFormObject& object, int level) {
        Line(level, QStringLiteral("object ") +
                        (object.name.isEmpty() ? object.className
                                               : object.name + QStringLiteral(": ") + object.className));
        Properties(object.properties, level + 1);
        for (const TFormObject& child : object.children)
            Object(child, level + 1);
        Line(level, QStringLiteral("end"));
    }

private:
    void Line(int level, const QString& text) { m_out += QString(level * kIndent, u' ') + text + u'\n'; }

    void Properties(const std::vector<TFormProperty>& properties, int level) {
        for (const TFormProperty& p : properties) {
            m_out += QString(level * kIndent, u' ') + p.name + QStringLiteral(" = ");
            Value(p.value, level);
            m_out += u'\n';
        }
    }

    // The value after what is on the line already; continuation lines at level + 1.
    void Value(const TFormValue& v, int level) {
        const QString inner((level + 1) * kIndent, u' ');
        switch (v.kind) {
        case TKind::Integer:
            m_out += QString::number(v.integer);
            break;
        case TKind::Float:
            m_out += Shortest(v.number);
            break;
        case TKind::Single:
            m_out += Shortest(float(v.number)) + u's';
            break;
        case TKind::Currency:
            m_out += CurrencyText(v.integer);
            break;
        case TKind::Date:
            m_out += Shortest(v.number) + u'd';
            break;
        case TKind::Ident:
            m_out += v.text;
            break;
        case TKind::Set:
            m_out += u'[' + v.names.join(QStringLiteral(", ")) + u']';
            break;
        case TKind::String:
            // The loop below writes nothing for an empty text, which would leave the property with
            // no value to read.
            if (v.text.isEmpty()) {
                m_out += QStringLiteral("''");
                break;
            }
            for (qsizetype from = 0; from < v.text.size();) {
                qsizetype to = std::min(v.text.size(), from + kTextPiece);
                if (to < v.text.size() && v.text[to - 1].isHighSurrogate()) --to; // a pair stays whole
                if (from > 0) m_out += QStringLiteral(" +\n") + inner;
                m_out += TextPiece(v.text, from, to);
                from = to;
            }
            break;
        case TKind::List:
            m_out += u'(';
            for (const TFormValue& item : v.items) {
                m_out += u'\n' + inner;
                Value(item, level + 1);
            }
            m_out += u')';
            break;
        case TKind::Collection:
            m_out += u'<';
            for (const TFormItem& item : v.collection) {
                m_out += u'\n' + inner + QStringLiteral("item");
                // The index is written only when the item has one, so an absent index stays apart
                // from an index of 0.
                if (item.order) m_out += QStringLiteral(" [%1]").arg(*item.order);
                m_out += u'\n';
                Properties(item.properties, level + 2);
                m_out += inner + QStringLiteral("end");
            }
            m_out += u'>';
            break;
        case TKind::Binary:
            m_out += u'{';
            for (qsizetype from = 0; from < v.bytes.size(); from += kHexLine)
                m_out += u'\n' + inner + QString::fromLatin1(v.bytes.mid(from, kHexLine).toHex().toUpper());
            m_out += u'}';
            break;
        }
    }

    QString m_out;
};

// ---- reader ------------------------------------------------------------------------------------

bool IdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}

// The dot makes a compound name such as Font.Size one word.
bool IdentChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

// Reads the text in one pass from m_pos by recursive descent: Object() reads properties and nested
// objects, Value() picks a method by the first character, and lists and collections come back to
// Value(). Line breaks are passed by Skip(), which counts them in m_line; a method that stepped
// over one itself would make the line numbers in errors wrong. The first error throws EReadError,
// with no partial result.
class TextReader {
public:
    explicit TextReader(const QString& text) : m_text(text) {
        // A byte order mark is not whitespace, so Skip() would stop at it and the word object
        // would not be found.
        if (m_text.startsWith(QChar(0xFEFF))) m_pos = 1;
    }

    // Takes exactly one object with nothing but whitespace after it; Objects() takes any number,
    // even none.
    TFormObject Form() {
        TFormObject form = Next();
        Skip();
        if (m_pos < m_text.size()) Fail(QStringLiteral("лишний текст после конца формы"));
        return form;
    }

    std::vector<TFormObject> Objects() {
        std::vector<TFormObject> objects;
        for (Skip(); m_pos < m_text.size(); Skip())
            objects.push_back(Next());
        return objects;
    }

private:
    [[noreturn]] void Fail(const QString& what) const {
        throw EReadError(QStringLiteral("Ошибка в тексте формы, строка %1: %2").arg(m_line).arg(what));
    }

    // Objects and values, nested ones included, pass their depth here, so the limit bounds the
    // recursion whatever the input.
    void Deeper(int depth) const {
        if (depth > kFormMaxDepth) Fail(QStringLiteral("слишком глубокая вложенность"));
    }

    void Skip() {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u'\n')
                ++m_line;
            else if (!c.isSpace())
                return;
            ++m_pos;
        }
    }

    // At the end this gives the null character, which matches no expected one. A U+0000 in the
    // text looks the same, so loops that must notice the end compare m_pos instead.
    QChar Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : QChar(); }

    void Expect(QChar c) {
        Skip();
        if (Peek() != c) Fail(QStringLiteral("ожидается «%1»").arg(c));
        ++m_pos;
    }

    // An identifier (with dots); empty when none stands here.
    QString Word() {
        Skip();
        const qsizetype from = m_pos;
        if (!IdentStart(Peek())) return QString();
        while (m_pos < m_text.size() && IdentChar(m_text[m_pos]))
            ++m_pos;
        return m_text.mid(from, m_pos - from);
    }

    QString Name(const QString& what) {
        const QString name = Word();
        if (name.isEmpty()) Fail(QStringLiteral("ожидается %1").arg(what));
        return name;
    }

    TFormObject Next() {
        Skip();
        if (Word().compare(QStringLiteral("object"), Qt::CaseInsensitive) != 0)
            Fail(QStringLiteral("ожидается слово object"));
        return Object(1);
    }

    // After "object".
    TFormObject Object(int depth) {
        Deeper(depth);
        TFormObject object;
        const QString first = Name(QStringLiteral("имя объекта"));
        object.line = m_line;
        Skip();
        // A colon shows that the first word was the name: Button1: TButton gives both, a lone
        // TButton only the class.
        if (Peek() == u':') {
            ++m_pos;
            object.name = first;
            object.className = Name(QStringLiteral("имя класса"));
        } else {
            object.className = first;
        }
        // Properties and child objects may come in any mix. The words end and object are tested
        // first and so cannot be property names. A text that stops early leaves the loop through
        // Name(), which fails on an empty word.
        for (;;) {
            const QString word = Name(QStringLiteral("свойство, object или end"));
            if (word.compare(QStringLiteral("end"), Qt::CaseInsensitive) == 0) return object;
            if (word.compare(QStringLiteral("object"), Qt::CaseInsensitive) == 0) {
                object.children.push_back(Object(depth + 1));
                continue;
            }
            // The line of the property's name, since its value may run over many lines.
            const int line = m_line;
            Expect(u'=');
            object.properties.push_back({word, Value(depth + 1), line});
        }
    }

    TFormValue Value(int depth) {
        Deeper(depth);
        Skip();
        const QChar c = Peek();
        if (c == u'\'' || c == u'#') return Text();
        if (c == u'-' || c == u'+' || c == u'$' || c.isDigit()) return Number();
        if (IdentStart(c)) return FormIdent(Word());
        // Set(), List(), Collection() and Binary() start after their opening bracket, while
        // Text(), Number() and Word() need their first character still ahead.
        ++m_pos;
        if (c == u'[') return Set();
        if (c == u'(') return List(depth);
        if (c == u'<') return Collection(depth);
        if (c == u'{') return Binary();
        --m_pos;
        Fail(QStringLiteral("недопустимое значение свойства"));
    }

    // Joins quoted runs and # codes that touch, and pieces linked by a plus, into one string:
    // 'It''s'#33 gives It's! Value() has already seen a quote or # here.
    TFormValue Text() {
        QString text;
        for (;;) {
            const QChar c = Peek();
            if (c == u'\'') {
                ++m_pos;
                for (;;) {
                    // A quoted run must close on its own line, so a missing quote is reported
                    // where it happened and does not swallow the rest of the form.
                    if (m_pos >= m_text.size() || m_text[m_pos] == u'\n')
                        Fail(QStringLiteral("незакрытая строка"));
                    const QChar q = m_text[m_pos++];
                    if (q != u'\'') {
                        text += q;
                    } else if (Peek() == u'\'') {
                        text += q;
                        ++m_pos;
                    } else {
                        break;
                    }
                }
            } else if (c == u'#') {
                ++m_pos;
                const qint64 code = Integer();
                // One code is one UTF-16 unit. A character past U+FFFF takes two, so U+1F600 is
                // #55357#56832.
                if (code < 0 || code > 0xFFFF) Fail(QStringLiteral("недопустимый код символа"));
                text += QChar(char16_t(code));
            } else {
                // "+" joins the next piece, which may stand on the next line.
                const qsizetype pos = m_pos;
                const int line = m_line;
                Skip();
                if (Peek() == u'+') {
                    ++m_pos;
                    Skip();
                    if (Peek() == u'\'' || Peek() == u'#') continue;
                    Fail(QStringLiteral("после «+» ожидается строка"));
                }
                // No plus followed, so the whitespace passed in the search is given back. The line
                // count must go back with it, or those lines would be counted twice.
                m_pos = pos;
                m_line = line;
                return FormString(text);
            }
        }
    }

    // Digits (or $hex) with no sign.
    qint64 Integer() {
        const bool hex = Peek() == u'$';
        if (hex) ++m_pos;
        const qsizetype from = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos].unicode() < 128 &&
               (hex ? isxdigit(m_text[m_pos].unicode()) : isdigit(m_text[m_pos].unicode())))
            ++m_pos;
        bool ok = false;
        const qint64 value = m_text.mid(from, m_pos - from).toLongLong(&ok, hex ? 16 : 10);
        if (!ok) Fail(QStringLiteral("недопустимое число"));
        return value;
    }

    // Collects the token first and settles its kind afterwards: 7 is an Integer, 7.0 a Float, 7s a
    // Single, 7d a Date and 7c a Currency. A $ number is an Integer and takes no suffix.
    TFormValue Number() {
        const qsizetype from = m_pos;
        if (Peek() == u'$') {
            TFormValue v = FormInteger(Integer());
            return v;
        }
        if (Peek() == u'-' || Peek() == u'+') ++m_pos;
        bool real = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.unicode() >= 128) break;
            if (c == u'.' || c == u'e' || c == u'E')
                real = true;
            else if ((c == u'-' || c == u'+') && (m_text[m_pos - 1] == u'e' || m_text[m_pos - 1] == u'E')) {
            } else if (!c.isDigit())
                break;
            ++m_pos;
        }
        const QByteArray token = m_text.mid(from, m_pos - from).toLatin1();
        const QChar suffix = Peek().toLower();
        if (suffix == u's' || suffix == u'c' || suffix == u'd') ++m_pos;
        // A letter, digit, underscore or dot straight after the number spoils it, so 12ab is not
        // read as 12 and a name.
        if (IdentChar(Peek())) Fail(QStringLiteral("недопустимое число"));
        TFormValue v;
        if (suffix == u'c') {
            v.kind = TKind::Currency;
            v.integer = Scaled(token);
            return v;
        }
        if (!real && suffix != u's' && suffix != u'd') {
            bool ok = false;
            v = FormInteger(token.toLongLong(&ok));
            if (!ok) Fail(QStringLiteral("недопустимое число"));
            return v;
        }
        const char* begin = token.constData() + (token.startsWith('+') ? 1 : 0);
        const char* end = token.constData() + token.size();
        if (suffix == u's') {
            float f = 0;
            // Parsed straight to float, so the value is rounded once and not first to double. The
            // end pointer shows a token read only in part: in 1.2.3 parsing stops after 1.2.
            const auto r = std::from_chars(begin, end, f);
            if (r.ec != std::errc() || r.ptr != end) Fail(QStringLiteral("недопустимое число"));
            v.kind = TKind::Single;
            v.number = f;
        } else {
            const auto r = std::from_chars(begin, end, v.number);
            if (r.ec != std::errc() || r.ptr != end) Fail(QStringLiteral("недопустимое число"));
            v.kind = suffix == u'd' ? TKind::Date : TKind::Float;
        }
        return v;
    }

    // A currency text as its value x 10000, exactly.
    qint64 Scaled(const QByteArray& token) {
        // No floating point is used and a fifth decimal is refused, so nothing is rounded: -1.25
        // gives whole 1 and fraction 25, padded to 2500, then 1 * 10000 + 2500 and the sign,
        // -12500.
        QByteArray t = token;
        const bool negative = t.startsWith('-');
        // The sign is kept aside because a whole part of 0 would lose it, as in -0.5.
        if (negative || t.startsWith('+')) t.remove(0, 1);
        const qsizetype dot = t.indexOf('.');
        const QByteArray whole = dot < 0 ? t : t.left(dot);
        QByteArray fraction = dot < 0 ? QByteArray() : t.mid(dot + 1);
        if (whole.isEmpty() || fraction.size() > 4 || t.contains('e') || t.contains('E'))
            Fail(QStringLiteral("недопустимое денежное число"));
        fraction = fraction.leftJustified(4, '0');
        bool okWhole = false, okFraction = false;
        const qint64 units = whole.toLongLong(&okWhole);
        const qint64 parts = fraction.toLongLong(&okFraction);
        // The limit is tested by division beforehand, since the multiplication below could itself
        // overflow.
        if (!okWhole || !okFraction || units > (std::numeric_limits<qint64>::max() - parts) / 10000)
            Fail(QStringLiteral("недопустимое денежное число"));
        const qint64 scaled = units * 10000 + parts;
        return negative ? -scaled : scaled;
    }

    // Names are parted by commas. [] is an empty set, and a comma must be followed by another
    // name, so [a,] fails.
    TFormValue Set() {
        TFormValue v;
        v.kind = TKind::Set;
        Skip();
        if (Peek() == u']') {
            ++m_pos;
            return v;
        }
        for (;;) {
            v.names << Name(QStringLiteral("элемент множества"));
            Skip();
            const QChar c = Peek();
            ++m_pos;
            if (c == u']') return v;
            if (c != u',') Fail(QStringLiteral("ожидается «,» или «]»"));
        }
    }

    // Items are parted by whitespace alone, and each may be of any kind, lists included.
    TFormValue List(int depth) {
        TFormValue v;
        v.kind = TKind::List;
        for (;;) {
            Skip();
            if (Peek() == u')') {
                ++m_pos;
                return v;
            }
            if (m_pos >= m_text.size()) Fail(QStringLiteral("незакрытый список"));
            v.items.push_back(Value(depth + 1));
        }
    }

    TFormValue Collection(int depth) {
        TFormValue v;
        v.kind = TKind::Collection;
        for (;;) {
            Skip();
            if (Peek() == u'>') {
                ++m_pos;
                return v;
            }
            if (Name(QStringLiteral("item")).compare(QStringLiteral("item"), Qt::CaseInsensitive) != 0)
                Fail(QStringLiteral("ожидается item"));
            TFormItem item;
            Skip();
            if (Peek() == u'[') {
                ++m_pos;
                Skip();
                const bool negative = Peek() == u'-';
                if (negative) ++m_pos;
                // Integer() takes no sign, so the minus is read here. Without brackets the order
                // stays unset.
                item.order = negative ? -Integer() : Integer();
                Expect(u']');
            }
            for (;;) {
                const QString word = Name(QStringLiteral("свойство или end"));
                if (word.compare(QStringLiteral("end"), Qt::CaseInsensitive) == 0) break;
                Expect(u'=');
                // Two levels deeper: one for the item, one for the value.
                item.properties.push_back({word, Value(depth + 2)});
            }
            v.collection.push_back(std::move(item));
        }
    }

    // Digits are gathered first and paired after, so whitespace may fall anywhere, even within a
    // byte.
    TFormValue Binary() {
        QByteArray hex;
        for (;;) {
            Skip();
            if (m_pos >= m_text.size()) Fail(QStringLiteral("незакрытые двоичные данные"));
            const QChar c = m_text[m_pos++];
            if (c == u'}') break;
            if (c.unicode() >= 128 || !isxdigit(c.unicode()))
                Fail(QStringLiteral("недопустимая шестнадцатеричная цифра"));
            hex += char(c.unicode());
        }
        // fromHex() does not report an odd count, so a lost digit would shift the bytes unnoticed.
        if (hex.size() % 2) Fail(QStringLiteral("нечётное число шестнадцатеричных цифр"));
        return FormBinary(QByteArray::fromHex(hex));
    }

    // Held by reference: the string must outlive the reader, which the functions below ensure by
    // using a temporary reader within one statement.
    const QString& m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
};

} // namespace

QString WriteFormText(const TFormObject& form) {
    TextWriter writer;
    writer.Object(form, 0);
    return writer.Result();
}

TFormObject ReadFormText(const QString& text) {
    CheckFormSize(text.size()); // a character is at least a byte of the file
    return TextReader(text).Form();
}

// Reads a run of objects with no common parent; blank text gives an empty vector.
std::vector<TFormObject> ReadFormTextObjects(const QString& text) {
    CheckFormSize(text.size());
    return TextReader(text).Objects();
}
