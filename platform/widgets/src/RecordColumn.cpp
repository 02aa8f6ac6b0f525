/*
 * Converts a field's variants once, as they are stored, so that later sorting and comparing work
 * on plain doubles, 64-bit integers or folded strings. Reset must come first: it picks the one
 * value array for the type and sizes it along with the null flags, and Set, Insert and Erase keep
 * the two in step. Sort and Turn reorder a caller's list of positions and leave the column as it
 * is. The totals stand apart from the column and take plain doubles, with NaN for a record without
 * a value.
 */
#include "RecordColumn.h"

#include "widgets/DataColumn.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Booleans get fixed words, and a value that cannot be converted gives the same empty text as
// Null.
QString StoredValueText(const Variant& value) {
    if (value.IsEmptyOrNull()) return QString();
    if (value.VarType() == varBoolean)
        return value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    try {
        return value.ToString();
    } catch (const Exception&) {
        return QString();
    }
}

// Booleans share the integer array as 0 and 1, dates and times are kept as doubles, and types not
// named here are treated as text.
TRecordColumn::TType TRecordColumn::TypeOf(TFieldType type) {
    if (IsIntegerFieldType(type) || type == TFieldType::ftBoolean) return rcInteger;
    switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return rcNumber;
    default:
        return rcText;
    }
}

