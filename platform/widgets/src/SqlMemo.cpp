#include "widgets/SqlMemo.h"

#include "widgets/SqlHighlighter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

class TSqlMemoGutter : public QWidget {
public:
    explicit TSqlMemoGutter(TSqlMemo* memo) : QWidget(memo), m_memo(memo) {
        setObjectName(QStringLiteral("memScriptGutter"));
    }
    QSize sizeHint() const override { return {m_memo->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_memo->PaintGutter(event); }

private:
    TSqlMemo* m_memo;
};

namespace {

// Room on either side of the numbers.
constexpr int GutterMargin = 4;

} // namespace

TSqlMemo::TSqlMemo(QWidget* parent, const QStringList& extraKeywords)
    : QPlainTextEdit(parent), m_gutter(new TSqlMemoGutter(this)) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    new TSqlHighlighter(document(), extraKeywords);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    UpdateGutterWidth();
}

int TSqlMemo::GutterWidth() const {
    const int digits = int(QString::number(qMax(1, blockCount())).size());
    return 2 * GutterMargin + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(2, digits);
}

QList<int> TSqlMemo::VisibleLineNumbers() const {
    QList<int> numbers;
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= viewport()->height()) {
        if (block.isVisible()) numbers << block.blockNumber() + 1;
        top += qRound(blockBoundingRect(block).height());
        block = block.next();
    }
    return numbers;
}

void TSqlMemo::UpdateGutterWidth() {
    setViewportMargins(GutterWidth(), 0, 0, 0);
    PlaceGutter();
}

void TSqlMemo::PlaceGutter() {
    // Beside the text only: the horizontal scroll bar below keeps its whole width.
    const QRect text = viewport()->geometry();
    m_gutter->setGeometry(contentsRect().left(), text.top(), GutterWidth(), text.height());
}

void TSqlMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    PlaceGutter();
}

bool TSqlMemo::viewportEvent(QEvent* event) {
    // The text's area changes height when the horizontal scroll bar comes or goes.
    if (event->type() == QEvent::Resize) PlaceGutter();
    return QPlainTextEdit::viewportEvent(event);
}

void TSqlMemo::PaintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top())
            painter.drawText(0, top, m_gutter->width() - GutterMargin, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        top += height;
        block = block.next();
    }
}
