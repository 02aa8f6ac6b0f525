#pragma once
// A field of the pivot: the source column it is fed from, where it sits, how it shows, and the
// distinct values the records gave it (its members), each of which can be hidden to filter the
// records out.

#include "pivot/PivotTypes.h"

#include <variant/Variant.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class TPivotCube;
class TPivotField;

// One distinct value of a field. Name is the value's own text; Text is what the grid shows and
// what alphabetic order compares (it starts as Name and may be rewritten).
class TPivotFieldValue {
public:
    const Variant& Value() const noexcept { return m_value; }
    const QString& Name() const;
    const QString& Text() const;
    void SetText(const QString& text);
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool visible);

private:
    friend class TPivotField;
    friend class TPivotCube;
    TPivotField* m_field = nullptr;
    Variant m_value;
    // The texts are made on first use: most values of data fields are never shown as members.
    mutable QString m_name;
    mutable QString m_text;
    mutable bool m_named = false;
    double m_number = 0.0; // the value as a number, for numeric order and data values
    bool m_isNumber = false;
    bool m_isNull = false;
    bool m_visible = true;
};

// The members of a field in the field's order (as the grid orders them). Data fields list none.
class TPivotFieldValues {
public:
    int Count() const;
    TPivotFieldValue* Item(int index) const; // nullptr outside 0..Count-1

private:
    friend class TPivotField;
    explicit TPivotFieldValues(const TPivotField* field) : m_field(field) {}
    const TPivotField* m_field;
};

class TPivotField {
public:
    TPivotField(const TPivotField&) = delete;
    TPivotField& operator=(const TPivotField&) = delete;
    ~TPivotField();

    TPivotCube* Cube() const noexcept { return m_cube; }
    // Position among all fields of the cube (the order rows are fed in).
    int Index() const;

    const QString& SourceName() const noexcept { return m_sourceName; }
    const QString& Caption() const noexcept { return m_caption; }
    void SetCaption(const QString& caption);
    TPivotOrientation Orientation() const noexcept { return m_orientation; }
    // Position within its orientation.
    int Position() const;
    // Moves the field to another orientation (or place within one); -1 appends it.
    void SetOrientation(TPivotOrientation orientation, int position = -1);

    const QString& NumberFormat() const noexcept { return m_numberFormat; }
    void SetNumberFormat(const QString& format);
    TPivotDataType DataType() const noexcept { return m_dataType; }
    void SetDataType(TPivotDataType type);
    TPivotFooterType GroupFooterType() const noexcept { return m_footerType; }
    void SetGroupFooterType(TPivotFooterType type);
    const QString& GroupFooterCaption() const noexcept { return m_footerCaption; }
    void SetGroupFooterCaption(const QString& caption);
    // The footer type this (row, column or page) field uses for one data field, by the data
    // field's source name; without one, GroupFooterType.
    void SetGroupFooterTypeFor(const QString& dataFieldName, TPivotFooterType type);
    TPivotFooterType GroupFooterTypeFor(const QString& dataFieldName) const;
    bool HasFooterFor() const noexcept { return !m_footerFor.isEmpty(); }
    TPivotAggregate AggregateFunc() const noexcept { return m_aggregate; }
    void SetAggregateFunc(TPivotAggregate aggregate);
    // A calculated field is not fed: its values come from SummaryExpr over the other data
    // fields of the same cell.
    bool Calculated() const noexcept { return m_calculated; }
    void SetCalculated(bool calculated);
    const QString& SummaryExpr() const noexcept { return m_summaryExpr; }
    void SetSummaryExpr(const QString& expression);
    TPivotRankStyle RankStyle() const noexcept { return m_rankStyle; }
    void SetRankStyle(TPivotRankStyle style);
    // Index among the data fields whose totals order this field's members; -1 for none.
    int RankOn() const noexcept { return m_rankOn; }
    void SetRankOn(int index);
    int DisplayMode() const noexcept { return m_displayMode; }
    void SetDisplayMode(int mode);
    // Data fields only: whether the grid shows it.
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool visible);

    TPivotFieldValues Values() const { return TPivotFieldValues(this); }
    // All distinct values fed, in first-fed order, whatever the orientation.
    int ValueCount() const noexcept { return int(m_values.size()); }
    TPivotFieldValue& ValueAt(int id) { return *m_values[std::size_t(id)]; }
    const TPivotFieldValue& ValueAt(int id) const { return *m_values[std::size_t(id)]; }
    // True when some value is hidden. Hidden values stay hidden when the records are fed again.
    bool Filtered() const noexcept { return m_hiddenCount > 0; }
    // The field's value at the cube's current cell: a member of a row or column field, the data
    // value of a data field (Null where the cell has none).
    Variant CurrentValue() const;

    // -1, 0, 1 comparing two values of this field in member order (data type, text).
    int CompareValues(int idA, int idB) const;

private:
    friend class TPivotCube;
    friend class TPivotFieldValue;
    friend class TPivotFieldValues;
    TPivotField(TPivotCube* cube, const QString& sourceName, const QString& caption,
                TPivotOrientation orientation);

    // Dictionary of values fed.
    int Intern(const Variant& value);
    void ClearValues();
    const std::vector<int>& SortedIds() const;
    void ValueChanged(bool visibilityChanged, bool nowHidden);
    void Changed();

    struct Dictionary;
    TPivotCube* m_cube;
    QString m_sourceName;
    QString m_caption;
    TPivotOrientation m_orientation;
    int m_position = 0;
    QString m_numberFormat;
    TPivotDataType m_dataType = TPivotDataType::Numeric;
    TPivotFooterType m_footerType = TPivotFooterType::None;
    QString m_footerCaption;
    QHash<QString, TPivotFooterType> m_footerFor;
    TPivotAggregate m_aggregate = TPivotAggregate::Sum;
    bool m_calculated = false;
    QString m_summaryExpr;
    TPivotRankStyle m_rankStyle = TPivotRankStyle::None;
    int m_rankOn = -1;
    int m_displayMode = pdmNormal;
    bool m_visible = true;
    std::vector<std::unique_ptr<TPivotFieldValue>> m_values;
    std::unique_ptr<Dictionary> m_dict;
    mutable std::vector<int> m_sorted;
    mutable bool m_sortedValid = false;
    int m_hiddenCount = 0;
    // Names of the values hidden before the records were cleared: fed again, they stay hidden.
    QSet<QString> m_hiddenNames;
    std::vector<std::int32_t> m_column; // the value id of every record, in feeding order
};
