/*
 * Turns a filter condition written as text into a tree of nodes and decides whether a row
 * satisfies it. Parse drives the recursive-descent Parser, which pulls tokens from Lexer one at a
 * time and collects the field names it meets in a list. Bind then maps that list to integer slots
 * through a resolver, and Evaluate walks the tree with an Evaluator that fetches row values by
 * slot. So the order is Parse, Bind, Evaluate, though a condition without names can skip Bind.
 * Errors of syntax, binding and typing are raised as EFilterError. The helpers at the end build
 * condition text that the same lexer can read back.
 */
#include "dataset/FilterExpression.h"

#include "dataset/DBErrors.h"
#include "variant/SysUtils.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// HashText is text written between # signs. The parser stores it just like quoted Text; it acts as
// a date only when Evaluator::Order finds a date on the other side.
enum class Tok { End, Name, Text, HashText, Number, Op, LParen, RParen, Comma };

struct Token {
    Tok kind = Tok::End;
    QString text; // name, text or operator; keyword names upper-cased in `upper`
    // Filled only for unquoted names. A bracketed name leaves it empty, so [Not] or [Like] can
    // never pass for a keyword, and [Upper] never for a function.
    QString upper;
    int pos = 0;
};

// Limit on the depth argument passed down the parser. One pair of parentheses costs five units
// (ParseOr, ParseAnd, ParseNot, ParseComparison, ParseOperand), so 39 nested pairs are accepted
// and the 40th raises an error; each extra NOT costs one unit.
constexpr int MaxDepth = 200;

// Takes a zero-based position and reports it one-based. Being noreturn, it lets callers end a
// branch with it and give no return value.
[[noreturn]] void Fail(int pos, const QString& what) {
    throw EFilterError(QStringLiteral("Ошибка в выражении фильтра (позиция %1): %2").arg(pos + 1).arg(what));
}

// Splits the text on demand and returns End again on further calls once the text is used up. It
// keeps a reference, so the string passed in must outlive the lexer.
class Lexer {
public:
    explicit Lexer(const QString& text) : m_s(text) {}

