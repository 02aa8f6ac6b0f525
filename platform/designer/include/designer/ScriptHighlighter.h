#pragma once
// Colours script source as the engine's tokenizer cuts it: keywords, numbers, strings, comments.

#include <QSyntaxHighlighter>

class TScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit TScriptHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};
