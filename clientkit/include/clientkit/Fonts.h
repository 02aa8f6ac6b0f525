#pragma once
// A font as forms and stored property streams describe one: face name, height, style, colour,
// character set and pitch, with the published properties "Charset", "Color", "Height", "Name",
// "Pitch", "Size" (not stored: it follows Height) and "Style". Height is in pixels at 96 dots
// per inch, negative for the character height without the internal leading, so that
// Size = -Height * 72 / 96.

#include <coreui/Colors.h>

#include <corelib/Persistent.h>

#include <QFont>
#include <functional>

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = unsigned; // bit n: TFontStyle n
enum TFontPitch { fpDefault, fpVariable, fpFixed };

inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int FontPixelsPerInch = 96;

class TFont : public TPersistent {
    VORNA_PERSISTENT(TFont)

    // The application's font (a plain sans-serif font of 8 points without a GUI application),
    // in clWindowText.
    TFont();

    QString Name() const { return m_name; }
    void SetName(const QString& name);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Size() const;
    void SetSize(int size);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    bool HasStyle(TFontStyle style) const { return (m_style & (1u << style)) != 0; }
    // Kept for the streams that carry it; Qt chooses the glyphs by the text itself.
    int Charset() const { return m_charset; }
    void SetCharset(int charset);
    TFontPitch Pitch() const { return m_pitch; }
    void SetPitch(TFontPitch pitch);

    // The face, size and style as a Qt font; and taken from one (the colour stays).
    QFont ToQFont() const;
    void SetQFont(const QFont& font);

    void Assign(const TPersistent& source) override;
    bool operator==(const TFont& other) const;

    // Called after every change of a property.
    std::function<void(TFont&)> OnChange;

private:
    void Changed();

    QString m_name;
    int m_height = -11;
    TColor m_color = clWindowText;
    TFontStyles m_style = 0;
    int m_charset = DEFAULT_CHARSET;
    TFontPitch m_pitch = fpDefault;
};
