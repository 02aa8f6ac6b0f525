#pragma once
// The persistent settings of the fields of a pivot (field items): they survive the pivot's own
// field rebuilds, travel inside view wrappers and layout files, and are what Prepare builds the
// pivot's fields from.

#include "corelib/Collections.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class TPivotField;
class TQzDcube;

enum TQzDCubeAgregateFunc { agfSum, agfCount, agfAvg, agfMax, agfMin, agfStDev, agfStDevP, agfVar, agfVarP };
enum TQzDCubeGroupFooterType { gfNone, gfSum, gfAverage, gfCount, gfCalculated };
// The pivot's orientation numbers.
enum TQzDCubeFieldOrientation { foHidden, foColumn, foRow, foData, foPage };
// Passed to the pivot plus one (alphabetic 1, numeric 2).
enum TQzDCubeFieldDataType { fdtAlphabetic, fdtNumeric };
enum TQzDCubeFieldRankStyle { rsNone, rsDescending, rsAscending };
// Set of field item options: bit n for member n.
enum TQzDCubeFieldItemOption : unsigned { fopUseGroupFooterTypeEx = 1u << 0 };
using TQzDCubeFieldItemOptions = unsigned;

inline const QString DefaultPercentFormat = QStringLiteral("###%");

class TQzDCubeFieldItems;

class TQzDCubeFieldItem : public TCollectionItem {
    VORNA_PERSISTENT(TQzDCubeFieldItem)

    TQzDCubeFieldItem() = default;

    TQzDCubeAgregateFunc AggregateFunc() const noexcept { return m_aggregateFunc; }
    void SetAggregateFunc(TQzDCubeAgregateFunc value);
    bool Calculated() const noexcept { return m_calculated; }
    void SetCalculated(bool value);
    const QString& Caption() const noexcept { return m_strings[1]; }
    void SetCaption(const QString& value) { SetString(1, value); }
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool value);
    const QString& FieldName() const noexcept { return m_strings[0]; }
    void SetFieldName(const QString& value) { SetString(0, value); }
    const QString& GroupFooterCaption() const noexcept { return m_strings[2]; }
    void SetGroupFooterCaption(const QString& value) { SetString(2, value); }
    TQzDCubeGroupFooterType GroupFooterType() const noexcept { return m_groupFooterType; }
    // Also puts the new type's default caption in place of the old type's default caption.
    void SetGroupFooterType(TQzDCubeGroupFooterType value);
    const QString& NumberFormat() const noexcept { return m_strings[3]; }
    void SetNumberFormat(const QString& value) { SetString(3, value); }
    const QString& PercentFormat() const noexcept { return m_strings[4]; }
    void SetPercentFormat(const QString& value) { SetString(4, value); }
    TQzDCubeFieldOrientation Orientation() const noexcept { return m_orientation; }
    void SetOrientation(TQzDCubeFieldOrientation value);
    TQzDCubeFieldDataType DataType() const noexcept { return m_dataType; }
    void SetDataType(TQzDCubeFieldDataType value);
    const QString& SummaryExpr() const noexcept { return m_strings[5]; }
    void SetSummaryExpr(const QString& value) { SetString(5, value); }
    int Tag() const noexcept { return m_tag; }
    void SetTag(int value);
    TQzDCubeFieldItemOptions Options() const noexcept { return m_options; }
    void SetOptions(TQzDCubeFieldItemOptions value);
    TQzDCubeFieldRankStyle RankStyle() const noexcept { return m_rankStyle; }
    void SetRankStyle(TQzDCubeFieldRankStyle value);
    // Index of the data field this field is ranked on; negative: no ranking. Stored without a
    // change signal.
    qint16 RankOn() const noexcept { return m_rankOn; }
    void SetRankOn(qint16 value) { m_rankOn = value; }

    // The pivot field built for this item (not persisted).
    TPivotField* ControlField() const noexcept { return m_controlField; }
    void SetControlField(TPivotField* field) { m_controlField = field; }

    // "Caption (FieldName)", the field name alone without a caption, the caption alone without
    // a field name, else the class name.
    QString GetDisplayName() const override;
    void Assign(const TPersistent& source) override;
    TQzDCubeFieldItems* GetCollection() const;

    // Default footer captions by type: "", "Sum", "Avg", "Count", "???".
    static QString DefaultFooterCaption(TQzDCubeGroupFooterType type);

private:
    void SetString(int index, const QString& value);

    std::array<QString, 6> m_strings{QString(), QString(), QString(), QString(), DefaultPercentFormat,
                                     QString()};
    TQzDCubeAgregateFunc m_aggregateFunc = agfSum;
    bool m_calculated = false;
    bool m_enabled = true;
    TQzDCubeGroupFooterType m_groupFooterType = gfNone;
    TQzDCubeFieldOrientation m_orientation = foData;
    TQzDCubeFieldDataType m_dataType = fdtNumeric;
    int m_tag = 0;
    TQzDCubeFieldItemOptions m_options = 0;
    TQzDCubeFieldRankStyle m_rankStyle = rsNone;
    qint16 m_rankOn = -1;
    TPivotField* m_controlField = nullptr;
};

// The items of one orientation, in collection order (a view; it stores nothing).
class TQzDCubeOrientationFieldItems {
public:
    TQzDCubeOrientationFieldItems(const TQzDCubeFieldItems* items, TQzDCubeFieldOrientation orientation)
        : m_items(items), m_orientation(orientation) {}
    int GetCount() const;
    TQzDCubeFieldItem* GetItem(int index) const; // nullptr when there is none
    int IndexOf(const TQzDCubeFieldItem* item) const;
    // Clears the list when asked, then adds each item's Caption (UseCaptions) or FieldName.
    void GetFieldsList(QStringList& strings, bool useCaptions, bool clearFirst) const;

private:
    const TQzDCubeFieldItems* m_items;
    TQzDCubeFieldOrientation m_orientation;
};

class TQzDCubeFieldItems : public TCollection {
    VORNA_PERSISTENT(TQzDCubeFieldItems)

    // `cube` may be nullptr: a stand-alone collection (a view wrapper's).
    explicit TQzDCubeFieldItems(TQzDcube* cube = nullptr);
    ~TQzDCubeFieldItems() override;

    TQzDcube* Cube() const noexcept { return m_cube; }
    TQzDCubeFieldItem* Add() { return static_cast<TQzDCubeFieldItem*>(TCollection::Add()); }
    TQzDCubeFieldItem* GetItem(int index) const { return ItemAs<TQzDCubeFieldItem>(index); }
    void SetItem(int index, const TQzDCubeFieldItem& item) { TCollection::SetItem(index, item); }
    const TQzDCubeOrientationFieldItems& GetFields(TQzDCubeFieldOrientation orientation) const {
        return *m_views[std::size_t(orientation)];
    }

    // Orders the items as the pivot shows its fields: rows, columns, pages, hidden, data.
    void Reorder();
    int IndexOfIField(const TPivotField* field) const;
    TQzDCubeFieldItem* ItemByTag(int tag) const;
    // For a data item leaving the data fields: rankings on it end, rankings on later data
    // fields move one down.
    void CorrectRankOn(const TQzDCubeFieldItem* item);
    void CorrectRankOnValue(int oldValue, int newValue);

protected:
    void Update(TCollectionItem* item) override;

private:
    TQzDcube* m_cube;
    std::array<std::unique_ptr<TQzDCubeOrientationFieldItems>, 5> m_views;
};
