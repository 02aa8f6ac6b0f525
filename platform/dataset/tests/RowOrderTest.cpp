#include "dataset/RowOrder.h"
#include "dataset/RowStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<Variant>>;

// The order a stable sort by Compare gives, value by value: what Sorted must give too.
std::vector<std::uint32_t> PlainOrder(const TRowOrder& order, const Rows& rows) {
    std::vector<std::uint32_t> sorted(rows.size());
    std::iota(sorted.begin(), sorted.end(), std::uint32_t(0));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return order.Compare(rows[a], rows[b]) < 0; });
    return sorted;
}

std::vector<std::uint32_t> SortedOrder(const TRowOrder& order, const Rows& rows) {
    std::vector<std::span<const Variant>> values(rows.begin(), rows.end());
    const TRowOrder::Positions sorted = order.Sorted(values);
    return {sorted.begin(), sorted.end()};
}

// The rows kept in a store whose first column is of `keyType`, the others whole numbers: the
// values packed as a store packs them (texts in place in a column of any type, kept whole apart
// in a column of numbers).
std::shared_ptr<TRowStore> StoreOf(const Rows& rows, TFieldType keyType) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields.emplace_back(QStringLiteral("KEY"), keyType);
    for (std::size_t c = 1; c < rows.front().size(); ++c)
        meta->Fields.emplace_back(QStringLiteral("C%1").arg(c), TFieldType::ftInteger);
    auto store = std::make_shared<TRowStore>(meta, TChangeTracking::ctNone);
    for (const auto& row : rows)
        store->Load(row);
    return store;
}

std::vector<std::uint32_t> StoredOrder(const TRowOrder& order, const TRowStore& store) {
    std::vector<TRowValues> values;
    for (const TStoredRow* row : store.rows)
        values.push_back(store.Values(*row));
    const TRowOrder::Positions sorted = order.Sorted(std::span<const TRowValues>(values));
    return {sorted.begin(), sorted.end()};
}

// Rows of (key, second key, position): keys of one kind with Null, Empty and many ties.
Rows RowsOf(const std::vector<Variant>& keys) {
    Rows rows;
    for (std::size_t i = 0; i < 60; ++i)
        rows.push_back({keys[(i * 7) % keys.size()], Variant(int(i % 3)), Variant(int(i))});
    return rows;
}

// Sorted against the value comparison by the first column, ascending and descending, alone and
// with the second column as a key the other way.
// The same of the rows kept in stores, with the key column of either kind of cell.
void ExpectEveryOrderAsCompared(const Rows& rows, const char* kind, bool caseInsensitive) {
    const auto anyType = StoreOf(rows, TFieldType::ftVariant);
    const auto numbers = StoreOf(rows, TFieldType::ftLargeint);
    for (const bool descending : {false, true})
        for (const bool secondKey : {false, true}) {
            std::vector<TRowOrder::Key> keys{{0, descending, caseInsensitive}};
            if (secondKey) keys.push_back({1, !descending, false});
            const TRowOrder order(keys);
            const auto plain = PlainOrder(order, rows);
            const auto what = std::string(kind) + (descending ? ", descending" : "") +
                              (caseInsensitive ? ", ignoring case" : "") + (secondKey ? ", two keys" : "");
            EXPECT_EQ(SortedOrder(order, rows), plain) << what;
            EXPECT_EQ(StoredOrder(order, *anyType), plain) << what << ", stored in a column of any type";
            EXPECT_EQ(StoredOrder(order, *numbers), plain) << what << ", stored in a column of numbers";
        }
}

TEST(RowOrder, SortedGivesTheStableOrderOfTheValueComparisonForEveryKindOfKey) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<Variant> keys;
    } kinds[] = {
        {"whole numbers",
         {Variant(5), Variant::Null(), Variant(-3), Variant(5LL << 40), Variant(true), Variant()}},
        {"other numbers",
         {Variant(2.5), Variant::Null(), Variant::FromCurrencyScaled(-12345), Variant::FromDate(45000.25),
          Variant(-0.0), Variant(0.0)}},
        {"texts",
         {Variant(QStringLiteral("Яблоко")), Variant(QStringLiteral("яблоко")), Variant::Null(),
          Variant(QStringLiteral("apple")), Variant(QStringLiteral("Apple")), Variant(QString())}},
        {"mixed", {Variant(3), Variant(2.5), Variant(QStringLiteral("3")), Variant::Null()}},
        {"numbers with NaN", {Variant(nan), Variant(1.5), Variant(-1.0), Variant::Null()}},
    };
    for (const auto& kind : kinds) {
        const Rows rows = RowsOf(kind.keys);
        for (const bool caseInsensitive : {false, true})
            ExpectEveryOrderAsCompared(rows, kind.name, caseInsensitive);
    }
}

