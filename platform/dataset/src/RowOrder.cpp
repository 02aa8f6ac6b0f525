#include "dataset/RowOrder.h"

#include "variant/Exceptions.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <utility>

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

int CompareStoredValues(const TStoredValue& a, const TStoredValue& b, bool caseInsensitive) {
    if (a.IsScalar() && b.IsScalar()) return CompareStoredValues(a.Scalar(), b.Scalar(), caseInsensitive);
    const bool an = a.IsEmptyOrNull(), bn = b.IsEmptyOrNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    const QString* at = a.Text();
    const QString* bt = b.Text();
    if (at && bt) return Sign(at->compare(*bt, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive));
    return CompareStoredValues(a.Value(), b.Value(), caseInsensitive);
}

int CompareStoredValues(const TStoredValue& a, const Variant& b, bool caseInsensitive) {
    return CompareStoredValues(a.Value(), b, caseInsensitive);
}

namespace {

// The value of a column of a row, as a row of either kind holds it.
const Variant& ValueOf(std::span<const Variant> values, std::size_t column) {
    return values[column];
}
TStoredValue ValueOf(const TRowValues& values, std::size_t column) {
    return values.At(column);
}

template <class A, class B> int CompareByKeys(const TRowOrder& order, std::size_t fromKey, const A& a, const B& b) {
    for (std::size_t k = fromKey; k < order.Keys().size(); ++k) {
        const TRowOrder::Key& key = order.Keys()[k];
        const auto at = std::size_t(key.column);
        const int c = CompareStoredValues(ValueOf(a, at), ValueOf(b, at), key.caseInsensitive);
        if (c) return key.descending ? -c : c;
    }
    return 0;
}

} // namespace

int TRowOrder::Compare(std::span<const Variant> a, std::span<const Variant> b) const {
    return CompareByKeys(*this, 0, a, b);
}

int TRowOrder::Compare(const TRowValues& a, const TRowValues& b) const {
    return CompareByKeys(*this, 0, a, b);
}

int TRowOrder::Compare(const TRowValues& a, std::span<const Variant> b) const {
    return CompareByKeys(*this, 0, a, b);
}

