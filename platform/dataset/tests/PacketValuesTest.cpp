#include "PacketCodec.h"
#include "dataset/DataPacket.h"

#include <testing/AllocationCount.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::shared_ptr<TPacketMetadata> Fields() {
    auto meta = std::make_shared<TPacketMetadata>();
    meta->Fields = {{Q("ID"), TFieldType::ftInteger, 0, 0, faRequired, pfInUpdate | pfInWhere | pfInKey},
                    {Q("NAME"), TFieldType::ftString, 40},
                    {Q("AMOUNT"), TFieldType::ftBCD, 4, 18}};
    return meta;
}

// The binary packet of `rows` rows: ID i, NAME "Строка i", AMOUNT i (Null in every third row).
QByteArray PacketOf(int rows) {
    packet::RowPacketWriter writer(Fields(), std::size_t(rows));
    for (int i = 1; i <= rows; ++i)
        writer.Row(std::uint32_t(i),
                   std::vector<Variant>{Variant(i), Variant(Q("Строка %1").arg(i)),
                                        i % 3 == 0 ? Variant::Null() : Variant::FromCurrencyScaled(i)});
    return writer.Finish();
}

void ExpectRow(const TPacketValues& values, int i) {
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].ToInt(), i);
    EXPECT_EQ(values[1].ToString(), Q("Строка %1").arg(i));
    EXPECT_EQ(values[2].IsNull(), i % 3 == 0);
}

} // namespace

TEST(PacketValues, APacketReadAllocatesFarFewerTimesThanItHasRows) {
    // Counted, not timed: the rows' values are cut from blocks shared by thousands of them.
    constexpr int Rows = 100000;
    if (!TAllocationCount::Available()) GTEST_SKIP() << "no allocation hooks in this build";
    const QByteArray bytes = PacketOf(Rows);
    TDataPacket p;
    {
        const TAllocationCount allocations;
        p = TDataPacket::FromBinary(bytes);
        EXPECT_LE(allocations.Count(), std::uint64_t(Rows / 20)) << "allocations reading " << Rows << " rows";
    }
    ASSERT_EQ(p.Data.Rows.size(), std::size_t(Rows));
    ExpectRow(p.Data.Rows.front().Values, 1);
    ExpectRow(p.Data.Rows.back().Values, Rows);
}

TEST(PacketValues, ValuesCutFromABlockOutliveThePacketAndChangeAsAVectorWould) {
    std::vector<TPacketValues> kept;
    TPacketValues copied;
    {
        TDataPacket p = TDataPacket::FromBinary(PacketOf(300));
        ASSERT_EQ(p.Data.Rows.size(), 300u);
        kept.push_back(std::move(p.Data.Rows[0].Values));
        kept.push_back(std::move(p.Data.Rows[299].Values));
        copied = p.Data.Rows[150].Values;
        EXPECT_FALSE(copied.InSharedBlock());
        // A row changed in place, another emptied: their neighbours are as they were.
        p.Data.Rows[1].Values[1] = Variant(Q("Изменена"));
        p.Data.Rows[2].Values.clear();
        EXPECT_EQ(p.Data.Rows[1].Values[1].ToString(), Q("Изменена"));
        ExpectRow(p.Data.Rows[3].Values, 4);
    }
    // The packet is gone; the lists taken from it keep their block and their values.
    ExpectRow(kept[0], 1);
    ExpectRow(kept[1], 300);
    ExpectRow(copied, 151);

    // Grown past what it was cut with, a list moves to memory of its own, a value of its own
    // pushed after its values even when it is a copy of one of them.
    TPacketValues& first = kept[0];
#if !defined(VORNA_PLAIN_PATHS) // which cut no blocks at all
    EXPECT_TRUE(first.InSharedBlock());
#endif
    first.push_back(first[1]);
    EXPECT_FALSE(first.InSharedBlock());
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[3].ToString(), Q("Строка 1"));
    ExpectRow(kept[1], 300);

    first.resize(2);
    EXPECT_EQ(first, (std::vector<Variant>{Variant(1), Variant(Q("Строка 1"))}));
    first.resize(3, first[0]);
    EXPECT_EQ(first[2].ToInt(), 1);
    first.assign(2, Variant::Null());
    EXPECT_EQ(first, (std::vector<Variant>{Variant::Null(), Variant::Null()}));
    EXPECT_EQ(std::move(kept[1]).ToVector().at(1).ToString(), Q("Строка 300"));
}
