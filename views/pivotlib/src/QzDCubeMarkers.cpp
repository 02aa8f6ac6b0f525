/*
 * Holds value ranges, each with a colour and a field name, and finds the colour for a number. The
 * class table names the four properties that the layout code stores and reads back through the
 * same setters. A setter returns early on an equal value, so Changed is called just for real
 * changes. ColorFor scans the collection in order, which makes the item order significant.
 */
#include "pivotlib/QzDCubeMarkers.h"

#include <variant/SysUtils.h>

const TClassInfo& TMarkerItem::StaticClass() {
    using T = TMarkerItem;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TMarkerItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Property(QStringLiteral("StartValue"), TypeInfoOf<double>(), &T::StartValue, &T::SetStartValue)
            .Property(QStringLiteral("EndValue"), TypeInfoOf<double>(), &T::EndValue, &T::SetEndValue)
            .Property(QStringLiteral("Color"), ColorTypeInfo(), &T::Color, &T::SetColor)
            .Property(QStringLiteral("FieldName"), TypeInfoOf<QString>(), &T::FieldName, &T::SetFieldName)
            .Build();
    return info;
}

void TMarkerItem::SetStartValue(double value) {
    if (m_startValue == value) return;
    m_startValue = value;
    Changed(false);
}

void TMarkerItem::SetEndValue(double value) {
    if (m_endValue == value) return;
    m_endValue = value;
    Changed(false);
}

void TMarkerItem::SetColor(TColor color) {
    if (m_color == color) return;
    m_color = color;
    Changed(false);
}

void TMarkerItem::SetFieldName(const QString& name) {
    if (m_fieldName == name) return;
    m_fieldName = name;
    Changed(false);
}

QString TMarkerItem::GetDisplayName() const {
    // For a range from 10 to 20 this gives "Диапазон (10,00 - 20,00)".
    return Format(QStringLiteral("Диапазон (%f - %f)"), {Variant(m_startValue), Variant(m_endValue)});
}

void TMarkerItem::Assign(const TPersistent& source) {
    const auto* item = dynamic_cast<const TMarkerItem*>(&source);
    if (!item) {
        // A source of another type is left to the base class, which decides what to do with it.
        TCollectionItem::Assign(source);
        return;
    }
    // Going through the setters reports each differing property separately.
    SetStartValue(item->StartValue());
    SetEndValue(item->EndValue());
    SetColor(item->Color());
    SetFieldName(item->FieldName());
}

const TClassInfo& TMarkerCollection::StaticClass() {
    static const TClassInfo info = TClassBuilder<TMarkerCollection>(QStringLiteral("TMarkerCollection"),
                                                                    &TOwnedCollection::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

TMarkerCollection::TMarkerCollection(TPersistent* owner)
    : TOwnedCollection(owner, TMarkerItem::StaticClass()) {}

bool TMarkerCollection::ColorFor(const QString& fieldName, double value, TColor& color) const {
    bool found = false;
    for (int i = 0; i < Count(); ++i) {
        const TMarkerItem* marker = GetItem(i);
        if (marker->FieldName() == fieldName && marker->Contains(value)) {
            // No break here: a later match overwrites an earlier one. With 10 to 20 and then 15 to
            // 30 on one field, 16 gets the second colour and 12 the first. Without a match, color
            // keeps the caller's value.
            color = marker->Color();
            found = true;
        }
    }
    return found;
}