namespace {

// What the values of a key column are, by the first that is neither Null nor Empty.
enum class TKeyKind { Whole, Number, Text, Mixed };

template <class Value> TKeyKind KindOf(const Value& v) {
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

template <class Keys> TRowOrder::Positions RowsOf(const Keys& keys) {
    TRowOrder::Positions rows(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows[i] = keys[i].row;
    return rows;
}

// The value as T, the native form of its kind; false when it is of another kind (or NaN, which
// orders against no number).
template <class T, class Value> bool NativeOf(const Value& v, T& native) {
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

// The rows' order by every key after the first, for rows whose first keys are equal; -1, 0 or 1.
template <class Row> int CompareAfterFirst(const TRowOrder& order, const Row& a, const Row& b) {
    return CompareByKeys(order, 1, a, b);
}

// The order of texts as Sorted gives it, the first key compared as texts; empty when a value of
// the first key column is not a text.
template <class Row> TRowOrder::Positions SortedByTexts(const TRowOrder& order, std::span<const Row> rows) {
    const TRowOrder::Key& first = order.Keys().front();
    const auto column = std::size_t(first.column);
    const Qt::CaseSensitivity cs = first.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    std::vector<NativeKey<QStringView>, TLargeAllocator<NativeKey<QStringView>>> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& v = ValueOf(rows[i], column);
        keys[i].row = std::uint32_t(i);
        keys[i].null = v.IsEmptyOrNull();
        if (!keys[i].null && !NativeOf(v, keys[i].value)) return {};
    }
    // Ties on every key keep the rows' order: the row positions settle them, so that an unstable
    // sort gives the stable order.
    std::sort(keys.begin(), keys.end(),
              [&](const NativeKey<QStringView>& a, const NativeKey<QStringView>& b) {
                  int c = a.null || b.null ? (a.null == b.null ? 0 : (a.null ? -1 : 1))
                                           : Sign(a.value.compare(b.value, cs));
                  if (first.descending) c = -c;
                  if (c == 0) c = CompareAfterFirst(order, rows[a.row], rows[b.row]);
                  return c != 0 ? c < 0 : a.row < b.row;
              });
    return RowsOf(keys);
}

// A number as an unsigned image whose order is the numbers' order: the sign bit of a whole number
// turned over; of a floating-point one, a negative number's bits all turned over, a positive
// one's sign bit set (and -0 made 0, which it equals).
std::uint64_t OrderImage(qint64 v) {
    return std::uint64_t(v) ^ (std::uint64_t(1) << 63);
}
std::uint64_t OrderImage(double v) {
    if (v == 0) v = 0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// A row's first key as its order image, and where the row was.
struct ImageKey {
    std::uint64_t image;
    std::uint32_t row;
};

using ImageKeys = std::vector<ImageKey, TLargeAllocator<ImageKey>>;

// The radix sort between these many keys: below, a comparison sort costs less than its counts;
// from the upper bound on, the scatter of each of its eight passes over arrays this large misses
// the caches more than a comparison sort's partitions do (measured: at a million keys it took
// longer), and one scatter into buckets by the leading bits does better.
constexpr std::size_t RadixSortFrom = 512;
constexpr std::size_t RadixSortBelow = std::size_t(1) << 18;

// A function object, not a function: the sorts inline it.
constexpr auto ImageThenRow = [](const ImageKey& a, const ImageKey& b) {
    return a.image < b.image || (a.image == b.image && a.row < b.row);
};

// Buckets of fewer keys than this are sorted by comparison, in the caches.
constexpr std::size_t BucketSortFrom = 4096;

// The keys, in the order given, spread over buckets by their images' leading bits (counted from
// the smallest image), each bucket then put in order the same way, and a small one by comparison:
// a few scatters over the whole array, then sorts of some hundred keys each, which stay in the
// caches. A bucket takes the next bits of its own range, so that keys crowded into one (numbers
// of one binary exponent among others far away) are spread again. `scratch` has room for as many
// keys.
void SortByBuckets(ImageKey* keys, ImageKey* scratch, std::size_t count) {
    if (count < BucketSortFrom) {
        std::sort(keys, keys + count, ImageThenRow);
        return;
    }
    const auto [least, most] = std::minmax_element(
        keys, keys + count, [](const ImageKey& a, const ImageKey& b) { return a.image < b.image; });
    const std::uint64_t floor = least->image;
    const std::uint64_t span = most->image - floor;
    if (span == 0) return; // one image: the keys are in the order given, which settles ties
    // About 256 keys a bucket.
    const int bucketBits = std::clamp(int(std::bit_width(count)) - 8, 8, 16);
    const int shift = std::max(0, int(std::bit_width(span)) - bucketBits);
    std::vector<std::uint32_t> starts(std::size_t(span >> shift) + 2, 0);
    for (std::size_t i = 0; i < count; ++i)
        ++starts[std::size_t((keys[i].image - floor) >> shift) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < count; ++i)
            scratch[next[std::size_t((keys[i].image - floor) >> shift)]++] = keys[i];
    }
    std::copy(scratch, scratch + count, keys);
    for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket)
        if (const std::uint32_t size = starts[bucket + 1] - starts[bucket]; size > 1)
            SortByBuckets(keys + starts[bucket], scratch + starts[bucket], size);
}

// The keys in the order of their images, keys of equal images in the order given: a comparison
// sort of a few keys, a radix sort a byte at a time from the lowest between the bounds above
// (each pass stable, every pass counted in one read of the keys; a pass whose byte is the same in
// every key moves nothing and is left out), and buckets by the leading bits from the upper bound
// on.
void SortByImage(ImageKeys& keys) {
    if (keys.size() < RadixSortFrom) {
        std::sort(keys.begin(), keys.end(), ImageThenRow);
        return;
    }
    if (keys.size() >= RadixSortBelow) {
        ImageKeys scratch(keys.size());
        SortByBuckets(keys.data(), scratch.data(), keys.size());
        return;
    }
    constexpr int Passes = 8;
    std::array<std::array<std::uint32_t, 256>, Passes> counts{};
    for (const ImageKey& k : keys)
        for (int pass = 0; pass < Passes; ++pass)
            ++counts[std::size_t(pass)][(k.image >> (8 * pass)) & 0xFF];
    ImageKeys moved(keys.size());
    for (int pass = 0; pass < Passes; ++pass) {
        auto& count = counts[std::size_t(pass)];
        if (std::find(count.begin(), count.end(), std::uint32_t(keys.size())) != count.end()) continue;
        std::uint32_t at = 0;
        for (std::uint32_t& c : count)
            at += std::exchange(c, at);
        for (const ImageKey& k : keys)
            moved[count[(k.image >> (8 * pass)) & 0xFF]++] = k;
        keys.swap(moved);
    }
}

// The order of numbers (T: qint64 or double) by their images, as Sorted gives it; empty when a
// value of the first key column is not of the kind T stands for, or is NaN.
template <class T, class Row> TRowOrder::Positions SortedByNumbers(const TRowOrder& order, std::span<const Row> rows) {
    const TRowOrder::Key& first = order.Keys().front();
    const auto column = std::size_t(first.column);
    // Null and Empty come before every value (after it, descending), in the rows' order.
    TRowOrder::Positions nulls;
    ImageKeys keys;
    // Written in place rather than appended: the append was a call per row.
    keys.resize(rows.size());
    std::size_t valued = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& v = ValueOf(rows[i], column);
        T native{};
        if (v.IsEmptyOrNull())
            nulls.push_back(std::uint32_t(i));
        else if (!NativeOf(v, native))
            return {};
        else
            keys[valued++] = {first.descending ? ~OrderImage(native) : OrderImage(native), std::uint32_t(i)};
    }
    keys.resize(valued);
    SortByImage(keys);
    TRowOrder::Positions sorted;
    sorted.reserve(rows.size());
    if (!first.descending) sorted.insert(sorted.end(), nulls.begin(), nulls.end());
    for (const ImageKey& k : keys)
        sorted.push_back(k.row);
    if (first.descending) sorted.insert(sorted.end(), nulls.begin(), nulls.end());
    if (order.Keys().size() == 1) return sorted;
    // Each run of equal first keys, already in the rows' order, put in the order of the other keys.
    const auto settle = [&](std::size_t from, std::size_t to) {
        if (to - from > 1)
            std::stable_sort(sorted.begin() + std::ptrdiff_t(from), sorted.begin() + std::ptrdiff_t(to),
                             [&](std::uint32_t a, std::uint32_t b) {
                                 return CompareAfterFirst(order, rows[a], rows[b]) < 0;
                             });
    };
    const std::size_t keysFrom = first.descending ? 0 : nulls.size();
    settle(first.descending ? keys.size() : 0, first.descending ? sorted.size() : nulls.size());
    for (std::size_t run = 0, i = 1; i <= keys.size(); ++i)
        if (i == keys.size() || keys[i].image != keys[run].image) {
            settle(keysFrom + run, keysFrom + i);
            run = i;
        }
    return sorted;
}

template <class Row> TRowOrder::Positions SortedRows(const TRowOrder& order, std::span<const Row> rows) {
    if (!order.Empty()) {
        const auto column = std::size_t(order.Keys().front().column);
        const auto valued = std::find_if(rows.begin(), rows.end(), [&](const Row& values) {
            return !ValueOf(values, column).IsEmptyOrNull();
        });
        TRowOrder::Positions sorted;
        switch (valued == rows.end() ? TKeyKind::Whole : KindOf(ValueOf(*valued, column))) {
        case TKeyKind::Whole:
            sorted = SortedByNumbers<qint64>(order, rows);
            break;
        case TKeyKind::Number:
            sorted = SortedByNumbers<double>(order, rows);
            break;
        case TKeyKind::Text:
            sorted = SortedByTexts(order, rows);
            break;
        case TKeyKind::Mixed:
            break;
        }
        if (sorted.size() == rows.size()) return sorted;
    }
    TRowOrder::Positions sorted(rows.size());
    std::iota(sorted.begin(), sorted.end(), std::uint32_t(0));
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareByKeys(order, 0, rows[a], rows[b]) < 0;
    });
    return sorted;
}

} // namespace

TRowOrder::Positions TRowOrder::Sorted(std::span<const std::span<const Variant>> rows) const {
    return SortedRows(*this, rows);
}

TRowOrder::Positions TRowOrder::Sorted(std::span<const TRowValues> rows) const {
    return SortedRows(*this, rows);
}
