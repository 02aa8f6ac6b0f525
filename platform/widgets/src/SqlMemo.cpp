/*
 * Sets up a monospaced, unwrapped script editor and attaches SQL colouring to its document.
 */
#include "widgets/SqlMemo.h"

#include "widgets/SqlHighlighter.h"

TSqlMemo::TSqlMemo(QWidget* parent, const QStringList& extraKeywords) : TLineNumberedEdit(parent) {
    Gutter()->setObjectName(QStringLiteral("memScriptGutter"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    // The document becomes the highlighter's parent and deletes it.
    new TSqlHighlighter(document(), extraKeywords);
}