double TRecordColumn::NumberOf(const Variant& value, TType type) {
    if (type == rcText || value.IsEmptyOrNull()) return std::numeric_limits<double>::quiet_NaN();
    try {
        return value.VarType() == varBoolean ? (value.ToBool() ? 1.0 : 0.0) : value.ToDouble();
    } catch (const Exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// All records start as Null. Only the array of the given type is filled and the other two stay
// empty, so the type decides which one may be indexed.
void TRecordColumn::Reset(TType type, int count) {
    m_type = type;
    m_nulls.assign(std::size_t(count), 1);
    m_numbers.clear();
    m_integers.clear();
    m_texts.clear();
    switch (type) {
    case rcNumber:
        m_numbers.assign(std::size_t(count), 0.0);
        break;
    case rcInteger:
        m_integers.assign(std::size_t(count), 0);
        break;
    case rcText:
        m_texts.assign(std::size_t(count), QString());
        break;
    }
}

// Later positions move down by one, so lists of positions held elsewhere must be adjusted to
// match. The position must exist.
void TRecordColumn::Erase(int position) {
    const auto at = std::size_t(position);
    m_nulls.erase(m_nulls.begin() + std::ptrdiff_t(at));
    switch (m_type) {
    case rcNumber:
        m_numbers.erase(m_numbers.begin() + std::ptrdiff_t(at));
        break;
    case rcInteger:
        m_integers.erase(m_integers.begin() + std::ptrdiff_t(at));
        break;
    case rcText:
        m_texts.erase(m_texts.begin() + std::ptrdiff_t(at));
        break;
    }
}

// Records from this position on move up by one; a position equal to Count appends.
void TRecordColumn::Insert(int position) {
    const auto at = std::ptrdiff_t(position);
    m_nulls.insert(m_nulls.begin() + at, 1);
    switch (m_type) {
    case rcNumber:
        m_numbers.insert(m_numbers.begin() + at, 0.0);
        break;
    case rcInteger:
        m_integers.insert(m_integers.begin() + at, 0);
        break;
    case rcText:
        m_texts.insert(m_texts.begin() + at, QString());
        break;
    }
}

// The position must exist. When a conversion throws, the array keeps its former entry, but the
// null flag set at the end hides it from Number, Compare and Sort.
void TRecordColumn::Set(int position, const Variant& value) {
    const auto at = std::size_t(position);
    bool null = value.IsEmptyOrNull();
    if (!null) {
        try {
            switch (m_type) {
            case rcNumber:
                m_numbers[at] = value.ToDouble();
                break;
            case rcInteger:
                m_integers[at] = value.VarType() == varBoolean ? (value.ToBool() ? 1 : 0) : value.ToInt64();
                break;
            case rcText:
                // Case is folded once here, so comparisons need no folding; the original spelling
                // is not kept.
                m_texts[at] = value.ToString().toCaseFolded();
                break;
            }
        } catch (const Exception&) {
            // A value of another kind than its field's (a variant field) counts as none.
            null = true;
        }
    }
    m_nulls[at] = null ? 1 : 0;
}

double TRecordColumn::Number(int position) const {
    const auto at = std::size_t(position);
    if (m_nulls[at]) return std::numeric_limits<double>::quiet_NaN();
    switch (m_type) {
    case rcNumber:
        return m_numbers[at];
    case rcInteger:
        // Integers beyond 2^53 may be rounded as doubles, whereas Compare and Sort use the exact
        // 64-bit values.
        return double(m_integers[at]);
    case rcText:
        break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

int TRecordColumn::Compare(int a, int b) const {
    const bool nullA = m_nulls[std::size_t(a)] != 0;
    const bool nullB = m_nulls[std::size_t(b)] != 0;
    // Two Nulls are equal, which lets Turn treat them as one run.
    if (nullA || nullB) return nullA == nullB ? 0 : (nullA ? -1 : 1);
    switch (m_type) {
    case rcNumber: {
        const double x = m_numbers[std::size_t(a)];
        const double y = m_numbers[std::size_t(b)];
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case rcInteger: {
        const qint64 x = m_integers[std::size_t(a)];
        const qint64 y = m_integers[std::size_t(b)];
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case rcText: {
        const int c = m_texts[std::size_t(a)].compare(m_texts[std::size_t(b)]);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

namespace {

// The records and their keys side by side, so that a comparison reads neighbouring memory and no
// type is asked per step. `keyOf` gives what a record is compared by. A merging sort keeps equal
// keys in their given order and compares fewer times than a quick sort, which counts for texts.
template <class Key, class KeyOf>
void SortByKeys(std::vector<int>& records, const std::vector<std::uint8_t>& nulls, bool descending,
                KeyOf keyOf) {
    struct Item {
        Key key;
        int record;
        bool null;
    };
    std::vector<Item> items;
    items.reserve(records.size());
    for (const int r : records)
        items.push_back({keyOf(r), r, nulls[std::size_t(r)] != 0});
    const auto before = [descending](const Item& a, const Item& b) {
        // Nulls change ends with the direction: 3, Null, 1 sorts to Null, 1, 3 or, descending, to
        // 3, 1, Null.
        if (a.null != b.null) return descending ? b.null : a.null;
        if (a.null) return false;
        // Descending swaps the operands instead of reversing the result, so records with equal
        // keys keep their given order both ways.
        return descending ? b.key < a.key : a.key < b.key;
    };
    std::stable_sort(items.begin(), items.end(), before);
    for (std::size_t i = 0; i < items.size(); ++i)
        records[i] = items[i].record;
}

// A text compared through a pointer to the kept one.
struct TextKey {
    // Pointing avoids copying a string per record; the column must stay unchanged while the sort
    // runs.
    const QString* text;
    bool operator<(const TextKey& other) const { return *text < *other.text; }
};

} // namespace

void TRecordColumn::Sort(std::vector<int>& records, bool descending) const {
    switch (m_type) {
    case rcNumber:
        SortByKeys<double>(records, m_nulls, descending, [this](int r) { return m_numbers[std::size_t(r)]; });
        break;
    case rcInteger:
        SortByKeys<qint64>(records, m_nulls, descending,
                           [this](int r) { return m_integers[std::size_t(r)]; });
        break;
    case rcText:
        SortByKeys<TextKey>(records, m_nulls, descending,
                            [this](int r) { return TextKey{&m_texts[std::size_t(r)]}; });
        break;
    }
}

// Reversing the list also reverses each run of equal values, so every run is then turned back.
// With a and b equal and c greater, a b c becomes c b a and then c a b. The list must already be
// sorted by this column, or equal values would not lie together.
void TRecordColumn::Turn(std::vector<int>& records) const {
    std::reverse(records.begin(), records.end());
    for (auto run = records.begin(); run != records.end();) {
        auto end = std::next(run);
        while (end != records.end() && Compare(*run, *end) == 0)
            ++end;
        std::reverse(run, end);
        run = end;
    }
}

void TSummaryTotals::Add(double value) {
    ++Records;
    if (std::isnan(value)) return;
    // The first value replaces the initial zeros; otherwise the least of 5 and 7 would come out as
    // 0.
    if (Values == 0 && !Stale) {
        Min = Max = value;
    } else {
        Min = std::min(Min, value);
        Max = std::max(Max, value);
    }
    ++Values;
    Sum += value;
}

// The value must have been added before, since the counts and the sum are simply taken back.
void TSummaryTotals::Remove(double value) {
    --Records;
    if (std::isnan(value)) return;
    --Values;
    Sum -= value;
    if (Values == 0) {
        // Starting again from an exact 0 drops any rounding left over from adding and subtracting.
        Sum = 0;
        Stale = false;
    } else if (value <= Min || value >= Max) {
        Stale = true;
    }
}

// The count includes records without a value, but the average divides by those with one: 4, Null,
// 8 gives count 3, sum 12 and average 6. Min and Max are returned as kept, so Stale has to be
// looked at before they are used.
Variant TSummaryTotals::Result(int kind) const {
    switch (TDataSummaryKind(kind)) {
    case dskCount:
        return Variant(Records);
    case dskSum:
        return Values > 0 ? Variant(double(Sum)) : Variant::Null();
    case dskAverage:
        return Values > 0 ? Variant(double(Sum / (long double)Values)) : Variant::Null();
    case dskMin:
        return Values > 0 ? Variant(Min) : Variant::Null();
    case dskMax:
        return Values > 0 ? Variant(Max) : Variant::Null();
    case dskNone:
        break;
    }
    return Variant::Null();
}
