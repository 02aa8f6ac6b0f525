// Import unit of the panel with bevel and border sides.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzPanel.h>

namespace {
// Publishes the bevel and border settings of the panel as script properties. A set of sides
// crosses as ordinals: SidesValue writes them out and SidesArg reads them back with a range check.
// The properties sit on TQzCustomPanel, and TQzPanel gets them by naming it as its parent.
Variant SidesValue(const TSides& sides) {
    std::vector<int> members;
    for (TSide s : sides)
        members.push_back(int(s));
    return TBindingUnit::SetValue(members);
}
TSides SidesArg(const Variant& value) {
    TSides sides;
    // ArgSet reads a set by argument index, so the single value is wrapped as argument 0.
    for (int m : ArgSet(TScriptArgs({value}), 0)) {
        // The check comes before the cast, so no value outside the enum enters the set. The throw
        // also happens before the setter is called, which leaves the panel's sides as they were.
        if (m < sdLeft || m > sdBottom) throw EConvertError(QStringLiteral("Неверная сторона: %1").arg(m));
        sides.insert(TSide(m));
    }
    return sides;
}
} // namespace

void Register_QzPanel_imp(TBindingUnit& u) {
    AddHandleClass(QStringLiteral("TQzCustomPanel"));
    AddHandleClass(QStringLiteral("TQzPanel"));
    u.NamedClass(QStringLiteral("TQzCustomPanel"))
        .Property(
            QStringLiteral("BevelSides"),
            [](TObject& self, const TScriptArgs&) {
                return SidesValue(HandleSelf<TQzCustomPanel>(self).BevelSides());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TQzCustomPanel>(self).SetBevelSides(SidesArg(v));
            })
        .Property(
            QStringLiteral("BevelMargin"),
            [](TObject& self, const TScriptArgs&) {
                return Variant(HandleSelf<TQzCustomPanel>(self).BevelMargin());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TQzCustomPanel>(self).SetBevelMargin(v.ToInt());
            })
        // A colour as the platform's number: red in the low byte.
        .Property(
            QStringLiteral("BorderColor"),
            [](TObject& self, const TScriptArgs&) {
                const QColor c = HandleSelf<TQzCustomPanel>(self).BorderColor();
                // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. An invalid colour
                // reads as 0, the same number as black.
                return Variant(c.isValid() ? c.red() | (c.green() << 8) | (c.blue() << 16) : 0);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                const int n = v.ToInt();
                // The reverse of the getter: 33023 splits into 255, 128 and 0. Bits above the low
                // 24 are ignored.
                HandleSelf<TQzCustomPanel>(self).SetBorderColor(
                    QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF));
            })
        .Property(
            QStringLiteral("BorderSides"),
            [](TObject& self, const TScriptArgs&) {
                return SidesValue(HandleSelf<TQzCustomPanel>(self).BorderSides());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TQzCustomPanel>(self).SetBorderSides(SidesArg(v));
            });
    u.NamedClass(QStringLiteral("TQzPanel"), QStringLiteral("TQzCustomPanel"));
    // The names run from sdLeft to sdBottom, the same ends that SidesArg accepts.
    u.Enum(QStringLiteral("TSide"), {QStringLiteral("sdLeft"), QStringLiteral("sdTop"),
                                     QStringLiteral("sdRight"), QStringLiteral("sdBottom")});
}
