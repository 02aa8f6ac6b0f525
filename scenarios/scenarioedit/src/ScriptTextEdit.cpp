#include "ScriptTextEdit.h"

#include <QKeyEvent>
#include <QPainter>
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
        for (const auto& [pattern, format] : {std::pair{&keywords, &m_keyword}, std::pair{&strings, &m_string},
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

class TGutter : public QWidget {
public:
    explicit TGutter(TScriptTextEdit* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->PaintGutter(event); }

private:
    TScriptTextEdit* m_editor;
};

} // namespace

TScriptTextEdit::TScriptTextEdit(QWidget* parent) : QPlainTextEdit(parent), m_gutter(new TGutter(this)) {
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setLineWrapMode(NoWrap);
    const qreal column = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    QTextOption option = document()->defaultTextOption();
    option.setTabArray({column * 4, column * 7});
    document()->setDefaultTextOption(option);
    new TScriptHighlighter(document());
    setViewportMargins(GutterWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy) m_gutter->scroll(0, dy);
        else m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
}

int TScriptTextEdit::GutterWidth() const {
    const int digits = int(QString::number(qMax(1, blockCount())).size());
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(2, digits);
}

void TScriptTextEdit::PaintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible())
            painter.drawText(0, top, m_gutter->width() - 3, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        top += height;
        block = block.next();
    }
}

void TScriptTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QString line = textCursor().block().text();
    int indent = 0;
    while (indent < line.size() && line.at(indent).isSpace()) ++indent;
    QPlainTextEdit::keyPressEvent(event);
    textCursor().insertText(line.left(indent));
}

void TScriptTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
}
