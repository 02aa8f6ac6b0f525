/*
 * Converts TColor values to and from identifiers and QColor, and supplies the run-time type
 * description of TColor. One table pairs values with names and is searched from the top in both
 * directions; the other gives the palette entry of a system colour by its index. A plain colour
 * keeps red in its lowest byte, while a system colour has 0xFF in its top byte and an index in the
 * rest. Turning a system colour into a QColor fixes it as the RGB of that moment, so the way back
 * yields a plain colour.
 */
#include "coreui/Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace {

struct TColorName {
    TColor Color;
    const char* Name;
};

// Plain values read as blue, green, red: clSkyBlue, 0xF0CAA6, is red 0xA6, green 0xCA, blue 0xF0.
// Index 25 has no row, so that system colour has no name. The array length is stated, so a new row
// needs it raised.
const std::array<TColorName, 51> ColorNames{{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {SystemColor(0), "clScrollBar"},
    {SystemColor(1), "clBackground"},
    {SystemColor(2), "clActiveCaption"},
    {SystemColor(3), "clInactiveCaption"},
    {SystemColor(4), "clMenu"},
    {SystemColor(5), "clWindow"},
    {SystemColor(6), "clWindowFrame"},
    {SystemColor(7), "clMenuText"},
    {SystemColor(8), "clWindowText"},
    {SystemColor(9), "clCaptionText"},
    {SystemColor(10), "clActiveBorder"},
    {SystemColor(11), "clInactiveBorder"},
    {SystemColor(12), "clAppWorkSpace"},
    {SystemColor(13), "clHighlight"},
    {SystemColor(14), "clHighlightText"},
    {SystemColor(15), "clBtnFace"},
    {SystemColor(16), "clBtnShadow"},
    {SystemColor(17), "clGrayText"},
    {SystemColor(18), "clBtnText"},
    {SystemColor(19), "clInactiveCaptionText"},
    {SystemColor(20), "clBtnHighlight"},
    {SystemColor(21), "cl3DDkShadow"},
    {SystemColor(22), "cl3DLight"},
    {SystemColor(23), "clInfoText"},
    {SystemColor(24), "clInfoBk"},
    {SystemColor(26), "clHotLight"},
    {SystemColor(27), "clGradientActiveCaption"},
    {SystemColor(28), "clGradientInactiveCaption"},
    {SystemColor(29), "clMenuHighlight"},
    {SystemColor(30), "clMenuBar"},
    {clNone, "clNone"},
}};

// The palette entry that plays each system colour, by index.
struct TSystemRole {
    // The group tells apart colours that share a role: the active and inactive captions both use
    // Highlight, one from the Active group and one from the Inactive group.
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The position of a row is the index of its system colour, so rows must not be moved or dropped;
// row 25 is there to keep 26 to 30 in place.
const std::array<TSystemRole, 31> SystemRoles{{
    {QPalette::Active, QPalette::Mid},               // clScrollBar
    {QPalette::Active, QPalette::Window},            // clBackground
    {QPalette::Active, QPalette::Highlight},         // clActiveCaption
    {QPalette::Inactive, QPalette::Highlight},       // clInactiveCaption
    {QPalette::Active, QPalette::Window},            // clMenu
    {QPalette::Active, QPalette::Base},              // clWindow
    {QPalette::Active, QPalette::Shadow},            // clWindowFrame
    {QPalette::Active, QPalette::WindowText},        // clMenuText
    {QPalette::Active, QPalette::Text},              // clWindowText
    {QPalette::Active, QPalette::HighlightedText},   // clCaptionText
    {QPalette::Active, QPalette::Button},            // clActiveBorder
    {QPalette::Inactive, QPalette::Button},          // clInactiveBorder
    {QPalette::Active, QPalette::Dark},              // clAppWorkSpace
    {QPalette::Active, QPalette::Highlight},         // clHighlight
    {QPalette::Active, QPalette::HighlightedText},   // clHighlightText
    {QPalette::Active, QPalette::Button},            // clBtnFace
    {QPalette::Active, QPalette::Dark},              // clBtnShadow
    {QPalette::Disabled, QPalette::Text},            // clGrayText
    {QPalette::Active, QPalette::ButtonText},        // clBtnText
    {QPalette::Inactive, QPalette::HighlightedText}, // clInactiveCaptionText
    {QPalette::Active, QPalette::Light},             // clBtnHighlight
    {QPalette::Active, QPalette::Shadow},            // cl3DDkShadow
    {QPalette::Active, QPalette::Midlight},          // cl3DLight
    {QPalette::Active, QPalette::ToolTipText},       // clInfoText
    {QPalette::Active, QPalette::ToolTipBase},       // clInfoBk
    {QPalette::Active, QPalette::Window},            // 25: no colour of its own
    {QPalette::Active, QPalette::Link},              // clHotLight
    {QPalette::Active, QPalette::Highlight},         // clGradientActiveCaption
    {QPalette::Inactive, QPalette::Highlight},       // clGradientInactiveCaption
    {QPalette::Active, QPalette::Highlight},         // clMenuHighlight
    {QPalette::Active, QPalette::Window},            // clMenuBar
}};

bool IsSystemColor(TColor color) {
    // Compared as unsigned so that the sign bit does no harm: 0xFF000005 is a system colour with
    // index 5, 0x0000FF is plain red.
    return (std::uint32_t(color) & 0xFF000000u) == 0xFF000000u;
}

} // namespace

// Gives an empty string for a colour without a name, such as 0x123456, so a caller has to write
// such a value some other way.
QString ColorToIdent(TColor color) {
    for (const TColorName& entry : ColorNames)
        if (entry.Color == color) return QLatin1String(entry.Name);
    return {};
}

// Ignores case, so "CLRED" gives 0x0000FF. Numbers are not parsed, and on false `color` keeps the
// value it had.
bool IdentToColor(const QString& ident, TColor& color) {
    for (const TColorName& entry : ColorNames)
        if (ident.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
            color = entry.Color;
            return true;
        }
    return false;
}

QColor ColorToQColor(TColor color) {
    // System colours have to be taken out first: with the top bit set they are negative as a
    // TColor, and the range check further down would turn them away.
    if (IsSystemColor(color)) {
        const auto index = std::uint32_t(color) & 0x00FFFFFFu;
        // The table covers indexes 0 to 30; a higher one gives an invalid QColor instead of a read
        // past the end.
        if (index >= SystemRoles.size()) return {};
        const TSystemRole& role = SystemRoles[index];
        // The palette is fetched on each call, so the answer follows a change of theme. Without a
        // GUI application a default palette stands in.
        const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
        return palette.color(role.Group, role.Role);
    }
    if (color == clNone || color == clDefault || color < 0 || color > 0xFFFFFF) return {};
    // Unpacks from the low byte up: 0x000080 (clMaroon) becomes red 128, green 0, blue 0.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The reverse packing for plain colours. An invalid QColor becomes clNone, which ColorToIdent can
// name; alpha is dropped.
TColor QColorToColor(const QColor& color) {
    if (!color.isValid()) return clNone;
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

const TTypeInfo& ColorTypeInfo() {
    // Built once on the first call, and the reference stays valid until the program ends, so
    // callers may keep it.
    static const TTypeInfo type = [] {
        TTypeInfo t;
        t.Kind = TTypeKind::tkInteger;
        t.Name = QStringLiteral("TColor");
        return t;
    }();
    return type;
}
