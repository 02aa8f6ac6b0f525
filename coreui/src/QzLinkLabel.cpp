/*
 * Shows its caption as an underlined link and opens it with the desktop's handler on a left click.
 * LinkURL derives the target from the caption on demand and returns an empty URL for what it does
 * not accept, so the tooltip and Execute follow the same rules.
 */
#include "coreui/QzLinkLabel.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>

namespace {

const QStringList OpenedSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};

} // namespace

TQzLinkLabel::TQzLinkLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    ApplyLook();
}

void TQzLinkLabel::SetCaption(const QString& caption) {
    m_caption = caption;
    setText(caption);
    setToolTip(LinkURL().toDisplayString());
}

QUrl TQzLinkLabel::LinkURL() const {
    const QString text = m_caption.trimmed();
    if (text.isEmpty()) return {};
    QUrl url(text, QUrl::StrictMode);
    // Text without a scheme is completed: with an @ and no slash it becomes a mail address,
    // otherwise a web address.
    if (url.scheme().isEmpty() || !url.isValid()) {
        const bool mail = text.contains(u'@') && !text.contains(u'/');
        url = QUrl((mail ? QStringLiteral("mailto:") : QStringLiteral("http://")) + text, QUrl::StrictMode);
    }
    // The scheme is checked after completion, so other schemes, such as file, are refused. Only
    // mailto may lack a host.
    if (!url.isValid() || !OpenedSchemes.contains(url.scheme().toLower())) return {};
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 && url.host().isEmpty())
        return {};
    return url;
}

bool TQzLinkLabel::Execute() {
    const QUrl url = LinkURL();
    return url.isValid() && QDesktopServices::openUrl(url);
}

void TQzLinkLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TQzLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (!click) return;
    // Clicked is emitted whether or not the link could be opened.
    Execute();
    Q_EMIT Clicked();
}

void TQzLinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) ApplyLook();
}

void TQzLinkLabel::ApplyLook() {
    QFont f = font();
    // setFont and setPalette raise change events that lead back here through changeEvent; setting
    // only what differs ends that loop.
    if (!f.underline()) {
        f.setUnderline(true);
        setFont(f);
    }
    QPalette p = palette();
    const QColor link = p.color(QPalette::Link);
    if (p.color(QPalette::WindowText) != link) {
        p.setColor(QPalette::WindowText, link);
        setPalette(p);
    }
}
