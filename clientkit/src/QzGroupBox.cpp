/*
 * Paints a group box as a coloured caption strip above a plain client area, and switches the strip
 * to a second colour and font while keyboard focus is on the box or inside it. The caption font
 * sets the strip's height, which becomes the top contents margin, so a change of that font, of the
 * style or of the layout direction computes the margin again. The application's focus signal
 * drives a flag that painting reads. Two class tables publish the settings by name.
 */
#include "clientkit/QzGroupBox.h"

#include "clientkit/WidgetProperties.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The text starts this far from the strip's leading edge.
constexpr int CaptionIndent = 8;

// The accessors in ClassProperties receive a plain TObject, so the box has to be taken out of its
// TObjectProps wrapper. Gives null when the object is no such wrapper; the accessors then read a
// default and ignore writes.
TQzCustomGroupBox* BoxOf(const TObject& o) {
    const auto* props = dynamic_cast<const TObjectProps*>(&o);
    return props ? props->As<TQzCustomGroupBox>() : nullptr;
}

} // namespace

const TClassInfo& THighlightOptions::StaticClass() {
    using T = THighlightOptions;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("THighlightOptions"), &TPersistent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("CaptionColor"), ColorTypeInfo(), &T::CaptionColor, &T::SetCaptionColor)
            .Default(clBtnShadow)
            .ReadOnly(QStringLiteral("CaptionFont"), ObjectTypeInfo(&TFont::StaticClass()),
                      [](const T& t) { return &t.CaptionFont(); })
            .Build();
    return info;
}

void THighlightOptions::Assign(const TPersistent& source) {
    const auto* options = dynamic_cast<const THighlightOptions*>(&source);
    if (!options) return TPersistent::Assign(source);
    m_captionColor = options->m_captionColor;
    m_captionFont.Assign(options->m_captionFont);
}

TQzCustomGroupBox::TQzCustomGroupBox(QWidget* parent) : QGroupBox(parent) {
    // Set before OnChange is connected, so it triggers no layout yet. The highlight font then
    // starts with the same values, plus the bold bit in its style set.
    m_captionFont.SetColor(clWhite);
    m_highlightOptions.CaptionFont().Assign(m_captionFont);
    m_highlightOptions.CaptionFont().SetStyle(m_captionFont.Style() | (1u << fsBold));
    m_captionFont.OnChange = [this](TFont&) {
        AdjustClientRect();
        update();
    };
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { FocusChanged(now); });
    AdjustClientRect();
}

TQzCustomGroupBox::~TQzCustomGroupBox() {
    // The handler captures this and touches layout and painting, so it is detached before members
    // and base are torn down.
    m_captionFont.OnChange = nullptr;
}

void TQzCustomGroupBox::SetCaption(const QString& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

void TQzCustomGroupBox::SetCaptionColor(TColor color) {
    if (color == m_captionColor) return;
    m_captionColor = color;
    update();
}

void TQzCustomGroupBox::SetHighlightOptions(const THighlightOptions& options) {
    m_highlightOptions.Assign(options);
    update();
}

// The normal caption font decides, also while the highlight font is drawn, so gaining focus does
// not shift the children. A font 16 pixels high gives a strip of 18.
int TQzCustomGroupBox::GetCaptionHeight() const {
    return QFontMetrics(m_captionFont.ToQFont()).height() + 2;
}

void TQzCustomGroupBox::AdjustClientRect() {
    setContentsMargins(0, GetCaptionHeight(), 0, 0);
}

// Called for focus moves anywhere in the application. A null now means that no widget has the
// focus and counts as unfocused; a move between two children leaves the flag true and saves a
// repaint.
void TQzCustomGroupBox::FocusChanged(QWidget* now) {
    const bool focused = now && (now == this || isAncestorOf(now));
    if (focused == m_focused) return;
    m_focused = focused;
    update();
}

void TQzCustomGroupBox::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    // The group box computes margins of its own for its style and font.
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        AdjustClientRect();
        break;
    default:
        break;
    }
}

void TQzCustomGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int captionHeight = GetCaptionHeight();
    painter.fillRect(QRect(0, captionHeight, width(), height() - captionHeight),
                     palette().color(backgroundRole()));
    const TColor stripColor = m_focused ? m_highlightOptions.CaptionColor() : m_captionColor;
    painter.fillRect(QRect(0, 0, width(), captionHeight), ColorToQColor(stripColor));
    if (m_caption.isEmpty()) return;
    const TFont& font = m_focused ? m_highlightOptions.CaptionFont() : m_captionFont;
    painter.setFont(font.ToQFont());
    painter.setPen(ColorToQColor(font.Color()));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // The indent is cut from the leading side: at width 200 the text rectangle spans 8 to 200 left
    // to right, and 0 to 192 right to left.
    const QRect text = rightToLeft ? QRect(0, 0, width() - CaptionIndent, captionHeight)
                                   : QRect(CaptionIndent, 0, width() - CaptionIndent, captionHeight);
    painter.drawText(text, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine,
                     m_caption);
}

// Works on TObject and not on the box, because the accessors get a wrapper and go through BoxOf.
// The table is built on the first call and shared afterwards.
const TClassInfo& TQzCustomGroupBox::ClassProperties() {
    using T = TObject;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzCustomGroupBox"), &WidgetClassInfo())
            .Property(
                QStringLiteral("Caption"), TypeInfoOf<QString>(),
                [](const T& t) { return BoxOf(t) ? BoxOf(t)->Caption() : QString(); },
                [](T& t, const QString& v) {
                    if (auto* box = BoxOf(t)) box->SetCaption(v);
                })
            .Property(
                QStringLiteral("CaptionColor"), ColorTypeInfo(),
                [](const T& t) { return BoxOf(t) ? BoxOf(t)->CaptionColor() : clBtnShadow; },
                [](T& t, int v) {
                    if (auto* box = BoxOf(t)) box->SetCaptionColor(v);
                })
            .Default(clBtnShadow)
            .ReadOnly(QStringLiteral("CaptionFont"), ObjectTypeInfo(&TFont::StaticClass()),
                      [](const T& t) { return BoxOf(t) ? &BoxOf(t)->CaptionFont() : nullptr; })
            .ReadOnly(QStringLiteral("HighlightOptions"), ObjectTypeInfo(&THighlightOptions::StaticClass()),
                      [](const T& t) { return BoxOf(t) ? &BoxOf(t)->HighlightOptions() : nullptr; })
            .Build();
    return info;
}