    Token Next() {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        t.pos = int(m_i);
        if (m_i >= m_s.size()) return t;
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('\'')) {
            t.kind = Tok::Text;
            ++m_i;
            for (;;) {
                if (m_i >= m_s.size()) Fail(t.pos, QStringLiteral("нет закрывающей кавычки"));
                if (m_s[m_i] == QLatin1Char('\'')) {
                    // A doubled quote stands for one quote inside the text: 'O''Brien' yields
                    // O'Brien. FilterQuotedString writes the same form.
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == QLatin1Char('\'')) {
                        t.text += QLatin1Char('\'');
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                t.text += m_s[m_i++];
            }
            return t;
        }
        if (c == QLatin1Char('#')) {
            t.kind = Tok::HashText;
            const qsizetype end = m_s.indexOf(QLatin1Char('#'), m_i + 1);
            if (end < 0) Fail(t.pos, QStringLiteral("нет закрывающего знака #"));
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        if (c == QLatin1Char('[')) {
            t.kind = Tok::Name;
            const qsizetype end = m_s.indexOf(QLatin1Char(']'), m_i + 1);
            if (end < 0) Fail(t.pos, QStringLiteral("нет закрывающей скобки ]"));
            // The name ends at the first ], with no way to escape it, and outer spaces are
            // dropped. FilterFieldName rejects names that would not survive this.
            t.text = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
            if (t.text.isEmpty()) Fail(t.pos, QStringLiteral("пустое имя поля"));
            m_i = end + 1;
            return t;
        }
        // A number may start with a point if a digit follows, as in .5. Digits and points are
        // gathered without checking their arrangement, so 1.2.3 becomes a single token that
        // ParseOperand rejects when conversion fails.
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            t.kind = Tok::Number;
            while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == QLatin1Char('.')))
                t.text += m_s[m_i++];
            if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('e') || m_s[m_i] == QLatin1Char('E'))) {
                qsizetype j = m_i + 1;
                if (j < m_s.size() && (m_s[j] == QLatin1Char('+') || m_s[j] == QLatin1Char('-'))) ++j;
                // The exponent is taken only if a digit follows e and its optional sign. In 2e+5
                // the whole text is one number; in 2ex the number is 2 and ex becomes the next
                // name.
                if (j < m_s.size() && m_s[j].isDigit()) {
                    t.text += m_s.mid(m_i, j - m_i);
                    m_i = j;
                    while (m_i < m_s.size() && m_s[m_i].isDigit())
                        t.text += m_s[m_i++];
                }
            }
            return t;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            t.kind = Tok::Name;
            // Points belong to an unquoted name, so a qualified name such as T.Price arrives as a
            // single token.
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == QLatin1Char('_') ||
                                        m_s[m_i] == QLatin1Char('.')))
                t.text += m_s[m_i++];
            t.upper = t.text.toUpper();
            return t;
        }
        ++m_i;
        switch (c.unicode()) {
        case '(':
            t.kind = Tok::LParen;
            return t;
        case ')':
            t.kind = Tok::RParen;
            return t;
        case ',':
            t.kind = Tok::Comma;
            return t;
        case '=':
            t.kind = Tok::Op;
            t.text = QStringLiteral("=");
            return t;
        case '<':
            t.kind = Tok::Op;
            if (m_i < m_s.size() && (m_s[m_i] == QLatin1Char('=') || m_s[m_i] == QLatin1Char('>'))) {
                t.text = QStringLiteral("<") + m_s[m_i++];
            } else {
                t.text = QStringLiteral("<");
            }
            return t;
        case '>':
            t.kind = Tok::Op;
            if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('=')) {
                ++m_i;
                t.text = QStringLiteral(">=");
            } else {
                t.text = QStringLiteral(">");
            }
            return t;
        case '!':
            if (m_i < m_s.size() && m_s[m_i] == QLatin1Char('=')) {
                ++m_i;
                t.kind = Tok::Op;
                // Both spellings of "not equal" leave the lexer as <>, so the parser has one form
                // to handle. A lone ! falls through to the error below.
                t.text = QStringLiteral("<>");
                return t;
            }
            break;
        default:
            break;
        }
        Fail(t.pos, QStringLiteral("недопустимый символ '%1'").arg(c));
    }

private:
    const QString& m_s;
    qsizetype m_i = 0;
};

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

} // namespace

// One tree node; kind decides which of the other fields have meaning. Not, Upper and IsNull use a
// alone, while And, Or, Compare and Like use both a and b.
struct TFilterExpression::Node {
    enum Kind { Literal, Name, Upper, Not, And, Or, Compare, Like, IsNull } kind = Literal;
    Variant value;
    // Set for quoted and # literals. It separates a trailing * typed in the filter, which asks for
    // a prefix comparison, from one that happens to be in field data.
    bool textLiteral = false;
    // Index into the expression's name list, not a field slot. Evaluator translates it through the
    // slots made by Bind, so the tree need not change when the names are bound again.
    int nameIndex = -1;
    Op op = Op::Eq;
    // Used by Like and IsNull for NOT LIKE, IS NOT NULL and <> NULL.
    bool negate = false;
    QChar escape; // of a LIKE pattern; null without ESCAPE
    std::unique_ptr<Node> a, b;
};

namespace {

using Node = TFilterExpression::Node;

// Recursive descent with one token of lookahead in m_tok: each parse method starts on the first
// token of its construct and leaves m_tok on the first token after it. Binding strength grows from
// OR through AND and NOT to comparisons. Names are appended to the caller's list, which must
// outlive the parser.
class Parser {
public:
    Parser(const QString& text, QStringList& names) : m_lexer(text), m_names(names) { Advance(); }

