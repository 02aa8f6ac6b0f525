#pragma once
// Colours as forms and stored property streams carry them: a 32-bit TColor that is either an RGB
// value (0x00BBGGRR) or a system colour (0xFF000000 | index), named by the standard identifiers
// ("clRed", "clBtnFace" ...). System colours take their value from the application's palette.

#include <corelib/PropertyTable.h>

#include <QColor>
#include <QString>
#include <cstdint>

using TColor = std::int32_t;

constexpr TColor SystemColor(int index) {
    return TColor(0xFF000000u | unsigned(index));
}

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The standard name of a colour, empty when it has none; and back (ignoring case).
QString ColorToIdent(TColor color);
bool IdentToColor(const QString& ident, TColor& color);

// An RGB colour as it is; a system colour from the application's palette (the default palette
// without a GUI application); an invalid QColor for clNone and clDefault.
QColor ColorToQColor(TColor color);
// The RGB value of a valid colour, clNone for an invalid one.
TColor QColorToColor(const QColor& color);

// The integer type "TColor" of published properties; streams write its values by their names
// where they have one.
const TTypeInfo& ColorTypeInfo();
