/*
 * Provides the script editor: a numbered, fixed-pitch text field without line wrapping that
 * colours keywords, strings and comments and keeps the indent on a new line. The highlighter
 * belongs to the document, which calls it for each changed line.
 */
#include "ScriptTextEdit.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextOption>

namespace {

class TScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit TScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        m_keyword.setForeground(Qt::darkBlue);
        m_keyword.setFontWeight(QFont::Bold);
        m_comment.setForeground(Qt::darkGreen);
        m_comment.setFontItalic(true);
        m_string.setForeground(Qt::darkRed);
    }

protected:
    void highlightBlock(const QString& text) override {
        static const QRegularExpression keywords(
            QStringLiteral("\\b(and|array|begin|case|const|div|do|downto|else|end|except|finally|for|"
                           "function|if|in|mod|nil|not|of|or|procedure|repeat|then|to|try|until|var|"
                           "while|with|xor)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression strings(QStringLiteral("'[^']*'?"));
        static const QRegularExpression comments(QStringLiteral("//.*$|\\{[^}]*\\}?"));
        // The order matters, since setFormat replaces what an earlier pattern set: in "// if x"
        // the word "if" is first a keyword, then part of the comment.
        for (const auto& [pattern, format] :
             {std::pair{&keywords, &m_keyword}, std::pair{&strings, &m_string},
              std::pair{&comments, &m_comment}}) {
            for (auto it = pattern->globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                setFormat(int(match.capturedStart()), int(match.capturedLength()), *format);
            }
        }
    }

private:
    QTextCharFormat m_keyword;
    QTextCharFormat m_comment;
    QTextCharFormat m_string;
};

} // namespace

TScriptTextEdit::TScriptTextEdit(QWidget* parent) : TLineNumberedEdit(parent) {
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setLineWrapMode(NoWrap);
    // Tab stops are measured in pixels, so the font has to be set before the width of a space is
    // taken.
    const qreal column = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    QTextOption option = document()->defaultTextOption();
    option.setTabArray({column * 4, column * 7});
    document()->setDefaultTextOption(option);
    new TScriptHighlighter(document());
}

void TScriptTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // The line is read before the base class splits it, because afterwards the cursor is in the
    // new line. Pressing Enter at the end of a line indented by four spaces starts the next one
    // with the same four; tabs are copied as tabs.
    const QString line = textCursor().block().text();
    int indent = 0;
    while (indent < line.size() && line.at(indent).isSpace())
        ++indent;
    QPlainTextEdit::keyPressEvent(event);
    textCursor().insertText(line.left(indent));
}
