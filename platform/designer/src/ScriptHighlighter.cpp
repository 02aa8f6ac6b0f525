// Colours of script source.

#include "designer/ScriptHighlighter.h"

#include <script/ScriptTokens.h>

TScriptHighlighter::TScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

// Takes its spans from the script's own tokeniser, so the colours follow the language rather than
// patterns kept here. Start and length go to `setFormat` unchanged and must therefore count
// characters from the start of this block. Token kinds without a case of their own keep the
// default format.
void TScriptHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat keyword;
    keyword.setFontWeight(QFont::Bold);
    keyword.setForeground(Qt::darkBlue);
    QTextCharFormat number;
    number.setForeground(Qt::darkMagenta);
    QTextCharFormat string;
    string.setForeground(Qt::darkRed);
    QTextCharFormat comment;
    comment.setForeground(Qt::darkGreen);
    comment.setFontItalic(true);
    for (const TScriptTokenSpan& span : ScriptTokenSpans(text)) {
        switch (span.kind) {
        case TScriptTokenKind::Keyword: setFormat(span.start, span.length, keyword); break;
        case TScriptTokenKind::Number: setFormat(span.start, span.length, number); break;
        case TScriptTokenKind::String: setFormat(span.start, span.length, string); break;
        case TScriptTokenKind::Comment: setFormat(span.start, span.length, comment); break;
        default: break;
        }
    }
}