// Enough rows for the radix sort of number keys: every byte of the keys varies somewhere (large,
// negative, fractional and signed-zero values), with Null rows and runs of equal keys between.
TEST(RowOrder, ManyNumberKeysGiveTheStableOrderOfTheValueComparison) {
    const struct {
        const char* name;
        Variant (*key)(std::int64_t i);
    } kinds[] = {
        {"whole numbers",
         [](std::int64_t i) {
             return Variant(static_cast<long long>((i * 2654435761LL % 4001 - 2000) << (i % 40)));
         }},
        {"other numbers",
         [](std::int64_t i) {
             if (i % 97 == 0) return Variant(i % 2 ? -0.0 : 0.0);
             return Variant(double(i * 7919 % 3001 - 1500) * 1.0e-3 * double(1LL << (i % 50)));
         }},
        {"money",
         [](std::int64_t i) { return Variant::FromCurrencyScaled(qint64(i * 104729 % 5003 - 2500) * 977); }},
    };
    for (const auto& kind : kinds) {
        Rows rows;
        for (std::int64_t i = 0; i < 4000; ++i)
            rows.push_back(
                {i % 13 == 5 ? Variant::Null() : kind.key(i % 1500), Variant(int(i % 5)), Variant(int(i))});
        ExpectEveryOrderAsCompared(rows, kind.name, false);
    }
}

// Enough rows for the buckets by leading bits (over 2^18 keys besides the Null rows): keys over the whole
// range of whole numbers, and numbers crowded into one bucket beside a few far away, with Null rows and runs
// of equal keys.
TEST(RowOrder, AQuarterMillionNumberKeysGiveTheStableOrderOfTheValueComparison) {
    const struct {
        const char* name;
        Variant (*key)(std::int64_t i);
    } kinds[] = {
        {"whole numbers of every size",
         [](std::int64_t i) {
             if (i % 1009 == 0) return Variant(static_cast<long long>(i % 2 ? INT64_MIN : INT64_MAX));
             return Variant(static_cast<long long>((i * 2654435761LL % 40001 - 20000) << (i % 48)));
         }},
        {"prices crowded beside a few far away",
         [](std::int64_t i) {
             if (i % 4999 == 0) return Variant(i % 2 ? -1.0e300 : 1.0e300);
             return Variant(100.0 + double(i * 7919 % 3001) * 0.01);
         }},
    };
    constexpr std::int64_t Count = 300000;
    for (const auto& kind : kinds) {
        Rows rows;
        rows.reserve(Count);
        for (std::int64_t i = 0; i < Count; ++i)
            rows.push_back({i % 13 == 5 ? Variant::Null() : kind.key(i % 150000), Variant(int(i % 5))});
        for (const bool descending : {false, true}) {
            std::vector<TRowOrder::Key> keys{{0, descending, false}};
            if (descending) keys.push_back({1, false, false});
            const TRowOrder order(keys);
            EXPECT_EQ(SortedOrder(order, rows), PlainOrder(order, rows))
                << kind.name << (descending ? ", descending, two keys" : "");
        }
    }
}

TEST(RowOrder, NoRowsAndNoKeysKeepTheRowsAsTheyAre) {
    EXPECT_TRUE(SortedOrder(TRowOrder({{0, false, false}}), {}).empty());
    const Rows rows = RowsOf({Variant(2), Variant(1)});
    std::vector<std::uint32_t> given(rows.size());
    std::iota(given.begin(), given.end(), std::uint32_t(0));
    EXPECT_EQ(SortedOrder(TRowOrder(), rows), given);
}

} // namespace
