/*
 * Turns script source into a flat list of tokens in one forward pass. Run alternates between
 * skipping blanks and comments and scanning one token, and the first character of a token picks
 * the routine that reads it. These steps share the cursor m_pos and the line counters behind the
 * reported positions; line breaks are counted in Advance, so a loop that moves m_pos directly has
 * to stop before a break. The first error throws, so a caller gets either the complete list or
 * none. TokenText goes the other way, from a kind to its wording in messages, and reuses the
 * keyword table.
 */
#include "Lexer.h"

#include "script/ScriptError.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace script {

namespace {

// Built on the first call and shared afterwards. The words must be in lower case, because
// ScanIdent looks them up by its lower-cased key; TokenText searches the same table by value.
const QHash<QString, Tok>& Keywords() {
    static const QHash<QString, Tok> keywords = {
        {QStringLiteral("and"), Tok::kwAnd},
        {QStringLiteral("array"), Tok::kwArray},
        {QStringLiteral("as"), Tok::kwAs},
        {QStringLiteral("begin"), Tok::kwBegin},
        {QStringLiteral("case"), Tok::kwCase},
        {QStringLiteral("const"), Tok::kwConst},
        {QStringLiteral("div"), Tok::kwDiv},
        {QStringLiteral("do"), Tok::kwDo},
        {QStringLiteral("downto"), Tok::kwDownto},
        {QStringLiteral("else"), Tok::kwElse},
        {QStringLiteral("end"), Tok::kwEnd},
        {QStringLiteral("except"), Tok::kwExcept},
        {QStringLiteral("finalization"), Tok::kwFinalization},
        {QStringLiteral("finally"), Tok::kwFinally},
        {QStringLiteral("for"), Tok::kwFor},
        {QStringLiteral("function"), Tok::kwFunction},
        {QStringLiteral("if"), Tok::kwIf},
        {QStringLiteral("implementation"), Tok::kwImplementation},
        {QStringLiteral("in"), Tok::kwIn},
        {QStringLiteral("initialization"), Tok::kwInitialization},
        {QStringLiteral("interface"), Tok::kwInterface},
        {QStringLiteral("is"), Tok::kwIs},
        {QStringLiteral("mod"), Tok::kwMod},
        {QStringLiteral("nil"), Tok::kwNil},
        {QStringLiteral("not"), Tok::kwNot},
        {QStringLiteral("of"), Tok::kwOf},
        {QStringLiteral("or"), Tok::kwOr},
        {QStringLiteral("procedure"), Tok::kwProcedure},
        {QStringLiteral("raise"), Tok::kwRaise},
        {QStringLiteral("repeat"), Tok::kwRepeat},
        {QStringLiteral("shl"), Tok::kwShl},
        {QStringLiteral("shr"), Tok::kwShr},
        {QStringLiteral("then"), Tok::kwThen},
        {QStringLiteral("to"), Tok::kwTo},
        {QStringLiteral("try"), Tok::kwTry},
        {QStringLiteral("unit"), Tok::kwUnit},
        {QStringLiteral("until"), Tok::kwUntil},
        {QStringLiteral("uses"), Tok::kwUses},
        {QStringLiteral("var"), Tok::kwVar},
        {QStringLiteral("while"), Tok::kwWhile},
        {QStringLiteral("with"), Tok::kwWith},
        {QStringLiteral("xor"), Tok::kwXor},
    };
    return keywords;
}

// ASCII letters only, unlike QChar::isLetter: a Cyrillic letter outside strings and comments ends
// up in Scan's error branch.
bool IsIdentStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

bool IsIdentPart(QChar c) {
    return IsIdentStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return IsDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

class Lexer {
public:
    Lexer(const QString& source, const QString& unitName) : m_src(source), m_unit(unitName) {}

    std::vector<Token> Run() {
        std::vector<Token> tokens;
        for (;;) {
            // Blanks go first, so that the position stored below is that of the token's own first
            // character.
            SkipBlanksAndComments();
            Token t;
            t.line = m_line;
            t.col = Col();
            if (m_pos >= m_src.size()) {
                tokens.push_back(t);
                return tokens;
            }
            Scan(t);
            tokens.push_back(std::move(t));
        }
    }

private:
    // Counts UTF-16 units from 1, so a tab is one column and a character outside the basic plane
    // is two. With m_lineStart 10 and m_pos 14 the column is 5.
    int Col() const { return static_cast<int>(m_pos - m_lineStart) + 1; }
    // Past the end this yields a null character, which is neither digit nor letter, so look-ahead
    // and the scanning loops need no bounds checks of their own.
    QChar At(qsizetype i) const { return i < m_src.size() ? m_src.at(i) : QChar(); }
    QChar Cur() const { return At(m_pos); }

    [[noreturn]] void Fail(const QString& text, int line, int col) const {
        throw EScriptError(EScriptError::TKind::Syntax, text, QStringLiteral("EScriptError"), m_unit, line, col);
    }

    // Call it once m_pos is past the break, since m_pos becomes the start of the new line.
    void NewLine() {
        ++m_line;
        m_lineStart = m_pos;
    }

    // Moves past one character, counting line breaks (CR LF, LF or CR alone).
    void Advance() {
        const QChar c = Cur();
        ++m_pos;
        // Cur() is already the next character. For CR LF the CR is therefore not counted and the
        // LF is, giving one new line instead of two.
        if (c == u'\n' || (c == u'\r' && Cur() != u'\n')) NewLine();
    }

    // Loops because blanks and comments can follow each other in any order. A // comment stops
    // before its line break, which the next turn passes to Advance as a blank.
    void SkipBlanksAndComments() {
        while (m_pos < m_src.size()) {
            const QChar c = Cur();
            if (c.isSpace()) {
                Advance();
            } else if (c == u'/' && At(m_pos + 1) == u'/') {
                while (m_pos < m_src.size() && Cur() != u'\n' && Cur() != u'\r') ++m_pos;
            } else if (c == u'{') {
                SkipComment(1, u'}', QChar());
            } else if (c == u'(' && At(m_pos + 1) == u'*') {
                SkipComment(2, u'*', u')');
            } else {
                return;
            }
        }
    }

    // A null close2 means a one-character closing mark. Comments do not nest: the first closing
    // mark ends them, whatever was opened inside.
    void SkipComment(int openLength, QChar close1, QChar close2) {
        // Kept so that an unclosed comment is reported where it opens, not at the end of the text.
        const int line = m_line;
        const int col = Col();
        // The whole opening mark is skipped first, so the star in "(*)" cannot also serve as the
        // start of the closing mark.
        m_pos += openLength;
        while (m_pos < m_src.size()) {
            if (Cur() == close1 && (close2.isNull() || At(m_pos + 1) == close2)) {
                m_pos += close2.isNull() ? 1 : 2;
                return;
            }
            Advance();
        }
        Fail(QStringLiteral("Незакрытый комментарий"), line, col);
    }

    void Scan(Token& t) {
        const QChar c = Cur();
        if (IsIdentStart(c)) return ScanIdent(t);
        if (IsDigit(c)) return ScanNumber(t);
        if (c == u'$') return ScanHex(t);
        if (c == u'\'' || c == u'#') return ScanString(t);
        // The first character is consumed up front, so n is the one after it and a two-character
        // operator needs just one more step. ":=" gives Assign, while ": =" gives Colon and Eq.
        ++m_pos;
        const QChar n = Cur();
        switch (c.unicode()) {
        case '+': t.kind = Tok::Plus; return;
        case '-': t.kind = Tok::Minus; return;
        case '*': t.kind = Tok::Star; return;
        case '/': t.kind = Tok::Slash; return;
        case '=': t.kind = Tok::Eq; return;
        case '(': t.kind = Tok::LParen; return;
        case ')': t.kind = Tok::RParen; return;
        case '[': t.kind = Tok::LBracket; return;
        case ']': t.kind = Tok::RBracket; return;
        case ',': t.kind = Tok::Comma; return;
        case ';': t.kind = Tok::Semicolon; return;
        case ':':
            if (n == u'=') ++m_pos, t.kind = Tok::Assign;
            else t.kind = Tok::Colon;
            return;
        case '.':
            if (n == u'.') ++m_pos, t.kind = Tok::DotDot;
            else t.kind = Tok::Dot;
            return;
        case '<':
            if (n == u'=') ++m_pos, t.kind = Tok::Le;
            else if (n == u'>') ++m_pos, t.kind = Tok::Ne;
            else t.kind = Tok::Lt;
            return;
        case '>':
            if (n == u'=') ++m_pos, t.kind = Tok::Ge;
            else t.kind = Tok::Gt;
            return;
        // A stray "}" also lands here, as only an opening brace starts a comment.
        default:
            Fail(QStringLiteral("Недопустимый символ '%1'").arg(c), t.line, t.col);
        }
    }

    void ScanIdent(Token& t) {
        const qsizetype start = m_pos;
        while (IsIdentPart(Cur())) ++m_pos;
        t.text = m_src.mid(start, m_pos - start);
        t.key = t.text.toLower();
        // A word missing from the table becomes Ident. "Begin" keeps that spelling in text, has
        // the key "begin" and gets kwBegin.
        t.kind = Keywords().value(t.key, Tok::Ident);
    }

    void ScanNumber(Token& t) {
        const qsizetype start = m_pos;
        while (IsDigit(Cur())) ++m_pos;
        bool real = false;
        // The dot belongs to the number only if a digit follows, so "1..5" splits into Int 1,
        // DotDot and Int 5.
        if (Cur() == u'.' && IsDigit(At(m_pos + 1))) {
            real = true;
            ++m_pos;
            while (IsDigit(Cur())) ++m_pos;
        }
        // An exponent needs a digit after the optional sign. Otherwise the "e" is left unread, and
        // the last check of this method rejects input such as "2e".
        if ((Cur() == u'e' || Cur() == u'E') &&
            (IsDigit(At(m_pos + 1)) || ((At(m_pos + 1) == u'+' || At(m_pos + 1) == u'-') && IsDigit(At(m_pos + 2))))) {
            real = true;
            // Skips the "e" together with the sign or first digit: "1e-5" leaves "5" to the loop,
            // "1e5" leaves nothing.
            m_pos += 2;
            while (IsDigit(Cur())) ++m_pos;
        }
        const QString digits = m_src.mid(start, m_pos - start);
        bool ok = false;
        if (real) {
            t.kind = Tok::Real;
            t.realValue = digits.toDouble(&ok);
            if (!ok || !std::isfinite(t.realValue)) Fail(QStringLiteral("Число вне допустимого диапазона"), t.line, t.col);
        } else {
            t.kind = Tok::Int;
            t.intValue = digits.toLongLong(&ok);
            // A minus is a token of its own, so the limit is that of the positive range:
            // 9223372036854775808 fails even after a minus.
            if (!ok) Fail(QStringLiteral("Число вне допустимого диапазона"), t.line, t.col);
        }
        // Makes "12abc" one error instead of a number followed by a name.
        if (IsIdentStart(Cur())) Fail(QStringLiteral("Неправильная запись числа"), t.line, t.col);
    }

    void ScanHex(Token& t) {
        ++m_pos;
        const qsizetype start = m_pos;
        while (IsHexDigit(Cur())) ++m_pos;
        bool ok = false;
        const qulonglong value = m_src.mid(start, m_pos - start).toULongLong(&ok, 16);
        // A lone "$" has no digits and fails the conversion. Values above $7FFFFFFFFFFFFFFF are
        // refused rather than wrapped to negative numbers.
        if (!ok || value > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            Fail(QStringLiteral("Неправильная запись числа"), t.line, t.col);
        t.kind = Tok::Int;
        t.intValue = static_cast<qint64>(value);
    }

    // 'text' with '' for a quote, #nn and #$hh for a character, in any sequence without blanks.
    void ScanString(Token& t) {
        t.kind = Tok::String;
        // Each turn reads one quoted piece or one character code and appends it to the same text:
        // 'It''s'#33 gives It's! as a single token.
        for (;;) {
            if (Cur() == u'\'') {
                ++m_pos;
                for (;;) {
                    // A literal cannot span lines; a break inside the text has to be written as
                    // codes, such as #13#10. The position reported is the start of the whole
                    // literal.
                    if (m_pos >= m_src.size() || Cur() == u'\n' || Cur() == u'\r')
                        Fail(QStringLiteral("Незакрытая строка"), t.line, t.col);
                    if (Cur() == u'\'') {
                        // Of a doubled quote the first is skipped and the second appended below,
                        // so '''' yields one quote. A single quote ends the piece.
                        if (At(m_pos + 1) != u'\'') break;
                        ++m_pos;
                    }
                    t.text += Cur();
                    ++m_pos;
                }
                ++m_pos;
            } else if (Cur() == u'#') {
                // A bad code is reported at its own "#", which may be far from the start of the
                // literal; the line is the same.
                const int col = Col();
                ++m_pos;
                const bool hex = Cur() == u'$';
                if (hex) ++m_pos;
                const qsizetype start = m_pos;
                while (hex ? IsHexDigit(Cur()) : IsDigit(Cur())) ++m_pos;
                bool ok = false;
                const uint code = m_src.mid(start, m_pos - start).toUInt(&ok, hex ? 16 : 10);
                // A QChar holds one UTF-16 unit, hence the limit; a character beyond it takes two
                // codes, one per surrogate. A "#" without digits fails here too.
                if (!ok || code > 0xFFFF) Fail(QStringLiteral("Неправильный код символа"), t.line, col);
                t.text += QChar(static_cast<char16_t>(code));
            } else {
                return;
            }
        }
    }

    // References, not copies: both strings must outlive the Lexer. Tokenize meets this by using a
    // temporary within one expression.
    const QString& m_src;
    const QString& m_unit;
    qsizetype m_pos = 0;
    // Index of the first character of the current line, from which Col() is derived.
    qsizetype m_lineStart = 0;
    int m_line = 1;
};

}  // namespace

std::vector<Token> Tokenize(const QString& source, const QString& unitName) {
    return Lexer(source, unitName).Run();
}

QString TokenText(Tok kind) {
    switch (kind) {
    case Tok::End: return QStringLiteral("конец текста");
    case Tok::Ident: return QStringLiteral("идентификатор");
    case Tok::Int:
    case Tok::Real: return QStringLiteral("число");
    case Tok::String: return QStringLiteral("строка");
    case Tok::Plus: return QStringLiteral("'+'");
    case Tok::Minus: return QStringLiteral("'-'");
    case Tok::Star: return QStringLiteral("'*'");
    case Tok::Slash: return QStringLiteral("'/'");
    case Tok::Assign: return QStringLiteral("':='");
    case Tok::Eq: return QStringLiteral("'='");
    case Tok::Ne: return QStringLiteral("'<>'");
    case Tok::Lt: return QStringLiteral("'<'");
    case Tok::Le: return QStringLiteral("'<='");
    case Tok::Gt: return QStringLiteral("'>'");
    case Tok::Ge: return QStringLiteral("'>='");
    case Tok::LParen: return QStringLiteral("'('");
    case Tok::RParen: return QStringLiteral("')'");
    case Tok::LBracket: return QStringLiteral("'['");
    case Tok::RBracket: return QStringLiteral("']'");
    case Tok::Dot: return QStringLiteral("'.'");
    case Tok::DotDot: return QStringLiteral("'..'");
    case Tok::Comma: return QStringLiteral("','");
    case Tok::Semicolon: return QStringLiteral("';'");
    case Tok::Colon: return QStringLiteral("':'");
    default:
        break;
    }
    // Keywords have no case above; they are found by a linear search on the value, so a new
    // reserved word needs only its table entry to be named in messages.
    for (auto it = Keywords().cbegin(); it != Keywords().cend(); ++it)
        if (it.value() == kind) return QLatin1Char('\'') + it.key() + QLatin1Char('\'');
    // Reached by a kind that has neither a case above nor a table entry.
    return QString();
}

}  // namespace script
