#include "dataset/RowOrder.h"

#include "variant/Exceptions.h"

#include <QStringView>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

namespace {

template <class T> int Sign(const T& x, const T& y) {
    return x < y ? -1 : (x > y ? 1 : 0);
}

int Sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsNumber(const Variant& v) {
    return v.IsOrdinal() || v.IsFloatType();
}

} // namespace

int CompareStoredValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    const bool an = a.IsEmptyOrNull(), bn = b.IsEmptyOrNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (a.IsString() && b.IsString())
        return Sign(
            a.ToString().compare(b.ToString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive));
    if (a.IsByteArray() && b.IsByteArray()) return Sign(a.Bytes().compare(b.Bytes()));
    if (IsNumber(a) && IsNumber(b)) {
        if (a.IsOrdinal() && b.IsOrdinal()) return Sign(a.ToInt64(), b.ToInt64());
        return Sign(a.ToDouble(), b.ToDouble());
    }
    try {
        switch (a.Compare(b)) {
        case TVariantRelationship::vrLessThan:
            return -1;
        case TVariantRelationship::vrGreaterThan:
            return 1;
        case TVariantRelationship::vrEqual:
            return 0;
        case TVariantRelationship::vrNotEqual:
            break;
        }
    } catch (const Exception&) {
        // Values the variant comparison cannot relate are ordered by their type codes below.
    }
    return Sign(a.VarType(), b.VarType());
}

int TRowOrder::Compare(std::span<const Variant> a, std::span<const Variant> b) const {
    for (const Key& k : m_keys) {
        const auto c = std::size_t(k.column);
        const int result = CompareStoredValues(a[c], b[c], k.caseInsensitive);
        if (result) return k.descending ? -result : result;
    }
    return 0;
}

namespace {

// What the values of a key column are, by the first that is neither Null nor Empty.
enum class TKeyKind { Whole, Number, Text, Mixed };

TKeyKind KindOf(const Variant& v) {
    if (v.IsOrdinal()) return TKeyKind::Whole;
    if (v.IsFloatType()) return TKeyKind::Number;
    if (v.IsString() && v.Text()) return TKeyKind::Text;
    return TKeyKind::Mixed;
}

// A row's value of the first key column, as its native value, and where the row was.
template <class T> struct NativeKey {
    T value;
    std::uint32_t row;
    bool null;
};

template <class T> std::vector<std::uint32_t> RowsOf(const std::vector<NativeKey<T>>& keys) {
    std::vector<std::uint32_t> rows(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows[i] = keys[i].row;
    return rows;
}

// The value as T, the native form of its kind; false when it is of another kind (or NaN, which
// orders against no number).
template <class T> bool NativeOf(const Variant& v, T& native) {
    if constexpr (std::is_same_v<T, qint64>) {
        if (!v.IsOrdinal()) return false;
        native = v.ToInt64();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!v.IsFloatType()) return false;
        native = v.ToDouble();
        if (std::isnan(native)) return false;
    } else {
        if (!v.IsString() || !v.Text()) return false;
        native = QStringView(*v.Text());
    }
    return true;
}

template <class T> int CompareNative(const T& a, const T& b, Qt::CaseSensitivity cs) {
    if constexpr (std::is_same_v<T, QStringView>)
        return Sign(a.compare(b, cs));
    else
        return Sign(a, b);
}

// The order as SortedByNative gives it; empty when a value of the first key column is not of
// the kind T stands for, or is NaN.
template <class T>
std::vector<std::uint32_t> SortedByNative(const TRowOrder& order, std::span<const std::span<const Variant>> rows) {
    const TRowOrder::Key& first = order.Keys().front();
    const auto column = std::size_t(first.column);
    const Qt::CaseSensitivity cs = first.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // One pass over the rows, which at a million of them costs about what the sort does.
    std::vector<NativeKey<T>> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Variant& v = rows[i][column];
        keys[i].row = std::uint32_t(i);
        keys[i].null = v.IsEmptyOrNull();
        if (!keys[i].null && !NativeOf(v, keys[i].value)) return {};
    }
    const std::size_t columns = order.Keys().size();
    const bool nulls = std::any_of(keys.begin(), keys.end(), [](const NativeKey<T>& k) { return k.null; });
    // Ties on every key keep the rows' order: the row positions settle them, so that an unstable
    // sort gives the stable order.
    if constexpr (!std::is_same_v<T, QStringView>) {
        if (columns == 1 && !nulls) {
            // One key of numbers, each there: compared as they are.
            if (first.descending)
                std::sort(keys.begin(), keys.end(), [](const NativeKey<T>& a, const NativeKey<T>& b) {
                    return a.value > b.value || (a.value == b.value && a.row < b.row);
                });
            else
                std::sort(keys.begin(), keys.end(), [](const NativeKey<T>& a, const NativeKey<T>& b) {
                    return a.value < b.value || (a.value == b.value && a.row < b.row);
                });
            return RowsOf(keys);
        }
    }
    std::sort(keys.begin(), keys.end(), [&](const NativeKey<T>& a, const NativeKey<T>& b) {
        int c = a.null || b.null ? (a.null == b.null ? 0 : (a.null ? -1 : 1)) : CompareNative(a.value, b.value, cs);
        if (first.descending) c = -c;
        for (std::size_t k = 1; k < columns && c == 0; ++k) {
            const TRowOrder::Key& key = order.Keys()[k];
            const auto at = std::size_t(key.column);
            c = CompareStoredValues(rows[a.row][at], rows[b.row][at], key.caseInsensitive);
            if (key.descending) c = -c;
        }
        return c != 0 ? c < 0 : a.row < b.row;
    });
    return RowsOf(keys);
}

} // namespace

std::vector<std::uint32_t> TRowOrder::Sorted(std::span<const std::span<const Variant>> rows) const {
    if (!m_keys.empty()) {
        const auto column = std::size_t(m_keys.front().column);
        const auto valued =
            std::find_if(rows.begin(), rows.end(), [&](const auto& values) { return !values[column].IsEmptyOrNull(); });
        std::vector<std::uint32_t> sorted;
        switch (valued == rows.end() ? TKeyKind::Whole : KindOf((*valued)[column])) {
        case TKeyKind::Whole:
            sorted = SortedByNative<qint64>(*this, rows);
            break;
        case TKeyKind::Number:
            sorted = SortedByNative<double>(*this, rows);
            break;
        case TKeyKind::Text:
            sorted = SortedByNative<QStringView>(*this, rows);
            break;
        case TKeyKind::Mixed:
            break;
        }
        if (sorted.size() == rows.size()) return sorted;
    }
    std::vector<std::uint32_t> sorted(rows.size());
    std::iota(sorted.begin(), sorted.end(), std::uint32_t(0));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return Compare(rows[a], rows[b]) < 0; });
    return sorted;
}
