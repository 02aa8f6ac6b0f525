/*
 * Converts a component between its binary stream form and an editable text form. BinaryToText
 * walks the stream with a TReader and appends to one string; TextToBinary is a recursive descent
 * parser that feeds a TWriter as it goes. Their methods mirror each other (Object, Properties,
 * Value, Collection), so a change in the notation of one side needs the same change in the other.
 * Both limit nesting with a guard object and report malformed input by throwing, in which case no
 * partial result is returned.
 */
#include "corelib/ComponentText.h"

#include "corelib/Filer.h"
#include "corelib/QzParams.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr int MaxNesting = 64;
constexpr int BinaryBytesPerLine = 32;

bool IsIdentifier(QStringView text, bool dotted) {
    // Letters are judged by Unicode, so Cyrillic names pass as well.
    if (text.isEmpty() || !(text.front().isLetter() || text.front() == u'_')) return false;
    for (QChar c : text)
        if (!(c.isLetterOrNumber() || c == u'_' || (dotted && c == u'.'))) return false;
    return true;
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The four identifiers the writer turns into kinds of their own, in their spelling.
QString KindIdentifier(const QString& ident) {
    // Case is ignored and the listed spelling returned, so "TRUE" gives "True"; an empty result
    // means an ordinary identifier.
    for (const char16_t* name : {u"False", u"True", u"nil", u"Null"})
        if (ident.compare(QStringView(name), Qt::CaseInsensitive) == 0) return QString::fromUtf16(name);
    return QString();
}

// ---------------------------------------------------------------- binary to text

class BinaryToText {
public:
    explicit BinaryToText(const QByteArray& binary) : m_reader(binary), m_size(binary.size()) {}

    QString Convert() {
        m_reader.ReadSignature();
        Object(0);
        // The root component must use up the whole stream; leftover bytes are an error rather than
        // being dropped silently.
        if (m_reader.Position() != m_size)
            throw EReadError(QStringLiteral("Недопустимый формат потока компонента: данные после компонента"));
        return m_out;
    }

private:
    // Counts the Object and Value calls in progress, so a deeply nested stream ends in an error
    // instead of exhausting the stack. Both kinds share one count: a property value of a component
    // two levels below the root is at depth 4.
    class Level {
    public:
        explicit Level(int& depth) : m_depth(depth) {
            if (++m_depth > MaxNesting)
                throw EReadError(QStringLiteral("Недопустимый формат потока компонента: вложенность больше %1")
                                     .arg(MaxNesting));
        }
        ~Level() { --m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        int& m_depth;
    };

    QString Name(bool dotted, bool mayBeEmpty) {
        QString name = m_reader.ReadStr();
        // Names go into the text without quotes, so one with a blank or a sign in it could not be
        // parsed back.
        if ((mayBeEmpty && name.isEmpty()) || IsIdentifier(name, dotted)) return name;
        throw EReadError(QStringLiteral("Имя \"%1\" в потоке компонента не является идентификатором").arg(name));
    }

    void Line(int indent, const QString& text) {
        m_out += QString(indent, u' ');
        m_out += text;
        m_out += u'\n';
    }

    void Object(int indent) {
        Level level(m_depth);
        // The stream holds the class before the name, while the text shows "object Name: Class",
        // or "object Class" when the name is empty.
        const QString className = Name(false, false);
        const QString name = Name(false, true);
        Line(indent, QStringLiteral("object ") + (name.isEmpty() ? className : QString(name + QStringLiteral(": ") + className)));
        Properties(indent + 2);
        // A component holds two lists one after the other, properties and then children, and each
        // has its own end mark to consume.
        m_reader.ReadListEnd();
        while (!m_reader.EndOfList())
            Object(indent + 2);
        m_reader.ReadListEnd();
        Line(indent, QStringLiteral("end"));
    }

    void Properties(int indent) {
        while (!m_reader.EndOfList()) {
            m_out += QString(indent, u' ');
            m_out += Name(true, false);
            m_out += QStringLiteral(" = ");
            Value(indent, false);
            m_out += u'\n';
        }
    }

    void Value(int indent, bool inList) {
        Level level(m_depth);
        // NextValue only looks at the kind; the branch taken has to consume the value, kind
        // included.
        switch (m_reader.NextValue()) {
        case vaList:
            m_reader.ReadListBegin();
            m_out += u'(';
            while (!m_reader.EndOfList()) {
                // Each element gets a line of its own and the bracket follows the last one
                // directly, so an empty list is "()".
                m_out += u'\n' + QString(indent + 2, u' ');
                Value(indent + 2, true);
            }
            m_reader.ReadListEnd();
            m_out += u')';
            return;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            // The stored width is not shown in the text; on the way back the number goes to
            // WriteInteger whatever its width was.
            m_out += QString::number(m_reader.ReadInt64());
            return;
        case vaExtended:
        case vaDouble:
            m_out += FloatText(m_reader.ReadFloat());
            return;
        case vaSingle:
            // The suffixes s, d and c let TextToBinary::Number restore the kind; without one, a
            // number becomes a plain float or an integer. A single is printed with the digits of a
            // double, so 0.1 appears as 0.10000000149011612s.
            m_out += FloatText(m_reader.ReadSingle()) + u's';
            return;
        case vaDate:
            m_out += FloatText(m_reader.ReadDate()) + u'd';
            return;
        case vaCurrency:
            m_out += CurrencyText(m_reader.ReadCurrency());
            return;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String:
            m_out += QuotedText(m_reader.ReadString());
            return;
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull:
            m_out += IdentText(m_reader.ReadIdent(), inList);
            return;
        case vaBinary:
            m_out += BinaryText(m_reader.ReadBinary(), indent);
            return;
        case vaSet:
            m_out += SetText();
            return;
        case vaCollection:
            Collection(indent);
            return;
        }
        throw EReadError(
            QStringLiteral("Недопустимый формат потока компонента: значение вида %1").arg(int(m_reader.NextValue())));
    }

    QString IdentText(const QString& ident, bool inList) {
        const QString kind = KindIdentifier(ident);
        // Inside a list an identifier spelt Null stays an identifier, in its own spelling.
        if (!kind.isEmpty() && !(inList && kind == u"Null")) return kind;
        if (!IsIdentifier(ident, true))
            throw EReadError(QStringLiteral("Значение \"%1\" в потоке компонента не является идентификатором").arg(ident));
        return ident;
    }

    QString SetText() {
        m_reader.CheckValue(vaSet);
        QStringList names;
        // A set has no list end mark: an empty name closes it, which is why Name may return one
        // here.
        for (QString name = Name(false, true); !name.isEmpty(); name = Name(false, true))
            names << name;
        return u'[' + names.join(QStringLiteral(", ")) + u']';
    }

    void Collection(int indent) {
        m_reader.CheckValue(vaCollection);
        m_out += u'<';
        while (!m_reader.EndOfList()) {
            m_out += u'\n' + QString(indent + 2, u' ') + QStringLiteral("item");
            // An item may start with an integer, shown as "item [5]"; without one the property
            // list follows at once.
            switch (m_reader.NextValue()) {
            case vaInt8:
            case vaInt16:
            case vaInt32:
            case vaInt64:
                m_out += QStringLiteral(" [%1]").arg(m_reader.ReadInt64());
                break;
            default:
                break;
            }
            m_out += u'\n';
            m_reader.ReadListBegin();
            Properties(indent + 4);
            m_reader.ReadListEnd();
            m_out += QString(indent + 2, u' ') + QStringLiteral("end");
        }
        m_reader.ReadListEnd();
        m_out += u'>';
    }

    static QString FloatText(double value) {
        // The plus sign is needed: Value takes a word that starts with a letter for an identifier,
        // and only a digit or a sign leads to Number.
        if (std::isnan(value)) return QStringLiteral("+nan");
        if (std::isinf(value)) return value > 0 ? QStringLiteral("+inf") : QStringLiteral("-inf");
        if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
        // The shortest digits that still read back as the same double. A whole number gets ".0",
        // since 3 written as "3" would come back as an integer.
        QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
        if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
        return text;
    }

    static QString CurrencyText(qint64 scaled) {
        const bool negative = scaled < 0;
        // The value counts ten-thousandths: 15000 gives "1.5000c" and -1 gives "-0.0001c". The
        // magnitude is unsigned because the lowest qint64 has no positive counterpart.
        const quint64 magnitude = negative ? 0 - quint64(scaled) : quint64(scaled);
        return QStringLiteral("%1%2.%3c")
            .arg(negative ? QStringLiteral("-") : QString())
            .arg(magnitude / 10000)
            .arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    }

    // Writes runs of plain characters in quotes and control characters as #code, closing the run
    // before each code: a, line feed, b becomes 'a'#10'b'. An apostrophe inside a run is doubled.
    static QString QuotedText(const QString& text) {
        QString out;
        bool quoted = false;
        auto code = [&](uint c) {
            if (quoted) out += u'\'';
            quoted = false;
            out += u'#' + QString::number(c);
        };
        auto plain = [&](QStringView chars) {
            if (!quoted) out += u'\'';
            quoted = true;
            out += chars;
            if (chars == u"'") out += u'\'';
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Both halves of a surrogate pair stay together as one character. A lone half is not
            // valid text by itself, so it falls to the next branch and is written as its code.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                plain(QStringView(text).mid(i, 2));
                ++i;
            } else if (c.unicode() < 32 || c.unicode() == 127 || c.isSurrogate()) {
                code(c.unicode());
            } else {
                plain(QStringView(text).mid(i, 1));
            }
        }
        // Closes an open run. An empty text has opened none and still needs a visible value, the
        // two quotes.
        if (quoted || out.isEmpty()) out += quoted ? QStringLiteral("'") : QStringLiteral("''");
        return out;
    }

    static QString BinaryText(const QByteArray& bytes, int indent) {
        QString out = QStringLiteral("{");
        // A full line holds 32 bytes, that is 64 digits. The closing brace follows the last line
        // directly, so no bytes give "{}".
        for (qsizetype at = 0; at < bytes.size(); at += BinaryBytesPerLine)
            out += u'\n' + QString(indent + 2, u' ') +
                   QString::fromLatin1(bytes.mid(at, BinaryBytesPerLine).toHex().toUpper());
        return out + u'}';
    }

    TReader m_reader;
    qint64 m_size;
    QString m_out;
    int m_depth = 0;
};

// ---------------------------------------------------------------- text to binary

class TextToBinary {
public:
    explicit TextToBinary(const QString& text) : m_text(text) {}

    QByteArray Convert() {
        try {
            m_writer.WriteSignature();
            Object();
            SkipBlanks();
            if (m_at < m_text.size()) Fail(QStringLiteral("текст после компонента"));
        } catch (const EWriteError& e) {
            // The writer knows nothing of the text, so its error is raised again as a parser error
            // with the line reached.
            Fail(e.Message());
        }
        return m_writer.Data();
    }

private:
    class Level {
    public:
        explicit Level(TextToBinary& parser) : m_parser(parser) {
            if (++m_parser.m_depth > MaxNesting)
                m_parser.Fail(QStringLiteral("вложенность больше %1").arg(MaxNesting));
        }
        ~Level() { --m_parser.m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        TextToBinary& m_parser;
    };

    [[noreturn]] void Fail(const QString& what) const {
        // Lines are counted only when an error occurs, from the line feeds before the current
        // position, so the parser need not keep track of them.
        const qsizetype line = QStringView(m_text).left(std::min(m_at, m_text.size())).count(u'\n') + 1;
        throw EParserError(QStringLiteral("Ошибка в тексте компонента, строка %1: %2").arg(line).arg(what));
    }

    void SkipBlanks() {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }
    // Skips blanks for good, so m_at stands on the returned character and callers can step over it
    // with ++m_at. The end of the text gives a null character.
    QChar Peek() {
        SkipBlanks();
        return m_at < m_text.size() ? m_text[m_at] : QChar();
    }
    void Expect(QChar c) {
        if (Peek() != c) Fail(QStringLiteral("ожидается \"%1\"").arg(c));
        ++m_at;
    }
    bool Take(QChar c) {
        if (Peek() != c) return false;
        ++m_at;
        return true;
    }

    QString Identifier(bool dotted) {
        SkipBlanks();
        const qsizetype start = m_at;
        if (m_at < m_text.size() && (m_text[m_at].isLetter() || m_text[m_at] == u'_'))
            while (m_at < m_text.size() &&
                   (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'_' || (dotted && m_text[m_at] == u'.')))
                ++m_at;
        if (m_at == start) Fail(QStringLiteral("ожидается идентификатор"));
        return m_text.mid(start, m_at - start);
    }
    // Whether a property ("<name> =") comes next rather than a keyword.
    bool PropertyFollows() {
        // The position is put back afterwards, so this is a pure look ahead. The "=" decides: "end
        // = 1" is a property called end, while "end" alone closes the component.
        const qsizetype at = m_at;
        const QChar first = Peek();
        bool property = false;
        if (first.isLetter() || first == u'_') {
            Identifier(true);
            property = Peek() == u'=';
        }
        m_at = at;
        return property;
    }
    bool KeywordFollows(QStringView keyword) {
        const qsizetype at = m_at;
        const QChar first = Peek();
        // The test for "=" mirrors PropertyFollows, so a property that bears the name of a keyword
        // is not mistaken for it.
        const bool found = (first.isLetter() || first == u'_') &&
                           Identifier(false).compare(keyword, Qt::CaseInsensitive) == 0 && Peek() != u'=';
        m_at = at;
        return found;
    }
    void Keyword(QStringView keyword) {
        if (!KeywordFollows(keyword)) Fail(QStringLiteral("ожидается \"%1\"").arg(keyword));
        Identifier(false);
    }

    void Object() {
        Level level(*this);
        Keyword(u"object");
        QString className = Identifier(false);
        QString name;
        // The first identifier is taken for the class until a colon shows that it was the name; it
        // then moves to name and the one after the colon takes its place.
        if (Take(u':')) name = std::exchange(className, Identifier(false));
        m_writer.WriteStr(className);
        m_writer.WriteStr(name);
        Properties();
        m_writer.WriteListEnd();
        // Children come after the properties. A property placed behind a child is neither, so the
        // demand for "end" below rejects it.
        while (KeywordFollows(u"object"))
            Object();
        Keyword(u"end");
        m_writer.WriteListEnd();
    }

    void Properties() {
        while (PropertyFollows()) {
            m_writer.WriteStr(Identifier(true));
            Expect(u'=');
            Value(false);
        }
    }

    // The first character decides the kind of value, and each branch leaves m_at just behind what
    // it read.
    void Value(bool inList) {
        Level level(*this);
        const QChar c = Peek();
        if (c == u'(') {
            ++m_at;
            m_writer.WriteListBegin();
            // An unclosed list cannot loop forever: at the end of the text Take fails and the
            // nested Value reports the missing value.
            while (!Take(u')'))
                Value(true);
            m_writer.WriteListEnd();
        } else if (c == u'[') {
            ++m_at;
            m_writer.WriteValue(vaSet);
            if (!Take(u']')) {
                // At least one name must follow the bracket, and another must follow each comma,
                // so "[a,]" is refused.
                do
                    m_writer.WriteStr(Identifier(false));
                while (Take(u','));
                Expect(u']');
            }
            // The empty name that SetText reads as the end of the set; an empty set consists of it
            // alone.
            m_writer.WriteStr(QString());
        } else if (c == u'<') {
            ++m_at;
            Collection();
        } else if (c == u'{') {
            ++m_at;
            Binary();
        } else if (c == u'\'' || c == u'#') {
            m_writer.WriteString(Quoted());
        } else if (c.isDigit() || c == u'-' || c == u'+') {
            Number();
        } else if (c.isLetter() || c == u'_') {
            const QString ident = Identifier(true);
            // WriteIdent would turn Null into a kind of its own. Inside a list it is stored as an
            // identifier with its spelling kept, the counterpart of the exception in IdentText.
            if (inList && ident.compare(u"Null", Qt::CaseInsensitive) == 0) {
                m_writer.WriteValue(vaIdent);
                m_writer.WriteStr(ident);
            } else {
                m_writer.WriteIdent(ident);
            }
        } else {
            Fail(c.isNull() ? QStringLiteral("ожидается значение, а текст кончился") : QStringLiteral("ожидается значение"));
        }
    }

    void Collection() {
        m_writer.WriteValue(vaCollection);
        while (!Take(u'>')) {
            Keyword(u"item");
            if (Take(u'[')) {
                m_writer.WriteInteger(Integer(NumberToken()));
                Expect(u']');
            }
            m_writer.WriteListBegin();
            Properties();
            Keyword(u"end");
            m_writer.WriteListEnd();
        }
        m_writer.WriteListEnd();
    }

    void Binary() {
        QByteArray hex;
        // Peek skips the line breaks and indentation between digits. At the end of the text it
        // returns a null character, which is no digit, so a missing brace is reported.
        for (QChar c = Peek(); c != u'}'; c = Peek()) {
            if (!IsHexDigit(c)) Fail(QStringLiteral("ожидается шестнадцатеричная цифра"));
            hex += char(c.unicode());
            ++m_at;
        }
        ++m_at;
        if (hex.size() % 2) Fail(QStringLiteral("нечётное число шестнадцатеричных цифр"));
        m_writer.WriteBinary(QByteArray::fromHex(hex));
    }

    // Joins quoted runs and codes as long as they touch: 'a'#10'b' is one text, but a blank
    // between the pieces ends it.
    QString Quoted() {
        QString out;
        for (;;) {
            if (m_at < m_text.size() && m_text[m_at] == u'\'') {
                for (++m_at;; ++m_at) {
                    // A run may not cross a line end; a line feed inside a text has to be written
                    // as #10.
                    if (m_at >= m_text.size() || m_text[m_at] == u'\n') Fail(QStringLiteral("текст не закрыт"));
                    if (m_text[m_at] == u'\'') {
                        if (m_at + 1 < m_text.size() && m_text[m_at + 1] == u'\'') {
                            out += u'\'';
                            // Steps onto the second apostrophe of a pair, and the loop's own
                            // increment then passes it, so '' inside a run adds one.
                            ++m_at;
                            continue;
                        }
                        ++m_at;
                        break;
                    }
                    out += m_text[m_at];
                }
            } else if (m_at < m_text.size() && m_text[m_at] == u'#') {
                const qsizetype start = ++m_at;
                while (m_at < m_text.size() && m_text[m_at].isDigit() && m_at - start < 6)
                    ++m_at;
                bool ok = false;
                const uint code = QStringView(m_text).mid(start, m_at - start).toUInt(&ok);
                // Each code gives one UTF-16 unit, hence the limit of 65535; a bare # fails here
                // too, having no digits to convert.
                if (!ok || code > 0xFFFF) Fail(QStringLiteral("недопустимый код символа"));
                out += QChar(char16_t(code));
            } else {
                return out;
            }
        }
    }

    QString NumberToken() {
        SkipBlanks();
        const qsizetype start = m_at;
        // A sign belongs to the number at its start or right after an e, so "1e+20" is one token
        // while "1-2" ends after the 1. Other letters are taken along for the suffixes and for
        // words such as +inf.
        while (m_at < m_text.size() && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'.' ||
                                        ((m_text[m_at] == u'-' || m_text[m_at] == u'+') &&
                                         (m_at == start || m_text[m_at - 1] == u'e'))))
            ++m_at;
        return m_text.mid(start, m_at - start);
    }

    qint64 Integer(const QString& token) {
        bool ok = false;
        const qint64 value = token.toLongLong(&ok, 10);
        if (!ok) Fail(QStringLiteral("недопустимое целое \"%1\"").arg(token));
        return value;
    }

    double Float(QStringView token) {
        // The three special values in the spelling of FloatText, which all have four characters.
        if (token.size() == 4 && (token[0] == u'+' || token[0] == u'-')) {
            if (token.mid(1) == u"inf")
                return token[0] == u'+' ? std::numeric_limits<double>::infinity()
                                        : -std::numeric_limits<double>::infinity();
            if (token == u"+nan") return std::numeric_limits<double>::quiet_NaN();
        }
        // Digits, a point and an exponent only: words for infinity do not count here.
        const bool plain = !token.isEmpty() && std::all_of(token.begin(), token.end(), [](QChar c) {
            return c.isDigit() || c == u'.' || c == u'e' || c == u'-' || c == u'+';
        });
        double value = 0;
        bool ok = false;
        if (plain) {
            const QByteArray latin = token.toLatin1();
            // from_chars does not accept a leading plus, so it is skipped. Unlike strtod, the
            // function does not depend on the locale's decimal point.
            const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
            const char* end = latin.constData() + latin.size();
            const auto [at, error] = std::from_chars(begin, end, value);
            // The whole token has to be used up: "1.2.3" is read as far as 1.2 and then refused. A
            // value beyond the range of a double, such as 1e999, fails through error.
            ok = error == std::errc() && at == end;
        }
        if (!ok) Fail(QStringLiteral("недопустимое число \"%1\"").arg(token));
        return value;
    }

    // Works in integers throughout, because a double could not hold every amount of this size to
    // four decimals.
    qint64 Currency(QStringView token) {
        const bool negative = token.startsWith(u'-');
        if (negative || token.startsWith(u'+')) token = token.mid(1);
        const qsizetype point = token.indexOf(u'.');
        const QStringView whole = point < 0 ? token : token.left(point);
        const QStringView fraction = point < 0 ? QStringView() : token.mid(point + 1);
        bool ok = !whole.isEmpty() && fraction.size() <= 4 &&
                  std::all_of(whole.begin(), whole.end(), [](QChar c) { return c.isDigit(); }) &&
                  std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c.isDigit(); });
        const quint64 units = ok ? whole.toULongLong(&ok) : 0;
        // The negative side reaches one unit further than the positive one in a qint64.
        const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                       : quint64(std::numeric_limits<qint64>::max());
        quint64 scaled = 0;
        // Comparing with the divided limit first keeps the multiplication from overflowing.
        if (ok && units <= limit / 10000) {
            scaled = units * 10000;
            quint64 part = 0;
            // Missing decimals count as zeros: "1.5" gives units 1 and part 5000, so scaled
            // becomes 15000.
            for (qsizetype i = 0; i < 4; ++i)
                part = part * 10 + (i < fraction.size() ? fraction[i].digitValue() : 0);
            // The limit is compared before adding, with part moved to the other side, so that the
            // sum cannot exceed the range unnoticed.
            ok = scaled <= limit - part;
            scaled += part;
        } else {
            ok = false;
        }
        if (!ok) Fail(QStringLiteral("недопустимая денежная величина \"%1\"").arg(token));
        // Negating while still unsigned also covers the lowest value, whose magnitude does not fit
        // a qint64.
        return negative ? qint64(0 - scaled) : qint64(scaled);
    }

    void Number() {
        const QString token = NumberToken();
        const QChar last = token.isEmpty() ? QChar() : token.back();
        const QStringView body = QStringView(token).chopped(token.isEmpty() ? 0 : 1);
        // The suffix is tested before the point and the exponent, so "1.5s" is a single and "2.0d"
        // a date. The words +inf and +nan end in other letters and fall through to the float
        // branch.
        if (last == u's') {
            m_writer.WriteSingle(float(Float(body)));
        } else if (last == u'd') {
            m_writer.WriteDate(Float(body));
        } else if (last == u'c') {
            m_writer.WriteCurrency(Currency(body));
        } else if (token.contains(u'.') || token.contains(u'e') || token.endsWith(u"inf") ||
                   token.endsWith(u"nan")) {
            m_writer.WriteFloat(Float(token));
        } else {
            // Neither suffix, point nor exponent: "3" is an integer, while "3.0" was taken as a
            // float above.
            m_writer.WriteInteger(Integer(token));
        }
    }

    // A reference, not a copy: the text must outlive the parser, as it does in ObjectTextToBinary,
    // where the parser is a temporary.
    const QString& m_text;
    qsizetype m_at = 0;
    int m_depth = 0;
    TWriter m_writer;
};

} // namespace

QString ObjectBinaryToText(const QByteArray& binary) {
    return BinaryToText(binary).Convert();
}

QByteArray ObjectTextToBinary(const QString& text) {
    return TextToBinary(text).Convert();
}
