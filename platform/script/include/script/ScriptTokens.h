#pragma once
// The pieces of a line of script source as the engine's tokenizer sees them, for an editor that
// colours them.

#include <QString>
#include <vector>

enum class TScriptTokenKind { Keyword, Identifier, Number, String, Comment, Symbol };

struct TScriptTokenSpan {
    int start = 0; // in characters from the start of the line
    int length = 0;
    TScriptTokenKind kind = TScriptTokenKind::Symbol;
};

// The tokens of one line in order, with the comments between them. A line the tokenizer refuses
// on its own (a comment or string it does not close) is one Comment span from the first
// character it refuses: an editor colours what it can.
std::vector<TScriptTokenSpan> ScriptTokenSpans(const QString& line);
