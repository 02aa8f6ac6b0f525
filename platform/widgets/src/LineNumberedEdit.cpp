/*
 * A plain text editor with line numbers in a strip to the left of the text. The strip is a child
 * widget that leaves its size and painting to the editor, which knows the layout of the text.
 * UpdateGutterWidth reserves the space as a viewport margin, and PlaceGutter lays the strip over
 * it.
 */
#include "widgets/LineNumberedEdit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

class TLineNumberGutter : public QWidget {
public:
    explicit TLineNumberGutter(TLineNumberedEdit* edit) : QWidget(edit), m_edit(edit) {}
    QSize sizeHint() const override { return {m_edit->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_edit->PaintGutter(event); }

private:
    TLineNumberedEdit* m_edit;
};

namespace {

// Room on either side of the numbers.
constexpr int GutterMargin = 4;

} // namespace

TLineNumberedEdit::TLineNumberedEdit(QWidget* parent)
    : QPlainTextEdit(parent), m_gutter(new TLineNumberGutter(this)) {
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    // A scroll by dy moves the numbers already painted and repaints only the uncovered part;
    // otherwise just the changed band is redrawn.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    UpdateGutterWidth();
}

int TLineNumberedEdit::GutterWidth() const {
    const int digits = int(QString::number(qMax(1, blockCount())).size());
    return 2 * GutterMargin + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(2, digits);
}

// Walks the blocks as PaintGutter does, so a change to one walk belongs in the other too. Hidden
// blocks are left out but keep their numbers.
QList<int> TLineNumberedEdit::VisibleLineNumbers() const {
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

void TLineNumberedEdit::UpdateGutterWidth() {
    // The margin moves the viewport, so it is set before PlaceGutter reads the viewport's
    // geometry.
    setViewportMargins(GutterWidth(), 0, 0, 0);
    PlaceGutter();
}

void TLineNumberedEdit::PlaceGutter() {
    const QRect text = viewport()->geometry();
    m_gutter->setGeometry(contentsRect().left(), text.top(), GutterWidth(), text.height());
}

void TLineNumberedEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    PlaceGutter();
}

bool TLineNumberedEdit::viewportEvent(QEvent* event) {
    // The text's area changes height when the horizontal scroll bar comes or goes.
    if (event->type() == QEvent::Resize) PlaceGutter();
    return QPlainTextEdit::viewportEvent(event);
}

void TLineNumberedEdit::changeEvent(QEvent* event) {
    // A font set after the editor was made changes the digits' width.
    if (event->type() == QEvent::FontChange) UpdateGutterWidth();
    QPlainTextEdit::changeEvent(event);
}

void TLineNumberedEdit::PaintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // The strip starts at the same height as the viewport, so a block's top in the text is also
    // right for its number. A wrapped line is one block and gets one number, at its top.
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
