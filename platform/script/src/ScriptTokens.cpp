// A line of source in coloured pieces, cut where the engine's tokenizer cuts it.

#include "Lexer.h"
#include "script/ScriptError.h"
#include "script/ScriptTokens.h"

#include <algorithm>

namespace {

using script::Tok;

bool WordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Where the token that begins at `from` ends.
int TokenEnd(const QString& line, int from, Tok kind) {
    // A token brings only its kind and where it starts, so its end is found by scanning the line
    // again under the rules for that kind.
    int i = from;
    const int n = int(line.size());
    switch (kind) {
    case Tok::String:
        // Quoted pieces and # codes that touch form one literal: 'ab'#13'c' is a single token of
        // 10 characters.
        while (i < n && (line[i] == u'\'' || line[i] == u'#')) {
            if (line[i] == u'#') {
                ++i;
                while (i < n && (WordChar(line[i]) || line[i] == u'$'))
                    ++i;
                continue;
            }
            ++i;
            for (; i < n; ++i)
                if (line[i] == u'\'') {
                    // A doubled quote stands for a quote inside the text, so both are skipped and
                    // the piece goes on.
                    if (i + 1 < n && line[i + 1] == u'\'') ++i;
                    else break;
                }
            // Steps over the closing quote. If the line ended first, i becomes n + 1, which the
            // min below brings back to n.
            ++i;
        }
        return std::min(i, n);
    case Tok::Int:
    case Tok::Real:
        if (i < n && line[i] == u'$') ++i;
        // A sign belongs to the number only straight after e or E: 1e-5 is one token, while 1+2
        // ends after the 1.
        while (i < n && (WordChar(line[i]) || line[i] == u'.' ||
                         ((line[i] == u'+' || line[i] == u'-') && i > from && (line[i - 1] == u'e' || line[i - 1] == u'E'))))
            ++i;
        return i;
    case Tok::Assign:
    case Tok::Ne:
    case Tok::Le:
    case Tok::Ge:
    case Tok::DotDot: return std::min(i + 2, n);
    case Tok::Ident:
    default:
        // Relies on the order of Tok, with keywords from kwAnd on. Keywords and identifiers run to
        // the end of the word; other kinds left over take one character.
        if (kind >= Tok::kwAnd || kind == Tok::Ident) {
            while (i < n && WordChar(line[i]))
                ++i;
            return i;
        }
        return std::min(i + 1, n);
    }
}

TScriptTokenKind KindOf(Tok kind) {
    // Must come before the switch, whose default would turn keywords into symbols.
    if (kind >= Tok::kwAnd) return TScriptTokenKind::Keyword;
    switch (kind) {
    case Tok::Ident: return TScriptTokenKind::Identifier;
    case Tok::Int:
    case Tok::Real: return TScriptTokenKind::Number;
    case Tok::String: return TScriptTokenKind::String;
    default: return TScriptTokenKind::Symbol;
    }
}

// What stands between two tokens but blanks is a comment.
void Gap(const QString& line, int from, int to, std::vector<TScriptTokenSpan>& spans) {
    while (from < to && line[from].isSpace())
        ++from;
    while (to > from && line[to - 1].isSpace())
        --to;
    if (to > from) spans.push_back({from, to - from, TScriptTokenKind::Comment});
}

} // namespace

// Spans come out from left to right without overlapping. Blanks get none, so callers must expect
// gaps between them.
std::vector<TScriptTokenSpan> ScriptTokenSpans(const QString& line) {
    std::vector<TScriptTokenSpan> spans;
    std::vector<script::Token> tokens;
    try {
        tokens = script::Tokenize(line, QString());
    } catch (const EScriptError& e) {
        // What stands before the refused character is coloured as usual.
        const int from = e.Line() == 1 ? std::clamp(e.Column() - 1, 0, int(line.size())) : 0;
        // Columns count from 1, so an error at column 5 leaves the 4 characters before it to be
        // coloured. The recursion ends because each call gets a strictly shorter line.
        if (from > 0 && from < line.size()) spans = ScriptTokenSpans(line.left(from));
        // From the refused character on, the rest of the line is shown as a comment. An error
        // reported for another line gives from = 0, so the whole line is.
        if (from < line.size()) spans.push_back({from, int(line.size()) - from, TScriptTokenKind::Comment});
        return spans;
    }
    int done = 0;
    for (const script::Token& t : tokens) {
        if (t.kind == Tok::End || t.line != 1) break;
        // Clamped to done so that a span never starts before the previous one ended.
        const int start = std::clamp(t.col - 1, done, int(line.size()));
        Gap(line, done, start, spans);
        const int end = std::max(start, TokenEnd(line, start, t.kind));
        spans.push_back({start, end - start, KindOf(t.kind)});
        done = end;
    }
    // Picks up a comment at the end of the line: in "x := 1 // c" the last token ends at 6, and
    // the span becomes start 7, length 4.
    Gap(line, done, int(line.size()), spans);
    return spans;
}
