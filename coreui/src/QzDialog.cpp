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
    const QRect text =
        QFontMetrics(m_laText->font())
            .boundingRect(QRect(0, 0, wrapWidth, 0), Qt::TextWordWrap | Qt::TextExpandTabs, m_laText->text());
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
