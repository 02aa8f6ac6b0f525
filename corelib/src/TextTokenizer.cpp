/*
 * Splits text into symbols, strings, numbers and single characters, one for each NextToken call.
 * NextToken skips blanks, records where the token starts, and picks the kind from its first
 * character. The current kind, text and position stay in the object until the next call, and
 * CheckChar tests them. Errors are thrown as EParserError with the current line number.
 */
#include "corelib/TextTokenizer.h"

#include "corelib/QzParams.h"

namespace {

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsHexDigit(QChar c) {
    return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
bool IsNumberTail(QChar c) {
    return IsDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E') ||
           c == QLatin1Char('+') || c == QLatin1Char('-');
}

} // namespace

TTextTokenizer::TTextTokenizer(const QString& text) : m_source(text) {}

void TTextTokenizer::Error(const QString& what) const {
    throw EParserError(QStringLiteral("%1 on line %2").arg(what).arg(m_line));
}

void TTextTokenizer::CheckChar(QChar c) const {
    // The kind is tested first because a tkChar token has exactly one character, while the text at
    // the end of input is empty.
    if (m_kind != tkChar || m_text.at(0) != c) Error(QStringLiteral("'%1' expected").arg(c));
}

void TTextTokenizer::SkipBlanks() {
    // Control characters count as blanks too. Lines are counted only here, which suffices because
    // no token can span a newline.
    while (m_pos < m_source.size() && m_source.at(m_pos).unicode() <= ' ') {
        if (m_source.at(m_pos) == QLatin1Char('\n')) ++m_line;
        ++m_pos;
    }
}

// Joins adjacent quoted parts and character codes into one token: 'It''s'#33 gives It's!
void TTextTokenizer::ReadString() {
    const qsizetype n = m_source.size();
    while (m_pos < n) {
        const QChar c = m_source.at(m_pos);
        if (c == QLatin1Char('\'')) {
            ++m_pos;
            for (;;) {
                if (m_pos >= n || m_source.at(m_pos) == QLatin1Char('\n'))
                    Error(QStringLiteral("Unterminated string"));
                if (m_source.at(m_pos) == QLatin1Char('\'')) {
                    // A doubled quote stands for one quote inside the string; a single one ends
                    // the part.
                    if (m_pos + 1 < n && m_source.at(m_pos + 1) == QLatin1Char('\'')) {
                        m_text += QLatin1Char('\'');
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                m_text += m_source.at(m_pos++);
            }
        } else if (c == QLatin1Char('#')) {
            ++m_pos;
            const qsizetype digits = m_pos;
            uint code = 0;
            // The check on code stops the loop after the first digit that exceeds 0xFFFF, so a
            // long run of digits cannot overflow.
            while (m_pos < n && IsDigit(m_source.at(m_pos)) && code <= 0xFFFF)
                code = code * 10 + uint(m_source.at(m_pos++).unicode() - '0');
            if (m_pos == digits || code > 0xFFFF) Error(QStringLiteral("Invalid character code"));
            m_text += QChar(char16_t(code));
        } else {
            break;
        }
    }
}

TTextTokenizer::TokenKind TTextTokenizer::NextToken() {
    SkipBlanks();
    m_start = m_pos;
    m_text.clear();
    const qsizetype n = m_source.size();
    // The text is already cleared, and further calls keep returning tkEOF.
    if (m_pos >= n) return m_kind = tkEOF;
    const QChar c = m_source.at(m_pos);
    if (IsIdentStart(c)) {
        while (m_pos < n && IsIdentChar(m_source.at(m_pos))) ++m_pos;
        m_kind = tkSymbol;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
        ReadString();
        // Returns early so that the decoded text built by ReadString is not replaced by the raw
        // source slice below.
        return m_kind = tkString;
    } else if (c == QLatin1Char('$')) {
        ++m_pos;
        while (m_pos < n && IsHexDigit(m_source.at(m_pos))) ++m_pos;
        m_kind = tkNumber;
    } else if (IsDigit(c) || c == QLatin1Char('-')) {
        // The tail is collected without checking its form: -1.5e-3 is one token, but so are 1-2
        // and a lone minus.
        ++m_pos;
        while (m_pos < n && IsNumberTail(m_source.at(m_pos))) ++m_pos;
        m_kind = tkNumber;
    } else {
        ++m_pos;
        m_kind = tkChar;
    }
    m_text = m_source.mid(m_start, m_pos - m_start);
    return m_kind;
}
