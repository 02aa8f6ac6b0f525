#pragma once
// Marks SQL in the editors' memos: keywords (the standard ones and the extra words of the
// dialect, any letter case) bold, string literals and comments in their colours.

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>

class TSqlHighlighter : public QSyntaxHighlighter {
public:
    TSqlHighlighter(QTextDocument* document, const QStringList& extraKeywords);

protected:
    void highlightBlock(const QString& text) override;

private:
    QRegularExpression m_keywords;
};
