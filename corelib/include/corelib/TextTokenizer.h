#pragma once
// A tokenizer of short source texts: identifiers (a letter or "_", then letters, digits and
// "_"), numbers (an optional "-", digits, then any of digits, ".", "e", "E", "+", "-"; or "$"
// and hexadecimal digits), quoted strings ('it''s', with #nn character codes between quoted
// parts: 'a'#13'b') and single symbols. Characters up to the blank are skipped between tokens.
// Errors are EParserError (QzParams.h) "<what> on line <n>". URL parameter lists and the buttons
// expressions of the dialogs are read with it.

#include <QString>

class TTextTokenizer {
public:
    enum TokenKind { tkEOF, tkSymbol, tkString, tkNumber, tkChar };

    explicit TTextTokenizer(const QString& text);

    // Moves to the next token and answers its kind.
    TokenKind NextToken();
    TokenKind Token() const noexcept { return m_kind; }
    // The token's text: a string's characters without quotes, the source text of the others;
    // empty at the end of the text.
    const QString& TokenString() const noexcept { return m_text; }
    // The single symbol of a tkChar token.
    QChar TokenChar() const noexcept { return m_kind == tkChar ? m_text.at(0) : QChar(); }
    // Where the current token starts in the text.
    qsizetype TokenPosition() const noexcept { return m_start; }
    // Raises EParserError "'<c>' expected on line <n>" unless the current token is that symbol.
    void CheckChar(QChar c) const;

private:
    [[noreturn]] void Error(const QString& what) const;
    void SkipBlanks();
    void ReadString();

    QString m_source;
    qsizetype m_pos = 0;
    qsizetype m_start = 0;
    int m_line = 1;
    TokenKind m_kind = tkEOF;
    QString m_text;
};
