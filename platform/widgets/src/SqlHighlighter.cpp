/*
 * Colours SQL text block by block as Qt calls highlightBlock. The constructor builds one pattern
 * from the standard words plus the caller's, and each call paints keywords, then quoted literals,
 * then a line comment. That order matters, because a later setFormat replaces the format an
 * earlier one gave the same characters. No block state is kept, so a line is coloured without
 * regard to its neighbours.
 */
#include "widgets/SqlHighlighter.h"

#include <QTextCharFormat>

namespace {

const QStringList StandardKeywords = {
    QStringLiteral("SELECT"),    QStringLiteral("FROM"),   QStringLiteral("WHERE"),
    QStringLiteral("AND"),       QStringLiteral("OR"),     QStringLiteral("NOT"),
    QStringLiteral("IN"),        QStringLiteral("LIKE"),   QStringLiteral("IS"),
    QStringLiteral("NULL"),      QStringLiteral("AS"),     QStringLiteral("ON"),
    QStringLiteral("JOIN"),      QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
    QStringLiteral("INNER"),     QStringLiteral("OUTER"),  QStringLiteral("FULL"),
    QStringLiteral("ORDER"),     QStringLiteral("GROUP"),  QStringLiteral("BY"),
    QStringLiteral("HAVING"),    QStringLiteral("UNION"),  QStringLiteral("ALL"),
    QStringLiteral("DISTINCT"),  QStringLiteral("INSERT"), QStringLiteral("INTO"),
    QStringLiteral("VALUES"),    QStringLiteral("UPDATE"), QStringLiteral("SET"),
    QStringLiteral("DELETE"),    QStringLiteral("CASE"),   QStringLiteral("WHEN"),
    QStringLiteral("THEN"),      QStringLiteral("ELSE"),   QStringLiteral("END"),
    QStringLiteral("BETWEEN"),   QStringLiteral("EXISTS"), QStringLiteral("ASC"),
    QStringLiteral("DESC"),      QStringLiteral("EXEC"),   QStringLiteral("EXECUTE"),
    QStringLiteral("PROCEDURE"), QStringLiteral("BEGIN"),  QStringLiteral("CAST"),
    QStringLiteral("COUNT"),     QStringLiteral("SUM"),    QStringLiteral("MIN"),
    QStringLiteral("MAX"),       QStringLiteral("AVG"),    QStringLiteral("WITH")};

} // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* document, const QStringList& extraKeywords)
    : QSyntaxHighlighter(document) {
    QStringList words;
    // Escaping makes a caller's word match literally, even if it holds pattern characters such as
    // a dot.
    for (const QString& word : StandardKeywords + extraKeywords)
        words << QRegularExpression::escape(word);
    // The word boundaries keep OR from matching inside ORDER: the OR branch fails at the D, and
    // the engine goes on to the ORDER branch.
    m_keywords = QRegularExpression(QStringLiteral("\\b(") + words.join(u'|') + QStringLiteral(")\\b"),
                                    QRegularExpression::CaseInsensitiveOption);
}

void TSqlHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat keyword;
    keyword.setFontWeight(QFont::Bold);
    keyword.setForeground(Qt::darkBlue);
    for (auto match = m_keywords.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), keyword);
    }
    QTextCharFormat literal;
    literal.setForeground(Qt::darkRed);
    // The closing quote is optional, so an unfinished literal is coloured to the end of the block.
    // A doubled quote needs no special case: 'O''Brien' matches as two adjoining literals.
    static const QRegularExpression strings(QStringLiteral("'[^']*'?"));
    for (auto match = strings.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), literal);
    }
    QTextCharFormat comment;
    comment.setForeground(Qt::darkGreen);
    comment.setFontItalic(true);
    static const QRegularExpression lineComment(QStringLiteral("--.*$"));
    const QRegularExpressionMatch m = lineComment.match(text);
    // Painted last, so in "SELECT 1 -- FROM" the word FROM loses its bold blue.
    if (m.hasMatch()) setFormat(int(m.capturedStart()), int(m.capturedLength()), comment);
}
