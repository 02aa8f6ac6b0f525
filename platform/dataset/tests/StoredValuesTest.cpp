#include "dataset/RowStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A value of every kind a variant holds, each as a store keeps it: Empty and Null by their tag
// alone, scalars of every type code by their bytes, texts in place or apart, the rest whole.
std::vector<Variant> EveryKindOfValue() {
    return {Variant(),
            Variant::Null(),
            Variant::OfOrdinal(varSmallint, -7),
            Variant(42),
            Variant(1.5f),
            Variant(-2.25),
            Variant::FromCurrencyScaled(-12345),
            Variant::FromDate(45000.5),
            Variant::FromError(0x80020004u),
            Variant(true),
            Variant(false),
            Variant::OfOrdinal(varShortInt, -5),
            Variant::OfOrdinal(varByte, 200),
            Variant::OfOrdinal(varWord, 60000),
            Variant(4000000000u),
            Variant(5LL << 40),
            Variant(QStringLiteral("Контрагент №1")),
            Variant::FromString(QStringLiteral("plain"), varString),
            Variant(QString()),
            Variant::FromBytes(QByteArray("\0\1\2", 3)),
            Variant::ArrayOf({Variant(1), Variant(QStringLiteral("а"))})};
}

std::shared_ptr<TRowStore> OneColumnStore(TFieldType type, TChangeTracking tracking) {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields.emplace_back(QStringLiteral("V"), type);
    return std::make_shared<TRowStore>(meta, tracking);
}

// A store of one column of the type, a row for each kind of value.
std::shared_ptr<TRowStore> EveryKindOfValueStore(TFieldType type, TChangeTracking tracking,
                                                 const std::vector<Variant>& values) {
    auto store = OneColumnStore(type, tracking);
    for (const Variant& v : values)
        store->Load({v});
    return store;
}

// In a column of each kind of cell: texts, values of any type, numbers (whose texts and arrays are
// kept apart).
const TFieldType ColumnTypes[] = {TFieldType::ftString, TFieldType::ftVariant, TFieldType::ftInteger,
                                  TFieldType::ftDateTime};

TEST(StoredValues, EveryKindOfValueIsReadBackAsItWasStoredAndReplacedInPlace) {
    const std::vector<Variant> values = EveryKindOfValue();
    for (const TFieldType type : ColumnTypes) {
        SCOPED_TRACE(FieldTypeName(type).toStdString());
        auto store = EveryKindOfValueStore(type, TChangeTracking::ctNone, values);
        ASSERT_EQ(store->rows.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const TStoredRow& row = *store->rows[i];
            const Variant read = store->Value(row, 0);
            EXPECT_EQ(read.VarType(), values[i].VarType()) << i;
            EXPECT_TRUE(read.Identical(values[i])) << i;
            const TStoredValue view = store->Values(row).At(0);
            EXPECT_EQ(view.VarType(), values[i].VarType()) << i;
            EXPECT_EQ(view.IsEmptyOrNull(), values[i].IsEmptyOrNull()) << i;
            EXPECT_EQ(view.Text() != nullptr, values[i].IsString()) << i;
            if (view.Text()) {
                EXPECT_EQ(*view.Text(), values[i].ToString()) << i;
            }
        }
        // Every value replaced by every kind in turn: what a value held goes when it is replaced.
        for (std::size_t shift = 1; shift < values.size(); ++shift)
            for (std::size_t i = 0; i < values.size(); ++i) {
                const Variant& next = values[(i + shift) % values.size()];
                store->SetValue(*store->rows[i], 0, next);
                EXPECT_TRUE(store->Value(*store->rows[i], 0).Identical(next)) << i << " after " << shift;
            }
        store->Remove(store->rows[3]);
        EXPECT_EQ(store->rows.size(), values.size() - 1);
        store->Clear();
        EXPECT_TRUE(store->rows.empty());
    }
}

TEST(StoredValues, ChangesAndTheirUndoKeepEveryKindOfValue) {
    const std::vector<Variant> values = EveryKindOfValue();
    for (const TFieldType type : ColumnTypes) {
        SCOPED_TRACE(FieldTypeName(type).toStdString());
        auto store = EveryKindOfValueStore(type, TChangeTracking::ctUndoLog, values);
        for (std::size_t i = 0; i < values.size(); ++i)
            store->Modify(store->rows[i], {values[(i + 1) % values.size()]});
        TStoredRow* inserted = store->Insert({values[16]}, {}, store->rows[2]);
        EXPECT_EQ(store->rows[2], inserted);
        EXPECT_TRUE(store->Value(*inserted, 0).Identical(values[16]));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const TStoredRow& row = *store->rows[i < 2 ? i : i + 1];
            EXPECT_TRUE(store->Value(row, 0).Identical(values[(i + 1) % values.size()])) << i;
            if (row.Changed()) {
                EXPECT_TRUE(store->OldValue(row, 0).Identical(values[i])) << i;
            }
        }
        store->CancelAll();
        ASSERT_EQ(store->rows.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE(store->Value(*store->rows[i], 0).Identical(values[i])) << i;
    }
}

// A row keeps a tag and a cell per value: four columns of a read take 72 bytes, not the 152 of
// one variant a value.
TEST(StoredValues, ARowOfFourColumnsTakesItsHeaderTagsAndCells) {
    TPacketMetadata meta;
    meta.Fields.emplace_back(QStringLiteral("ID"), TFieldType::ftInteger);
    meta.Fields.emplace_back(QStringLiteral("NAME"), TFieldType::ftString, 40);
    meta.Fields.emplace_back(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    meta.Fields.emplace_back(QStringLiteral("STAMP"), TFieldType::ftDateTime);
    EXPECT_EQ(TRowLayout(meta).RowBytes(), 16u + 8u + 8u + sizeof(QString) + 8u + 8u);
}

} // namespace
