/*
 * Exercises array variants through their whole life: creation with bounds, element access,
 * resizing, raw bytes, copying and comparison. Most cases build an array, write through SetElement
 * and read back with GetElement or the byte accessors, so a wrong offset or a missed conversion
 * shows as a wrong value. Misuse is expected to raise a specific exception type, which separates
 * bad indexes from bad values and from operations the value does not support. The tests share no
 * state and can run in any order.
 */
#include "variant/Exceptions.h"
#include "variant/Variant.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(VariantArray, TypedArrayKeepsBoundsAndConvertsOnStore) {
    Variant a = VarArrayCreate(1, 3, varInteger);
    // The type code is the varArray flag combined with the element type, so both parts are
    // compared at once.
    EXPECT_EQ(a.VarType(), varArray | varInteger);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(a.ElementCount(), 3);
    EXPECT_EQ(a.GetElement(2).VarType(), varInteger);  // fresh elements are zeros of the type
    // The array keeps its element type: the text "41" is converted on store and comes back as the
    // integer 41.
    a.SetElement(2, Variant("41"));
    EXPECT_EQ(a.GetElement(2).VarType(), varInteger);
    EXPECT_EQ(a.GetElement(2).ToInt(), 41);
    // Index 3 is within 1..3, so this failure comes from the value, which is no number, and not
    // from the index.
    EXPECT_THROW(a.SetElement(3, Variant("x")), EVariantTypeCastError);
    EXPECT_THROW((void)a.GetElement(0), EVariantBadIndexError);
    EXPECT_THROW((void)a.GetElement(4), EVariantBadIndexError);
    // Dimensions are numbered from 1, so asking a one-dimensional array for the second is a bad
    // index, while asking a plain value for a bound is an invalid operation.
    EXPECT_THROW((void)a.HighBound(2), EVariantBadIndexError);
    EXPECT_THROW((void)Variant(1).LowBound(1), EVariantInvalidOpError);
    EXPECT_EQ(Variant(1).DimCount(), 0);
    EXPECT_THROW(VarArrayCreate(0, 1, varNull), EVariantError);

    // A high bound one below the low bound gives an empty array: -1 - 0 + 1 = 0 elements.
    const Variant empty = VarArrayCreate(0, -1, varVariant);
    EXPECT_EQ(empty.ElementCount(), 0);
    EXPECT_EQ(empty.HighBound(), -1);
}

TEST(VariantArray, MultiDimensionalBoundsAndStorageOrder) {
    // Each pair is a low bound and a count, not a low and a high bound: {-1, 3} covers -1..1, and
    // 2 * 3 gives 6 elements.
    Variant m = Variant::CreateArray({{1, 2}, {-1, 3}}, varSmallint);
    EXPECT_EQ(m.DimCount(), 2);
    EXPECT_EQ(m.LowBound(2), -1);
    EXPECT_EQ(m.HighBound(2), 1);
    EXPECT_EQ(m.ElementCount(), 6);
    int n = 0;
    // The first index runs in the inner loop, so the numbers are written in storage order: j = -1
    // takes 1 and 2, j = 0 takes 3 and 4, which puts 4 at {2, 0}.
    for (int j = -1; j <= 1; ++j)
        for (int i = 1; i <= 2; ++i) m.SetElement({i, j}, ++n);
    EXPECT_EQ(m.GetElement({2, 0}).ToInt(), 4);
    // The number of indexes must match the number of dimensions; one index into two dimensions is
    // refused like an index out of bounds.
    EXPECT_THROW((void)m.GetElement(std::vector<int>{1}), EVariantBadIndexError);
    EXPECT_THROW((void)m.GetElement({3, 0}), EVariantBadIndexError);
    // The first index varies fastest; smallints are two bytes little-endian.
    EXPECT_EQ(m.ElementSize(), 2);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(m.RawArrayData(), QByteArray("\1\0\2\0\3\0\4\0\5\0\6\0", 12));
    EXPECT_THROW((void)m.ToVector(), EVariantBadIndexError);
    // Redim takes the new high bound, not a count: the last dimension becomes -1..2, and the new
    // elements read as 0.
    m.Redim(2);  // grows the last dimension, keeps the elements
    EXPECT_EQ(m.HighBound(2), 2);
    EXPECT_EQ(m.GetElement({2, 1}).ToInt(), 6);
    EXPECT_EQ(m.GetElement({2, 2}).ToInt(), 0);
}

