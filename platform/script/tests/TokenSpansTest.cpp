// The pieces of a source line an editor colours, cut where the tokenizer cuts it.

#include <script/ScriptTokens.h>

#include <gtest/gtest.h>

namespace {

// Writes each span as a kind letter and its text in brackets, so one string shows both the cuts
// and their kinds; "?" stays for a kind the switch doesn't name.
QString Kinds(const QString& line) {
    QString out;
    for (const TScriptTokenSpan& s : ScriptTokenSpans(line)) {
        const char* kind = "?";
        switch (s.kind) {
        case TScriptTokenKind::Keyword: kind = "K"; break;
        case TScriptTokenKind::Identifier: kind = "I"; break;
        case TScriptTokenKind::Number: kind = "N"; break;
        case TScriptTokenKind::String: kind = "S"; break;
        case TScriptTokenKind::Comment: kind = "C"; break;
        case TScriptTokenKind::Symbol: kind = "Y"; break;
        }
        out += QStringLiteral("%1[%2] ").arg(QLatin1String(kind), line.mid(s.start, s.length));
    }
    return out.trimmed();
}

TEST(TokenSpans, LineInColouredPieces) {
    // The doubled quote and the #13 stay inside one string piece, and the two neighbouring
    // comments come out as one piece with the blank between them.
    EXPECT_EQ(Kinds("if X >= 1.5e+3 then S := 'a''b'#13; { note } // end"),
              "K[if] I[X] Y[>=] N[1.5e+3] K[then] I[S] Y[:=] S['a''b'#13] Y[;] C[{ note } // end]");
    // An unclosed quote still gives a string piece, up to the line's end.
    EXPECT_EQ(Kinds("Caption := 'open"), "I[Caption] Y[:=] C['open]");
    EXPECT_EQ(Kinds("(* a comment that goes on"), "C[(* a comment that goes on]");
    EXPECT_TRUE(ScriptTokenSpans(QString()).empty());
}

} // namespace
