#include "coreui/QzDialog.h"

#include "coreui/ModalResults.h"
#include "coreui/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>

namespace {

// The room of a title bar's buttons and margins beside its text.
constexpr int TitleBarButtonsRoom = 110;
// The share of the screen's height a box's text may take; the rest is its title, buttons and
// margins, and some of what the box stands over.
constexpr int TextHeightPercent = 60;
// A paragraph this long or shorter is kept whole; longer ones are what a box shortens first.
constexpr int ShortParagraph = 80;
constexpr QChar Ellipsis = QChar(0x2026);

QRect WrappedRect(const QFontMetrics& metrics, int wrapWidth, const QString& text) {
    return metrics.boundingRect(QRect(0, 0, wrapWidth, 0), Qt::TextWordWrap | Qt::TextExpandTabs, text);
}

// The paragraph with its middle left out: its start and its end (the words around a quoted
// value) remain, about `keep` characters in all.
QString WithoutMiddle(const QString& paragraph, qsizetype keep) {
    const qsizetype head = (keep + 1) / 2;
    return paragraph.left(head) + Ellipsis + paragraph.right(keep - head);
}

// A message that quotes what a user typed or pasted (ten thousand characters of a name, a value
// of one unbroken word) keeps to the screen: a word wider than the wrap width loses its middle,
// and while the text is taller than the box may be, the longest paragraph loses half of its
// middle (then, when all are short, the middle paragraphs go). The words before and after the
// value stay, so that the message still reads whole.
QString FitToBox(const QString& text, const QFontMetrics& metrics, int wrapWidth, int maxHeight) {
    QStringList paragraphs = text.split(u'\n');
    for (QString& paragraph : paragraphs) {
        QStringList words = paragraph.split(u' ');
        for (QString& word : words)
            if (metrics.horizontalAdvance(word) > wrapWidth)
                word = metrics.elidedText(word, Qt::ElideMiddle, wrapWidth);
        paragraph = words.join(u' ');
    }
    while (WrappedRect(metrics, wrapWidth, paragraphs.join(u'\n')).height() > maxHeight) {
        const auto longest =
            std::max_element(paragraphs.begin(), paragraphs.end(),
                             [](const QString& a, const QString& b) { return a.size() < b.size(); });
        if (longest->size() > ShortParagraph) {
            *longest = WithoutMiddle(*longest, std::max<qsizetype>(ShortParagraph - 1, longest->size() / 2));
            continue;
        }
        if (paragraphs.size() < 3) break;
        // Many short lines: as many middle ones as do not fit give way to one mark.
        const qsizetype fit = maxHeight / std::max(1, metrics.lineSpacing());
        const qsizetype drop = std::clamp<qsizetype>(paragraphs.size() - fit + 1, 2, paragraphs.size() - 1);
        const qsizetype first = (paragraphs.size() - drop) / 2;
        paragraphs.remove(first, drop);
        paragraphs.insert(first, QString(Ellipsis));
    }
    return paragraphs.join(u'\n');
}

} // namespace

int TitleBarWidth(const QString& title) {
    QString shown = title;
    // The platform adds the name the program gave itself; without one Qt answers the name of the
    // program's file, which no title bar shows.
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && program != QCoreApplication::applicationName() && !shown.endsWith(program))
        shown += (shown.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + program;
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(shown) + TitleBarButtonsRoom;
}

TQzDialog::TQzDialog(QWidget* owner) : TQzBaseDialog(owner) {
    SetBorderWidth(3);
    SetCenterOnScreen(true);
    m_paLeft = new QWidget(this);
    m_image = new QLabel(m_paLeft);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setGeometry(8, 8, 0, 0);
    m_paClient = new QWidget(this);
    m_laText = new QLabel(m_paClient);
    m_laText->setTextFormat(Qt::PlainText);
    m_laText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_laText->setWordWrap(true);
    m_laText->setGeometry(8, 8, 32, 13);
    m_buttonsPanel = new TQzButtonsPanel(this);
    m_buttonsPanel->SetButtonOffset(5);
    m_buttonsPanel->CreateButtons({btOk, btCancel}, btOk);
    SetClientSize(246, 190);
    AlignPanels();
}

void TQzDialog::SetText(const QString& text) {
    QString shown = text;
    if (shown.size() > 1 && shown.endsWith(QLatin1String("\r\n"))) shown.chop(2);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_laText->setText(shown);
}

void TQzDialog::SetPicture(const QImage& picture) {
    if (picture.isNull()) {
        m_image->clear();
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(picture);
    m_image->setPixmap(pixmap);
    m_image->resize(pixmap.size());
}

bool TQzDialog::HasPicture() const {
    return !m_image->pixmap().isNull();
}

void TQzDialog::SetLeftWidth(int width) {
    m_leftWidth = width;
    AlignPanels();
}

void TQzDialog::PrepareSize() {
    const int m = 2 * m_image->x();
    if (!HasPicture()) {
        m_image->setGeometry(0, 0, 0, 0);
        SetLeftWidth(0);
    } else {
        SetLeftWidth(m_image->x() + m_image->width());
    }
    const TQzButtonItems& items = m_buttonsPanel->Buttons();
    int buttonsWidth = m_buttonsPanel->ButtonOffset() * (items.Count() + 1);
    for (int i = 0; i < items.Count(); ++i) {
        const int width = items[i]->Width();
        buttonsWidth += width == 0 ? m_buttonsPanel->ButtonWidth() : width;
    }
    // Buttons wider than their items ask, for their captions, widen the box.
    buttonsWidth = std::max(buttonsWidth, m_buttonsPanel->sizeHint().width());
    const int screenWidth = AvailableScreenArea(this).width();
    const int title = std::min(TitleBarWidth(windowTitle()), screenWidth) - (width() - contentsRect().width());
    const int w = std::max({buttonsWidth, m_leftWidth + m_laText->width() + m, title});
    const int wrapWidth = screenWidth / 2;
    const QFontMetrics metrics(m_laText->font());
    m_laText->setText(FitToBox(m_laText->text(), metrics, wrapWidth,
                               AvailableScreenArea(this).height() * TextHeightPercent / 100));
    const QRect text = WrappedRect(metrics, wrapWidth, m_laText->text());
    m_laText->setGeometry(m / 2, m_laText->y(), std::max(w - m_leftWidth, text.width()), text.height());
    const int panelHeight = m_buttonsPanel->height();
    SetClientSize(std::max(w, m_leftWidth + m_laText->width() + m),
                  std::max(panelHeight + m_image->height() + m, text.height() + m + panelHeight));
    AlignPanels();
}

void TQzDialog::AlignPanels() {
    const QRect c = contentsRect();
    const int panelHeight = m_buttonsPanel->height();
    const int left = m_paLeft->isHidden() ? 0 : m_leftWidth;
    m_paLeft->setGeometry(c.x(), c.y(), left, c.height() - panelHeight);
    m_paClient->setGeometry(c.x() + left, c.y(), c.width() - left, c.height() - panelHeight);
    m_buttonsPanel->setGeometry(c.x(), c.y() + c.height() - panelHeight, c.width(), panelHeight);
}

void TQzDialog::resizeEvent(QResizeEvent* event) {
    TQzBaseDialog::resizeEvent(event);
    AlignPanels();
}
