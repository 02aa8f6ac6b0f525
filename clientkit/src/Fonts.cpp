/*
 * Implements a streamable font object that converts to and from QFont. StaticClass publishes its
 * properties through the same accessors that code uses, and a setter that really changes a value
 * ends in Changed, which calls OnChange. Size has no field of its own: it is computed from
 * m_height, where a negative height means a point size and a positive one means pixels. SetQFont
 * and Assign replace several fields at once and notify a single time, even if nothing differed.
 */
#include "clientkit/Fonts.h"

#include <coreui/Controls.h>

#include <QGuiApplication>

namespace {

const TTypeInfo& FontStylesType() {
    // The names stand in bit order, since a set is streamed by position; a new style needs the
    // same place here and in the enum.
    static const TTypeInfo type = SetTypeInfo(QStringLiteral("TFontStyles"),
                                              {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                               QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")});
    return type;
}

const TTypeInfo& FontPitchType() {
    static const TTypeInfo type =
        EnumTypeInfo(QStringLiteral("TFontPitch"),
                     {QStringLiteral("fpDefault"), QStringLiteral("fpVariable"), QStringLiteral("fpFixed")});
    return type;
}

// One bit for each style up to fsStrikeOut, which has to stay the last: at position 3 this gives
// (1 << 4) - 1 = 15.
constexpr TFontStyles AllStyles = (1u << (fsStrikeOut + 1)) - 1;

} // namespace

const TClassInfo& TFont::StaticClass() {
    using T = TFont;
    // Size is marked as not stored because Height already carries it.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TFont"), &TPersistent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Charset"), TypeInfoOf<int>(), &T::Charset, &T::SetCharset)
            .Default(DEFAULT_CHARSET)
            .Property(QStringLiteral("Color"), ColorTypeInfo(), &T::Color, &T::SetColor)
            .Default(clWindowText)
            .Property(QStringLiteral("Height"), TypeInfoOf<int>(), &T::Height, &T::SetHeight)
            .Property(QStringLiteral("Name"), TypeInfoOf<QString>(), &T::Name, &T::SetName)
            .Property(QStringLiteral("Pitch"), FontPitchType(), &T::Pitch, &T::SetPitch)
            .Default(fpDefault)
            .Property(QStringLiteral("Size"), TypeInfoOf<int>(), &T::Size, &T::SetSize)
            .Stored(false)
            .Property(
                QStringLiteral("Style"), FontStylesType(), [](const T& t) { return qint64(t.Style()); },
                [](T& t, qint64 v) { t.SetStyle(TFontStyles(v)); })
            .Default(0)
            .Build();
    return info;
}

TFont::TFont() {
    // Without a QGuiApplication there is no application font to ask for, so just a generic family
    // name is set.
    if (qGuiApp)
        SetQFont(QGuiApplication::font());
    else
        m_name = QStringLiteral("Sans Serif");
}

void TFont::SetName(const QString& name) {
    if (name == m_name) return;
    m_name = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == m_height) return;
    m_height = height;
    Changed();
}

int TFont::Size() const {
    // The sign turns over: if FontPixelsPerInch is 96, height -16 gives 16 * 72 / 96 = 12 points.
    // A positive pixel height therefore gives a negative size.
    return -MulDiv(m_height, 72, FontPixelsPerInch);
}

void TFont::SetSize(int size) {
    SetHeight(-MulDiv(size, FontPixelsPerInch, 72));
}

void TFont::SetColor(TColor color) {
    if (color == m_color) return;
    m_color = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    // Unknown bits are dropped before the comparison, so setting them alone does not count as a
    // change.
    style &= AllStyles;
    if (style == m_style) return;
    m_style = style;
    Changed();
}

void TFont::SetCharset(int charset) {
    if (charset == m_charset) return;
    m_charset = charset;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch == m_pitch) return;
    m_pitch = pitch;
    Changed();
}

QFont TFont::ToQFont() const {
    QFont font(m_name);
    // A height of 0 sets no size and leaves QFont's default. The minimum of 1 covers tiny heights
    // that round to 0 points, which QFont rejects.
    if (m_height < 0)
        font.setPointSize(qMax(1, Size()));
    else if (m_height > 0)
        font.setPixelSize(m_height);
    font.setBold(HasStyle(fsBold));
    font.setItalic(HasStyle(fsItalic));
    font.setUnderline(HasStyle(fsUnderline));
    font.setStrikeOut(HasStyle(fsStrikeOut));
    if (m_pitch == fpFixed) font.setFixedPitch(true);
    return font;
}

void TFont::SetQFont(const QFont& font) {
    m_name = font.family();
    // pointSize() is -1 for a font sized in pixels; its pixel size is then kept as a positive
    // height.
    m_height = font.pointSize() > 0 ? -MulDiv(font.pointSize(), FontPixelsPerInch, 72) : font.pixelSize();
    m_style = (font.bold() ? 1u << fsBold : 0) | (font.italic() ? 1u << fsItalic : 0) |
              (font.underline() ? 1u << fsUnderline : 0) | (font.strikeOut() ? 1u << fsStrikeOut : 0);
    // A QFont does not tell fpVariable from fpDefault, so a round trip through it turns the first
    // into the second. Colour and charset stay as they were.
    m_pitch = font.fixedPitch() ? fpFixed : fpDefault;
    Changed();
}

void TFont::Assign(const TPersistent& source) {
    const auto* font = dynamic_cast<const TFont*>(&source);
    if (!font) return TPersistent::Assign(source);
    // Fields are copied directly, as the setters would call OnChange for each difference. OnChange
    // itself is not copied.
    m_name = font->m_name;
    m_height = font->m_height;
    m_color = font->m_color;
    m_style = font->m_style;
    m_charset = font->m_charset;
    m_pitch = font->m_pitch;
    Changed();
}

bool TFont::operator==(const TFont& other) const {
    return m_name == other.m_name && m_height == other.m_height && m_color == other.m_color &&
           m_style == other.m_style && m_charset == other.m_charset && m_pitch == other.m_pitch;
}

void TFont::Changed() {
    if (OnChange) OnChange(*this);
}