    std::unique_ptr<Node> ParseAll() {
        auto n = ParseOr(0);
        // Without this check a valid beginning would be accepted and the rest ignored. It also
        // stops chains such as A = B = C, because ParseComparison takes a single operator.
        if (m_tok.kind != Tok::End) Fail(m_tok.pos, QStringLiteral("лишний текст в конце выражения"));
        return n;
    }

private:
    void Advance() { m_tok = m_lexer.Next(); }
    bool IsKeyword(const char* word) const {
        return m_tok.kind == Tok::Name && m_tok.upper == QLatin1String(word);
    }
    void Depth(int depth) const {
        if (depth > MaxDepth) Fail(m_tok.pos, QStringLiteral("слишком глубокая вложенность"));
    }

    static std::unique_ptr<Node> Binary(Node::Kind kind, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    // Loops rather than recursing for repeated operators, so A OR B OR C groups as (A OR B) OR C
    // and a long chain does not use up the depth limit. ParseAnd works the same way.
    std::unique_ptr<Node> ParseOr(int depth) {
        Depth(depth);
        auto left = ParseAnd(depth + 1);
        while (IsKeyword("OR")) {
            Advance();
            left = Binary(Node::Or, std::move(left), ParseAnd(depth + 1));
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd(int depth) {
        auto left = ParseNot(depth + 1);
        while (IsKeyword("AND")) {
            Advance();
            left = Binary(Node::And, std::move(left), ParseNot(depth + 1));
        }
        return left;
    }

    // NOT binds looser than a comparison: NOT A = 1 means NOT (A = 1). Repeated NOTs recurse,
    // hence the depth check here.
    std::unique_ptr<Node> ParseNot(int depth) {
        Depth(depth);
        if (IsKeyword("NOT")) {
            Advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Not;
            n->a = ParseNot(depth + 1);
            return n;
        }
        return ParseComparison(depth + 1);
    }

    std::unique_ptr<Node> ParseComparison(int depth) {
        auto left = ParseOperand(depth + 1);
        if (m_tok.kind == Tok::Op) {
            const QString op = m_tok.text;
            const int pos = m_tok.pos;
            Advance();
            auto right = ParseOperand(depth + 1);
            const bool rightNull = right->kind == Node::Literal && right->value.IsNull();
            // Comparing with Null gives unknown, so = NULL and <> NULL are rewritten as null tests
            // here. Only a Null literal on the right is treated so; A < NULL stays a comparison
            // and yields unknown.
            if (rightNull && (op == QLatin1String("=") || op == QLatin1String("<>"))) {
                auto n = std::make_unique<Node>();
                n->kind = Node::IsNull;
                n->negate = op == QLatin1String("<>");
                n->a = std::move(left);
                return n;
            }
            auto n = Binary(Node::Compare, std::move(left), std::move(right));
            if (op == QLatin1String("="))
                n->op = Op::Eq;
            else if (op == QLatin1String("<>"))
                n->op = Op::Ne;
            else if (op == QLatin1String("<"))
                n->op = Op::Lt;
            else if (op == QLatin1String("<="))
                n->op = Op::Le;
            else if (op == QLatin1String(">"))
                n->op = Op::Gt;
            else if (op == QLatin1String(">="))
                n->op = Op::Ge;
            else
                Fail(pos, QStringLiteral("неизвестная операция"));
            return n;
        }
        // A NOT seen after an operand can only begin NOT LIKE; a prefix NOT was already consumed
        // by ParseNot.
        bool negate = false;
        if (IsKeyword("NOT")) {
            Advance();
            if (!IsKeyword("LIKE")) Fail(m_tok.pos, QStringLiteral("ожидается LIKE"));
            negate = true;
        }
        if (IsKeyword("LIKE")) {
            Advance();
            auto n = Binary(Node::Like, std::move(left), ParseOperand(depth + 1));
            n->negate = negate;
            if (IsKeyword("ESCAPE")) {
                Advance();
                if ((m_tok.kind != Tok::Text && m_tok.kind != Tok::HashText) || m_tok.text.size() != 1)
                    Fail(m_tok.pos, QStringLiteral("после ESCAPE ожидается один символ в кавычках"));
                n->escape = m_tok.text.at(0);
                Advance();
            }
            return n;
        }
        if (IsKeyword("IS")) {
            Advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::IsNull;
            if (IsKeyword("NOT")) {
                n->negate = true;
                Advance();
            }
            if (!IsKeyword("NULL")) Fail(m_tok.pos, QStringLiteral("ожидается NULL"));
            Advance();
            n->a = std::move(left);
            return n;
        }
        return left;
    }

    std::unique_ptr<Node> ParseOperand(int depth) {
        Depth(depth);
        auto n = std::make_unique<Node>();
        switch (m_tok.kind) {
        case Tok::Text:
        case Tok::HashText:
            n->value = Variant(m_tok.text);
            n->textLiteral = true;
            Advance();
            return n;
        case Tok::Number: {
            bool ok = false;
            if (!m_tok.text.contains(QLatin1Char('.')) &&
                !m_tok.text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
                const qlonglong v = m_tok.text.toLongLong(&ok);
                if (ok) n->value = Variant(static_cast<long long>(v));
            }
            // Reached for fractions and exponents, and also for whole numbers too large for long
            // long: 9223372036854775808 fails toLongLong and is kept as a double. The C locale
            // keeps the decimal point independent of user settings.
            if (!ok) {
                const double d = QLocale::c().toDouble(m_tok.text, &ok);
                if (!ok) Fail(m_tok.pos, QStringLiteral("неправильное число '%1'").arg(m_tok.text));
                n->value = Variant(d);
            }
            Advance();
            return n;
        }
        // Parentheses hold a full condition, so a comparison can itself be an operand, as in (A =
        // 1) = TRUE. The inner node is returned as is, so a parenthesised literal still counts as
        // a literal.
        case Tok::LParen: {
            Advance();
            auto inner = ParseOr(depth + 1);
            if (m_tok.kind != Tok::RParen) Fail(m_tok.pos, QStringLiteral("ожидается ')'"));
            Advance();
            return inner;
        }
        case Tok::Name: {
            if (m_tok.upper == QLatin1String("NULL")) {
                n->value = Variant::Null();
                Advance();
                return n;
            }
            if (m_tok.upper == QLatin1String("TRUE") || m_tok.upper == QLatin1String("FALSE")) {
                n->value = Variant(m_tok.upper == QLatin1String("TRUE"));
                Advance();
                return n;
            }
            // A reserved word where a value is due is reported at once instead of being taken for
            // a field name. A field with such a name has to be written in brackets.
            if (m_tok.upper == QLatin1String("AND") || m_tok.upper == QLatin1String("OR") ||
                m_tok.upper == QLatin1String("NOT") || m_tok.upper == QLatin1String("LIKE") ||
                m_tok.upper == QLatin1String("IS") || m_tok.upper == QLatin1String("ESCAPE"))
                Fail(m_tok.pos, QStringLiteral("ожидается значение вместо '%1'").arg(m_tok.text));
            const Token name = m_tok;
            Advance();
            // An empty upper means a bracketed name, which is never a function call.
            if (m_tok.kind == Tok::LParen && !name.upper.isEmpty()) {
                if (name.upper != QLatin1String("UPPER") && name.upper != QLatin1String("UCASE"))
                    Fail(name.pos, QStringLiteral("неизвестная функция '%1'").arg(name.text));
                Advance();
                n->kind = Node::Upper;
                n->a = ParseOr(depth + 1);
                if (m_tok.kind != Tok::RParen) Fail(m_tok.pos, QStringLiteral("ожидается ')'"));
                Advance();
                return n;
            }
            n->kind = Node::Name;
            n->nameIndex = NameIndex(name.text);
            return n;
        }
        case Tok::End:
            Fail(m_tok.pos, QStringLiteral("неожиданный конец выражения"));
        default:
            Fail(m_tok.pos, QStringLiteral("ожидается значение"));
        }
    }

    // Names differing only in case share one entry, so Price and PRICE are resolved once and use
    // the same slot. The spelling met first is the one kept and later passed to the resolver.
    int NameIndex(const QString& name) {
        for (int i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
        m_names.append(name);
        return int(m_names.size() - 1);
    }

    Lexer m_lexer;
    QStringList& m_names;
    Token m_tok;
};

// Three-valued results: 1 true, 0 false, -1 unknown (Null involved).
struct Evaluator {
    const std::vector<int>& slots;
    const std::function<Variant(int)>& value;
    TFilterOptions options;

    bool CaseInsensitive() const { return options & foCaseInsensitive; }

    Variant Value(const Node& n) const {
        switch (n.kind) {
        case Node::Literal:
            return n.value;
        case Node::Name: {
            const Variant v = value(slots[std::size_t(n.nameIndex)]);
            // An Empty field value is turned into Null, so a missing value looks the same
            // whichever way the source reports it.
            return v.IsEmpty() ? Variant::Null() : v;
        }
        case Node::Upper: {
            const Variant v = Value(*n.a);
            if (v.IsEmptyOrNull()) return Variant::Null();
            return Variant(Text(v).toUpper());
        }
        // A condition used as a value becomes a boolean, and unknown becomes Null, so the third
        // state survives the trip between Truth and Value.
        default: {
            const int r = Truth(n);
            return r < 0 ? Variant::Null() : Variant(r == 1);
        }
        }
    }

    static QString Text(const Variant& v) {
        if (v.IsByteArray()) return QString::fromUtf8(v.Bytes());
        return v.ToString();
    }

    static bool IsText(const Variant& v) { return v.IsString(); }
    static bool IsDate(const Variant& v) { return v.VarType() == varDate; }
    static bool IsBool(const Variant& v) { return v.VarType() == varBoolean; }

    // Tries the default format settings first, then the invariant ones, then ISO. The order
    // matters for ambiguous day and month order: the first format that accepts the text wins. Text
    // that fits none raises an error instead of making the comparison false.
    static double TextToDate(const QString& s) {
        double d = 0;
        if (TryStrToDateTime(s, d)) return d;
        const TFormatSettings iso = TFormatSettings::Invariant();
        if (TryStrToDateTime(s, d, iso)) return d;
        const QDateTime dt = QDateTime::fromString(s.trimmed(), Qt::ISODate);
        if (dt.isValid()) return QDateTimeToDateTime(dt);
        throw EFilterError(QStringLiteral("Неправильное значение даты '%1' в выражении фильтра").arg(s));
    }

    static int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

    // -2 when the values cannot be ordered.
    int Order(const Variant& a, const Variant& b, bool partialRight) const {
        if (IsText(a) && IsText(b)) {
            const QString sa = a.ToString();
            QString sb = b.ToString();
            const Qt::CaseSensitivity cs = CaseInsensitive() ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (partialRight) {
                // Drops the trailing * and treats a prefix match as equality: 'Moscow' against
                // 'Mos*' gives 0. Otherwise the bare stem is compared, which cannot give 0, since
                // equal strings would have matched as a prefix.
                sb.chop(1);
                if (sa.startsWith(sb, cs)) return 0;
            }
            const int c = sa.compare(sb, cs);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (IsText(a) != IsText(b)) {
            const Variant& text = IsText(a) ? a : b;
            const Variant& other = IsText(a) ? b : a;
            // The branches below compute other against text, so the sign is reversed when the text
            // is on the left. For '5' against 7, r is 1 because 7 > 5, and the method returns -1.
            const int flip = IsText(a) ? -1 : 1; // order is computed as other ? text
            int r;
            if (IsDate(other)) {
                r = Sign(other.ToDouble() - TextToDate(text.ToString()));
            } else if (IsBool(other)) {
                const QString s = text.ToString().trimmed().toLower();
                bool t;
                if (s == QLatin1String("true") || s == QLatin1String("1"))
                    t = true;
                else if (s == QLatin1String("false") || s == QLatin1String("0"))
                    t = false;
                else
                    return -2;
                r = int(other.ToBool()) - int(t);
            } else if (other.IsNumeric()) {
                double d = 0;
                // The number is read with the default settings, then the invariant ones, so more
                // than one decimal separator can be accepted. If neither reads it, the two values
                // are compared as text.
                if (TryStrToFloat(text.ToString(), d) ||
                    TryStrToFloat(text.ToString(), d, TFormatSettings::Invariant())) {
                    r = Sign(other.ToDouble() - d);
                } else {
                    const int c = Text(other).compare(text.ToString());
                    r = c < 0 ? -1 : (c > 0 ? 1 : 0);
                }
            } else if (other.IsByteArray()) {
                const int c = QString::fromUtf8(other.Bytes()).compare(text.ToString());
                r = c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else {
                return -2;
            }
            return flip == 1 ? r : -r;
        }
        if (a.IsByteArray() && b.IsByteArray()) {
            const int c = a.Bytes().compare(b.Bytes());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if ((a.IsOrdinal() || a.IsFloatType()) && (b.IsOrdinal() || b.IsFloatType())) {
            // Whole numbers are compared as 64-bit integers because a double cannot tell
            // 9007199254740993 from 9007199254740992. Booleans take the floating path below as 0
            // or 1, so TRUE equals 1.
            if (a.IsOrdinal() && b.IsOrdinal() && !IsBool(a) && !IsBool(b)) {
                const qint64 x = a.ToInt64(), y = b.ToInt64();
                return x < y ? -1 : (x > y ? 1 : 0);
            }
            const double x = IsBool(a) ? double(a.ToBool()) : a.ToDouble();
            const double y = IsBool(b) ? double(b.ToBool()) : b.ToDouble();
            // NaN has no order; without this test Sign would return 0 and make it equal to
            // everything.
            if (std::isnan(x) || std::isnan(y)) return -2;
            return Sign(x - y);
        }
        try {
            switch (a.Compare(b)) {
            case TVariantRelationship::vrEqual:
                return 0;
            case TVariantRelationship::vrLessThan:
                return -1;
            case TVariantRelationship::vrGreaterThan:
                return 1;
            default:
                return -2;
            }
        } catch (const EVariantError&) {
            return -2;
        }
    }

    int Truth(const Node& n) const {
        switch (n.kind) {
        case Node::Not: {
            const int r = Truth(*n.a);
            // Swaps 1 and 0 but keeps unknown, so NOT applied to a comparison with Null is still
            // unknown.
            return r < 0 ? -1 : 1 - r;
        }
        case Node::And: {
            const int x = Truth(*n.a);
            // A false left side decides the result, and the right side is not evaluated, so an
            // error it would raise does not occur. An unknown left side is not enough: unknown AND
            // false is false. Or mirrors this with true.
            if (x == 0) return 0;
            const int y = Truth(*n.b);
            if (y == 0) return 0;
            return (x < 0 || y < 0) ? -1 : 1;
        }
        case Node::Or: {
            const int x = Truth(*n.a);
            if (x == 1) return 1;
            const int y = Truth(*n.b);
            if (y == 1) return 1;
            return (x < 0 || y < 0) ? -1 : 0;
        }
        case Node::IsNull: {
            const bool isNull = Value(*n.a).IsEmptyOrNull();
            // The inequality acts as an exclusive or with negate. A null test never yields
            // unknown.
            return (isNull != n.negate) ? 1 : 0;
        }
        case Node::Like: {
            const Variant v = Value(*n.a);
            const Variant p = Value(*n.b);
            if (v.IsEmptyOrNull() || p.IsEmptyOrNull()) return -1;
            const bool m = MatchLikePattern(Text(v), Text(p), CaseInsensitive(), n.escape);
            return (m != n.negate) ? 1 : 0;
        }
        case Node::Compare: {
            const Variant a = Value(*n.a);
            const Variant b = Value(*n.b);
            if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return -1;
            // Prefix comparison applies to = and <> only, with a text literal on the right ending
            // in * and foNoPartialCompare not set. A * coming from a field value stays an ordinary
            // character.
            const bool partial = (n.op == Op::Eq || n.op == Op::Ne) && n.b->kind == Node::Literal &&
                                 n.b->textLiteral && !(options & foNoPartialCompare) &&
                                 b.ToString().endsWith(QLatin1Char('*'));
            const int c = Order(a, b, partial);
            // Values that cannot be ordered count as different: <> is true and the other operators
            // are false. This is a definite answer, not unknown, so a surrounding NOT does reverse
            // it.
            if (c == -2) return n.op == Op::Ne ? 1 : 0;
            switch (n.op) {
            case Op::Eq:
                return c == 0;
            case Op::Ne:
                return c != 0;
            case Op::Lt:
                return c < 0;
            case Op::Le:
                return c <= 0;
            case Op::Gt:
                return c > 0;
            case Op::Ge:
                return c >= 0;
            }
            return 0;
        }
        // A bare value used as a condition: booleans stand for themselves and numbers are true
        // when nonzero. Other types, such as text, raise an error instead of being guessed at.
        default: {
            const Variant v = Value(n);
            if (v.IsEmptyOrNull()) return -1;
            if (IsBool(v)) return v.ToBool() ? 1 : 0;
            if (v.IsNumeric()) return v.ToDouble() != 0 ? 1 : 0;
            throw EFilterError(QStringLiteral("Выражение фильтра не является условием"));
        }
        }
    }
};

} // namespace

// These members are defaulted here, after the definition of Node, so that the compiler sees the
// complete type when it generates them.
TFilterExpression::TFilterExpression() = default;
TFilterExpression::~TFilterExpression() = default;
TFilterExpression::TFilterExpression(const TFilterExpression&) = default;
TFilterExpression& TFilterExpression::operator=(const TFilterExpression&) = default;
TFilterExpression::TFilterExpression(TFilterExpression&&) noexcept = default;
TFilterExpression& TFilterExpression::operator=(TFilterExpression&&) noexcept = default;

TFilterExpression TFilterExpression::Parse(const QString& text, TFilterOptions options) {
    TFilterExpression e;
    e.m_text = text;
    e.m_options = options;
    // Blank text is valid and leaves the expression without a tree; Evaluate then accepts the row.
    if (text.trimmed().isEmpty()) return e;
    Parser parser(text, e.m_names);
    e.m_root = parser.ParseAll();
    return e;
}

bool TFilterExpression::IsEmpty() const noexcept {
    return !m_root;
}
const QString& TFilterExpression::Text() const noexcept {
    return m_text;
}
const QStringList& TFilterExpression::Names() const noexcept {
    return m_names;
}

// The slots are gathered in a local vector and moved in at the end, so a failure on an unknown
// name leaves the earlier binding as it was. A negative slot from the resolver means "not found".
// Slots follow the order of m_names, which nameIndex relies on.
void TFilterExpression::Bind(const std::function<int(const QString&)>& resolver) {
    std::vector<int> slots;
    slots.reserve(std::size_t(m_names.size()));
    for (const QString& n : m_names) {
        const int slot = resolver(n);
        if (slot < 0) throw EFilterError(QStringLiteral("Поле '%1' не найдено").arg(n));
        slots.push_back(slot);
    }
    m_slots = std::move(slots);
}

bool TFilterExpression::Evaluate(const std::function<Variant(int)>& value) const {
    if (!m_root) return true;
    // Catches a missing Bind before slots is indexed. An expression with no names passes, since
    // both sizes are zero.
    if (m_slots.size() != std::size_t(m_names.size()))
        throw EFilterError(QStringLiteral("Имена выражения фильтра не связаны с полями"));
    const Evaluator e{m_slots, value, m_options};
    // Unknown rejects the row just as false does. With a Null Price, both Price > 5 and NOT (Price
    // > 5) reject it.
    return e.Truth(*m_root) == 1;
}

// Matches the whole text against the pattern, where % and * stand for a run of characters,
// possibly empty, and _ for one. It scans without recursion and returns only to the latest run
// wildcard on a mismatch.
bool MatchLikePattern(const QString& text, const QString& pattern, bool caseInsensitive, QChar escape) {
    // The pattern as steps: a wildcard, or one character to match (escaped ones included).
    enum Step : char { AnyRun, AnyOne, Char };
    std::vector<std::pair<Step, QChar>> steps;
    steps.reserve(std::size_t(pattern.size()));
    const QString p = caseInsensitive ? pattern.toUpper() : pattern;
    // The escape character is upper-cased along with the pattern; otherwise a letter used as
    // escape would no longer be found in it.
    const QChar esc = caseInsensitive ? escape.toUpper() : escape;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        // Tested before the wildcards, so an escaped % becomes a plain character. An escape at the
        // very end of the pattern has nothing to escape and matches itself.
        if (!esc.isNull() && c == esc && i + 1 < p.size())
            steps.emplace_back(Char, p[++i]);
        else if (c == QLatin1Char('%') || c == QLatin1Char('*'))
            steps.emplace_back(AnyRun, c);
        else if (c == QLatin1Char('_'))
            steps.emplace_back(AnyOne, c);
        else
            steps.emplace_back(Char, c);
    }
    const QString t = caseInsensitive ? text.toUpper() : text;
    const std::size_t count = steps.size();
    // star is the index of the latest run wildcard, with count meaning none yet, and mark is the
    // text position where its run currently ends.
    std::size_t si = 0, star = count, mark = 0;
    qsizetype ti = 0;
    while (ti < t.size()) {
        // AnyRun is excluded first because its step also stores a character, and a literal % in
        // the text would otherwise match it as a single one.
        if (si < count && steps[si].first != AnyRun &&
            (steps[si].first == AnyOne || steps[si].second == t[ti])) {
            ++ti;
            ++si;
        } else if (si < count && steps[si].first == AnyRun) {
            star = si++;
            mark = std::size_t(ti);
        } else if (star < count) {
            // Lengthens the run by one character and retries the steps after it. For abcbd against
            // a%bd, the first b matches but c is not d, so mark moves from 1 to 2 and then 3,
            // where bd fits.
            si = star + 1;
            ti = qsizetype(++mark);
        } else {
            return false;
        }
    }
    // With the text used up, remaining run wildcards match nothing, so abc fits abc%. A leftover
    // step of another type means failure.
    while (si < count && steps[si].first == AnyRun)
        ++si;
    return si == count;
}

QString FilterQuotedString(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString FilterFieldName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    // Refuses names that the lexer could not return unchanged: it ends a bracketed name at the
    // first ] and trims outer spaces.
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.trimmed() != name)
        throw EFilterError(QStringLiteral("Недопустимое имя поля в фильтре: '%1'").arg(name));
    // Names made of letters, digits and underscores that do not start with a digit are left bare;
    // others, such as Unit Price or T.Price, get brackets.
    return plain.match(name).hasMatch() ? name : QLatin1Char('[') + name + QLatin1Char(']');
}

// Builds a "contains" condition in which the text is taken literally. Wildcards and the escape
// character itself are escaped first, then quotes are doubled by FilterQuotedString; the lexer and
// MatchLikePattern undo these in reverse order. For 50% the pattern is %50, the escape character,
// then %%. Empty text gives %%, which matches any value that is not Null.
QString FilterContainsCondition(const QString& fieldName, const QString& text) {
    QString pattern;
    pattern.reserve(text.size() + 2);
    pattern += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('*') || c == QLatin1Char('_') || c == LikeEscapeChar)
            pattern += LikeEscapeChar;
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return FilterFieldName(fieldName) + QStringLiteral(" like ") + FilterQuotedString(pattern) +
           QStringLiteral(" escape ") + FilterQuotedString(QString(LikeEscapeChar));
}