TEST(VariantArray, ByteArraysKeepTheirBytesContiguous) {
    // The second argument is the low bound, so three bytes from 5 on give the bounds 5..7.
    Variant b = Variant::FromBytes(QByteArray("\x01\xFF\x10", 3), 5);
    EXPECT_TRUE(b.IsByteArray());
    EXPECT_EQ(b.LowBound(), 5);
    EXPECT_EQ(b.HighBound(), 7);
    EXPECT_EQ(b.GetElement(6).VarType(), varByte);
    EXPECT_EQ(b.GetElement(6).ToInt(), 255);
    // 256 is one above the largest byte and raises instead of being stored as 0.
    EXPECT_THROW(b.SetElement(5, 256), EVariantOverflowError);
    b.SetElement(5, 7);
    EXPECT_EQ(b.Bytes(), QByteArray("\x07\xFF\x10", 3));
    EXPECT_EQ(b.ElementSize(), 1);
    // Going from 5..7 to 5..8 appends one zero byte; going down to 5..5 below keeps just the
    // first.
    b.Redim(8);
    EXPECT_EQ(b.Bytes(), QByteArray("\x07\xFF\x10\x00", 4));
    b.Redim(5);
    EXPECT_EQ(b.Bytes(), QByteArray("\x07", 1));
    EXPECT_TRUE(Variant(5).Bytes().isEmpty());

    Variant created = VarArrayCreate(0, 2, varByte);
    EXPECT_EQ(created.Bytes(), QByteArray(3, '\0'));
    // The conversion works element by element, so an integer, a text and a double all end up as
    // single bytes.
    const Variant converted = Variant::ArrayOf({1, "2", 3.0}).AsType(varArray | varByte);
    EXPECT_EQ(converted.Bytes(), QByteArray("\1\2\3", 3));
}

TEST(VariantArray, CopiesShareUntilOneWrites) {
    Variant a = Variant::FromBytes(QByteArray("abc"));
    // The address is only compared, never read through: an equal address after the copy proves
    // that both variants use one buffer.
    const char* before = a.Bytes().constData();
    Variant b = a;
    EXPECT_EQ(b.Bytes().constData(), before);  // shared, not copied
    b.SetElement(0, 'z');
    EXPECT_EQ(a.Bytes(), QByteArray("abc"));
    EXPECT_EQ(b.Bytes(), QByteArray("zbc"));

    Variant outer = Variant::ArrayOf({Variant::ArrayOf({1, 2}), "x"});
    // GetElement hands out a value, so writing to the nested array taken from it does not reach
    // the outer array.
    Variant inner = outer.GetElement(0);
    inner.SetElement(1, 99);
    EXPECT_EQ(outer.GetElement(0).GetElement(1).ToInt(), 2);
    Variant copy = outer;
    copy.Redim(2);
    EXPECT_EQ(outer.ElementCount(), 2);
    EXPECT_EQ(copy.ElementCount(), 3);
    EXPECT_TRUE(copy.GetElement(2).IsEmpty());
}

TEST(VariantArray, ElementsOfVariantArraysInPlace) {
    Variant a = VarArrayCreate(-1, 1, varVariant);
    a.SetElement(0, Variant(QStringLiteral("x")));
    const Variant* element = a.VariantElement(0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->ToString(), QStringLiteral("x"));
    // Elements lie side by side in index order, so the one at -1 is exactly one Variant before the
    // one at 0.
    EXPECT_EQ(a.VariantElement(-1), a.VariantElement(0) - 1);
    // Outside the bounds, typed arrays, several dimensions and plain values have no such element.
    EXPECT_EQ(a.VariantElement(-2), nullptr);
    EXPECT_EQ(a.VariantElement(2), nullptr);
    EXPECT_EQ(VarArrayCreate(0, 2, varInteger).VariantElement(0), nullptr);
    EXPECT_EQ(Variant::CreateArray({{0, 2}, {0, 2}}, varVariant).VariantElement(0), nullptr);
    EXPECT_EQ(Variant(5).VariantElement(0), nullptr);
    EXPECT_EQ(a.MutableVariantElement(2), nullptr);

    // Changing an element in place unshares the array first, as SetElement does.
    const Variant b = a;
    // The caller writes through the pointer after the call has returned, so the array has to be
    // unshared inside the call, or b would change as well.
    Variant* mutableElement = a.MutableVariantElement(1);
    ASSERT_NE(mutableElement, nullptr);
    *mutableElement = Variant(7);
    EXPECT_EQ(a.GetElement(1).ToInt(), 7);
    EXPECT_TRUE(b.GetElement(1).IsEmpty());
    EXPECT_EQ(a.MutableVariantElement(1), mutableElement);  // no longer shared: no second copy
}

