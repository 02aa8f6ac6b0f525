#pragma once
// The values of one field for every record a model knows, by record position, in a typed form
// that compares and adds up without a variant per step: numbers (floats, money, decimals, dates)
// as doubles, integers and Booleans as 64-bit integers, texts folded so that a plain comparison
// orders them without regard to case. Null is a value of its own that orders first.

#include <dataset/FieldTypes.h>
#include <variant/Exceptions.h>
#include <variant/Variant.h>

#include <QString>
#include <cstdint>
#include <vector>

// The text a value is stored as: what pick lists and check boxes compare with their listed
// values and what keys are matched by ("True"/"False" for Booleans, empty for Null).
QString StoredValueText(const Variant& value);

class TRecordColumn {
public:
    enum TType : std::uint8_t { rcNumber, rcInteger, rcText };
    static TType TypeOf(TFieldType type);
    // A value of a field of that type as a number; NaN for Null, texts and what is no number.
    static double NumberOf(const Variant& value, TType type);

    void Reset(TType type, int count);
    TType Type() const noexcept { return m_type; }
    int Count() const noexcept { return int(m_nulls.size()); }
    void Erase(int position);
    // A place for a record that came; its value is Null until Set.
    void Insert(int position);
    void Set(int position, const Variant& value);
    // Orders records (positions) by their values, Null first (last when descending), records of
    // equal values in their given order.
    void Sort(std::vector<int>& records, bool descending) const;
    // Records sorted by Sort turn to the other order, equal values still in their given order:
    // one pass, no comparison of values but of neighbours.
    void Turn(std::vector<int>& records) const;

    bool IsNull(int position) const { return m_nulls[std::size_t(position)] != 0; }
    // The value as a number; NaN for Null and for texts.
    double Number(int position) const;
    // -1, 0 or 1; Null first.
    int Compare(int a, int b) const;

private:
    TType m_type = rcNumber;
    std::vector<std::uint8_t> m_nulls;
    std::vector<double> m_numbers;
    std::vector<qint64> m_integers;
    std::vector<QString> m_texts;
};

// Running totals of one summary over a set of records: how many records, how many of them have
// a value, the values' sum, least and greatest. Taking a value away that was the least or the
// greatest leaves those unknown until they are counted again (Stale).
struct TSummaryTotals {
    long long Records = 0;
    long long Values = 0;
    long double Sum = 0;
    double Min = 0;
    double Max = 0;
    bool Stale = false;

    void Add(double value);
    void Remove(double value);
    // The summary of a kind: Null when no record has a value (a count is never Null).
    Variant Result(int kind) const;
};
