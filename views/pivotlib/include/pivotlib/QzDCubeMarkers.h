#pragma once
// Colour markers of a pivot: a range of numbers of one data field (by its source name) whose
// cells are drawn in a colour.

#include "pivotlib/QzColorBox.h"

#include "corelib/Collections.h"

#include <QString>

class TMarkerItem : public TCollectionItem {
    VORNA_PERSISTENT(TMarkerItem)

    TMarkerItem() = default;

    double StartValue() const noexcept { return m_startValue; }
    void SetStartValue(double value);
    double EndValue() const noexcept { return m_endValue; }
    void SetEndValue(double value);
    TColor Color() const noexcept { return m_color; }
    void SetColor(TColor color);
    const QString& FieldName() const noexcept { return m_fieldName; }
    void SetFieldName(const QString& name);

    // True when the value lies in the range, both ends included.
    bool Contains(double value) const noexcept { return m_startValue <= value && value <= m_endValue; }

    // "Диапазон (start - end)" with two decimals.
    QString GetDisplayName() const override;
    void Assign(const TPersistent& source) override;

private:
    double m_startValue = 0.0;
    double m_endValue = 0.0;
    TColor m_color = 0;
    QString m_fieldName;
};

class TMarkerCollection : public TOwnedCollection {
    VORNA_PERSISTENT(TMarkerCollection)

    explicit TMarkerCollection(TPersistent* owner = nullptr);
    TMarkerItem* Add() { return static_cast<TMarkerItem*>(TCollection::Add()); }
    TMarkerItem* GetItem(int index) const { return ItemAs<TMarkerItem>(index); }
    void SetItem(int index, const TMarkerItem& item) { TCollection::SetItem(index, item); }

    // The colour of the last marker of the data field whose range holds the value; false when
    // none does.
    bool ColorFor(const QString& fieldName, double value, TColor& color) const;
};
