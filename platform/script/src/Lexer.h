#pragma once
// Tokens of the script language. Keywords and identifiers ignore letter case; identifiers keep
// their spelling for messages and a lower-case key for look-ups.

#include <QString>
#include <cstdint>
#include <vector>

namespace script {

enum class Tok : std::uint8_t {
    End,
    Ident,
    Int,
    Real,
    String,
    // punctuation
    Plus, Minus, Star, Slash, Assign, Eq, Ne, Lt, Le, Gt, Ge,
    LParen, RParen, LBracket, RBracket, Dot, DotDot, Comma, Semicolon, Colon,
    // reserved words
    kwAnd, kwArray, kwAs, kwBegin, kwCase, kwConst, kwDiv, kwDo, kwDownto, kwElse, kwEnd,
    kwExcept, kwFinalization, kwFinally, kwFor, kwFunction, kwIf, kwImplementation, kwIn,
    kwInitialization, kwInterface, kwIs, kwMod, kwNil, kwNot, kwOf, kwOr, kwProcedure, kwRaise,
    kwRepeat, kwShl, kwShr, kwThen, kwTo, kwTry, kwUnit, kwUntil, kwUses, kwVar, kwWhile, kwWith,
    kwXor,
};

struct Token {
    Tok kind = Tok::End;
    int line = 1;
    int col = 1;
    QString text;   // identifier as written, or the value of a string literal
    QString key;    // identifier in lower case
    qint64 intValue = 0;
    double realValue = 0;
};

// Splits the whole source into tokens (the last one is Tok::End). Raises EScriptError with the
// position of the offending character for an unterminated string or comment, a character that
// belongs to no token, or a number out of range.
std::vector<Token> Tokenize(const QString& source, const QString& unitName);

// How a token is written in messages ("'end'", "identifier", "end of file").
QString TokenText(Tok kind);

}  // namespace script