TEST(VariantArray, VariantArraysAndRawData) {
    const Variant v = VarArrayOf({Variant(1), Variant("two"), Variant::Null()});
    EXPECT_EQ(v.VarType(), varArray | varVariant);
    EXPECT_EQ(v.LowBound(), 0);
    const auto items = v.ToVector();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].ToString(), QStringLiteral("two"));
    EXPECT_TRUE(items[2].IsNull());
    // Variant elements have no fixed raw form: their size is reported as 0 and asking for the raw
    // data raises.
    EXPECT_EQ(v.ElementSize(), 0);
    EXPECT_THROW((void)v.RawArrayData(), EVariantInvalidOpError);

    Variant d = VarArrayCreate(0, 1, varDouble);
    d.SetElement(0, 1.0);
    EXPECT_EQ(d.RawArrayData().size(), 16);
    // 1.0 has the bits 3FF0000000000000, so in little-endian order its last two bytes are F0 and
    // 3F.
    EXPECT_EQ(d.RawArrayData().left(8), QByteArray("\0\0\0\0\0\0\xF0\x3F", 8));
    Variant flags = VarArrayCreate(0, 1, varBoolean);
    flags.SetElement(1, true);
    // A boolean element takes two bytes, and true sets all their bits, which is -1 as a 16-bit
    // number.
    EXPECT_EQ(flags.RawArrayData(), QByteArray("\0\0\xFF\xFF", 4));
}

TEST(VariantArray, IdenticalComparesTypeBoundsAndElements) {
    const Variant a = Variant::FromBytes("ab", 0);
    EXPECT_TRUE(a.Identical(Variant::FromBytes("ab", 0)));
    // The same bytes under another low bound are not identical.
    EXPECT_FALSE(a.Identical(Variant::FromBytes("ab", 1)));
    EXPECT_FALSE(a.Identical(Variant::FromBytes("ac", 0)));
    EXPECT_TRUE(Variant::ArrayOf({1, "x"}).Identical(Variant::ArrayOf({1, "x"})));
    // Identical also compares the types of the elements, so 1 and 1.0 differ here although the ==
    // operator treats them as equal.
    EXPECT_FALSE(Variant::ArrayOf({1}).Identical(Variant::ArrayOf({1.0})));
    EXPECT_FALSE(Variant(1).Identical(Variant(1LL)));
    EXPECT_TRUE(Variant::Null().Identical(Variant::Null()));
}

TEST(VariantArray, BoundsAtTheEndsOfIntKeepTheirHighBound) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // A dimension may run up to the last int where another dimension is empty.
    const Variant wide = Variant::CreateArray({{5, kMax - 4}, {0, 0}}, varVariant);
    // 5 + (kMax - 4) - 1 is exactly kMax, and the second dimension's count of 0 makes the total 0,
    // however long the first one is.
    EXPECT_EQ(wide.HighBound(1), kMax);
    EXPECT_EQ(wide.ElementCount(), 0);
    // Low bound plus count would be kMax + 1 here, which no int holds, although the high bound
    // itself does fit.
    Variant last = VarArrayCreate(kMax, kMax, varInteger);
    last.SetElement(kMax, 7);
    EXPECT_EQ(last.HighBound(), kMax);
    EXPECT_EQ(last.GetElement(kMax).ToInt(), 7);
    EXPECT_EQ(VarArrayCreate(kMin, kMin, varInteger).HighBound(), kMin);

    // Bounds whose high bound or count is no int are refused, not wrapped.
    EXPECT_THROW(VarArrayCreate(kMin, kMax, varVariant), EVariantError);
    // An empty dimension at kMin would need the high bound kMin - 1; in the other direction, two
    // bytes starting at kMax would need kMax + 1.
    EXPECT_THROW(Variant::CreateArray({{kMin, 0}}, varVariant), EVariantError);
    EXPECT_THROW(Variant::FromBytes(QByteArray(), kMin), EVariantError);
    EXPECT_THROW(Variant::FromBytes("ab", kMax), EVariantError);
    Variant empty = Variant::CreateArray({{0, 0}, {kMin + 1, 0}}, varVariant);
    // The bounds kMin + 1..kMax would need 4294967295 elements, more than an int counts; the
    // refused Redim leaves the old high bound in place.
    EXPECT_THROW(empty.Redim(kMax), EVariantError);
    EXPECT_EQ(empty.HighBound(2), kMin);
}

}  // namespace
