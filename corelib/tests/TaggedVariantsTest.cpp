/*
 * Checks variants that carry a GUID or an extended float inside a byte array: a six-byte head
 * beginning with "VudT" stands before the bytes of the value, and a type number in the head tells
 * the kinds apart. Values go in through VarFromGUID and VarFromFloat, are told apart by VarTypeEx
 * and the VarIs functions, and come out through the matching VarTo functions. Further tests cover
 * comparison across kinds, object variants, raw buffers, string lists and argument records.
 * Expected bytes are written out, so a change of the stored layout shows here.
 */
#include "corelib/GuidForms.h"
#include "corelib/SysErrors.h"
#include "corelib/TaggedVariants.h"

#include <variant/Exceptions.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Its sixteen bytes all differ, so a swapped byte order cannot go unnoticed.
constexpr TGUID kSample = TGUID::Parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");

TEST(TaggedVariants, GuidRoundTripsAndIsToldApartFromArrays) {
    const Variant v = VarFromGUID(kSample);
    EXPECT_EQ(v.VarType(), varArray | varByte);
    EXPECT_EQ(v.LowBound(), 0);
    // Six bytes of head and sixteen of GUID make 22, so the bounds run from 0 to 21.
    EXPECT_EQ(v.HighBound(), 21);
    // The head ends in a zero byte, hence the explicit length of 6.
    EXPECT_EQ(v.Bytes(), QByteArray("VudT\x21\x00", 6) + kSample.ToBytes());
    EXPECT_TRUE(VarIsGUID(v));
    EXPECT_FALSE(VarIsFloat(v));
    // VarType sees just a byte array; VarTypeEx looks at the head. In the same way VarIsArrayEx
    // does not count a tagged value as an array, while VarIsArray does.
    EXPECT_EQ(VarTypeEx(v), varGUID);
    EXPECT_FALSE(VarIsArrayEx(v));
    EXPECT_TRUE(VarIsArray(v));
    EXPECT_EQ(VarToGUID(v), kSample);
    EXPECT_EQ(VarToGUID(Variant(GUIDToString(kSample))), kSample);
    // The two failures differ: text that is no GUID raises ESystemError, a kind that cannot hold
    // one raises the type cast error.
    EXPECT_THROW(VarToGUID(Variant("not a guid")), ESystemError);
    EXPECT_THROW(VarToGUID(Variant::Null()), EVariantTypeCastError);
    // The same bytes at another low bound are an ordinary array.
    EXPECT_FALSE(VarIsGUID(Variant::FromBytes(v.Bytes(), 1)));
    // One byte more than 22: the length must fit exactly, a matching head is not enough.
    EXPECT_FALSE(VarIsGUID(Variant::FromBytes(v.Bytes() + "x")));
}

TEST(TaggedVariants, FloatRoundTripsAsTenExtendedBytes) {
    const Variant v = VarFromFloat(1.5L);
    // Six bytes of head and ten of value make 16.
    EXPECT_EQ(v.HighBound(), 15);
    EXPECT_EQ(v.Bytes(), QByteArray("VudT\x20\x00\0\0\0\0\0\0\0\xC0\xFF\x3F", 16));
    EXPECT_TRUE(VarIsFloat(v));
    EXPECT_FALSE(VarIsGUID(v));
    EXPECT_EQ(VarTypeEx(v), varExtended);
    EXPECT_EQ(VarToFloat(v), 1.5L);
    EXPECT_EQ(VarToFloat(Variant(2.5)), 2.5L);
    // Text is read with the decimal comma.
    EXPECT_EQ(VarToFloat(Variant("0,25")), 0.25L);
    EXPECT_THROW(VarToFloat(Variant::Null()), EVariantTypeCastError);
}

// One value and its encoding, checked in both directions.
struct ExtendedCase {
    long double value;
    const char* hex;  // the ten bytes in order
};

// The layout is little-endian, with the sign in the top bit of the last byte: 0.0 and -0.0 differ
// only there. Unlike a double, it stores the leading 1 of the mantissa as a bit of its own.
TEST(TaggedVariants, ExtendedLayoutIsBuiltBitByBit) {
    const ExtendedCase cases[] = {
        {0.0L, "00000000000000000000"},
        {-0.0L, "00000000000000000080"},
        {1.0L, "0000000000000080FF3F"},
        {-2.5L, "00000000000000A000C0"},
        {0.1L, "CDCCCCCCCCCCCCCCFB3F"},
        {std::ldexp(1.0L, -1074), "0000000000000080CD3B"},  // the smallest double is normal here
        {std::numeric_limits<long double>::infinity(), "0000000000000080FF7F"},
        {-std::numeric_limits<long double>::infinity(), "0000000000000080FFFF"},
    };
    for (const auto& c : cases) {
        // With fewer than 64 mantissa bits 0.1L is rounded more coarsely and cannot give these
        // bytes. The other values fit a double exactly, so they are checked on each platform.
        if (LDBL_MANT_DIG < 64 && std::strcmp(c.hex, "CDCCCCCCCCCCCCCCFB3F") == 0) continue;
        EXPECT_EQ(ExtendedToBytes(c.value).toHex().toUpper(), QByteArray(c.hex)) << static_cast<double>(c.value);
        // Decodes the expected bytes, not the output of ExtendedToBytes, so that two matching
        // mistakes cannot cancel out.
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        const long double back = ExtendedFromBytes(bytes.constData());
        EXPECT_EQ(back, c.value);
        // 0.0 and -0.0 compare as equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
    const QByteArray nan = ExtendedToBytes(std::numeric_limits<long double>::quiet_NaN());
    // Only the last four of the ten bytes are compared; the lower mantissa bytes of a NaN are left
    // open.
    EXPECT_EQ(nan.mid(6).toHex().toUpper(), QByteArray("00C0FF7F"));
    EXPECT_TRUE(std::isnan(ExtendedFromBytes(nan.constData())));
    // A denormal of the extended layout: exponent field 0, no integer bit.
    const QByteArray denormal = QByteArray::fromHex("01000000000000000000");
    // Exponent field 0 stands for 2^-16382 and the lowest mantissa bit is worth 2^-63 of that,
    // together 2^-16445. Where long double cannot hold so small a number, both sides become 0.
    EXPECT_EQ(ExtendedFromBytes(denormal.constData()), std::ldexp(1.0L, -16445));
}

TEST(TaggedVariants, ExtendedBytesMatchTheMachineLayoutWhereItIsX87) {
    // The test compares with the bytes in memory, which have this layout only where long double
    // has a 64-bit mantissa.
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the 80-bit extended type here";
    // A fixed seed, so a failing value comes again in the next run.
    std::mt19937_64 random(42);
    std::vector<long double> values = {std::numeric_limits<long double>::max(),
                                       std::numeric_limits<long double>::min(),
                                       std::numeric_limits<long double>::denorm_min(),
                                       -std::numeric_limits<long double>::denorm_min() * 12345, 1e4000L, -3e-4000L};
    for (int i = 0; i < 2000; ++i) {
        double d;
        // Random bits taken as a double spread over its whole range of exponents, which random
        // numbers from an interval would not do.
        const quint64 bits = random();
        std::memcpy(&d, &bits, 8);
        // Infinities and NaNs are left out, as a NaN would fail the comparison with itself. Each
        // third value, starting with i = 0, is scaled by 1e300 to reach beyond the range of a
        // double.
        if (std::isfinite(d)) values.push_back(static_cast<long double>(d) * (i % 3 ? 1.0L : 1e300L));
    }
    for (long double v : values) {
        // A long double may be padded in memory, so the array takes its full size and only the
        // first ten bytes are compared.
        char raw[sizeof(long double)] = {};
        std::memcpy(raw, &v, sizeof v);
        EXPECT_EQ(ExtendedToBytes(v), QByteArray(raw, 10));
        EXPECT_EQ(ExtendedFromBytes(raw), v);
    }
}

TEST(TaggedVariants, TypeExOfShortAndUnknownTags) {
    // A complete head of six bytes is enough for VarTypeEx, even without a value and with a number
    // of no known kind. With five bytes it is an ordinary byte array.
    EXPECT_EQ(VarTypeEx(Variant::FromBytes(QByteArray("VudT\x05\x00", 6))), 5);
    EXPECT_EQ(VarTypeEx(Variant::FromBytes(QByteArray("VudT\x05", 5))), varArray | varByte);
    EXPECT_TRUE(VarIsArrayEx(Variant::FromBytes(QByteArray("VudT\x05", 5))));
    // The head is compared exactly: a small "t" makes this an ordinary array.
    EXPECT_EQ(VarTypeEx(Variant::FromBytes(QByteArray("Vudt\x21\x00", 6))), varArray | varByte);
    EXPECT_EQ(VarTypeEx(Variant(7)), varInteger);
    EXPECT_FALSE(VarIsArrayEx(Variant(7)));
    EXPECT_TRUE(VarIsArrayEx(Variant::ArrayOf({1})));
}

// The loop compares a with b in this order only, so a swapped pair needs a row of its own.
struct EqualCase {
    const char* name;
    Variant a, b;
    bool equal;
};

TEST(TaggedVariants, VarIsEqualAcrossKindsNeverRaises) {
    TObject object, other;
    // Both arrays hold "a" and an unset element, at indexes 0 and 1 here and at 1 and 2 below.
    // Elements are compared by their place from the low bound, so the two are equal.
    Variant strings = VarArrayCreate(0, 1, varOleStr);
    strings.SetElement(0, "a");
    Variant sameStrings = VarArrayCreate(1, 2, varOleStr);
    sameStrings.SetElement(1, "a");
    // Equality goes by value where one side can be read as the other: 1 equals "1", and "1,5"
    // equals a tagged 1.5. Text that cannot be read so gives false instead of an exception. Null
    // equals only Null among these rows, while Empty also equals 0 and the empty text. Array
    // elements follow the same rules, so 1 and "1" match inside an array, but an array never
    // equals a scalar here.
    const EqualCase cases[] = {
        {"tagged GUID and its braced text", VarFromGUID(kSample), Variant(GUIDToString(kSample)), true},
        {"braced text and the tagged GUID", Variant(GUIDToString(kSample)), VarFromGUID(kSample), true},
        {"tagged GUID and other text", VarFromGUID(kSample), Variant("garbage"), false},
        {"tagged GUID and Null", VarFromGUID(kSample), Variant::Null(), false},
        {"two tagged GUIDs", VarFromGUID(kSample), VarFromGUID(kSample), true},
        {"different tagged GUIDs", VarFromGUID(kSample), VarFromGUID(NULL_GUID), false},
        {"tagged float and double", VarFromFloat(1.5L), Variant(1.5), true},
        {"double and tagged float", Variant(1.5), VarFromFloat(1.5L), true},
        {"text and tagged float", Variant("1,5"), VarFromFloat(1.5L), true},
        {"two tagged floats", VarFromFloat(0.1L), VarFromFloat(0.1L), true},
        {"tagged float and tagged GUID", VarFromFloat(1.5L), VarFromGUID(kSample), false},
        {"tagged GUID and tagged float", VarFromGUID(kSample), VarFromFloat(1.5L), false},
        {"Null and Empty", Variant::Null(), Variant(), false},
        {"Empty and Null", Variant(), Variant::Null(), false},
        {"Null and Null", Variant::Null(), Variant::Null(), true},
        {"Empty and Empty", Variant(), Variant(), true},
        {"Empty and zero", Variant(), Variant(0), true},
        {"Empty and empty text", Variant(), Variant(""), true},
        {"Empty and object", Variant(), VarFromObject(&object), false},
        {"number and its text", Variant(1), Variant("1"), true},
        {"text and number", Variant("1"), Variant(1), true},
        {"number and other text", Variant(1), Variant("abc"), false},
        {"text and number it does not read as", Variant("abc"), Variant(1), false},
        {"byte arrays at other low bounds", Variant::FromBytes("abc", 0), Variant::FromBytes("abc", 7), true},
        {"byte arrays of other bytes", Variant::FromBytes("abc"), Variant::FromBytes("abd"), false},
        {"byte arrays of other lengths", Variant::FromBytes("abc"), Variant::FromBytes("ab"), false},
        {"nested variant arrays", Variant::ArrayOf({1, Variant::ArrayOf({"x"})}),
         Variant::ArrayOf({"1", Variant::ArrayOf({"x"})}), true},
        {"variant array and byte array", Variant::ArrayOf({97}), Variant::FromBytes("a"), false},
        {"array and scalar", Variant::FromBytes("a"), Variant(97), false},
        {"string arrays", strings, sameStrings, true},
        {"same object", VarFromObject(&object), VarFromObject(&object), true},
        {"other object", VarFromObject(&object), VarFromObject(&other), false},
        {"object and number", VarFromObject(&object), Variant(1), false},
        {"number and object", Variant(1), VarFromObject(&object), false},
    };
    for (const auto& c : cases) EXPECT_EQ(VarIsEqual(c.a, c.b), c.equal) << c.name;

    // Two integers of 4 bytes and four words of 2 bytes are both 8 zero bytes, so comparing the
    // raw memory alone would call them equal.
    Variant ints = VarArrayCreate(0, 1, varInteger);
    Variant words = VarArrayCreate(0, 3, varWord);
    EXPECT_FALSE(VarIsEqual(ints, words));  // same byte size, other counts
}

TEST(TaggedVariants, ObjectVariantsNeverComeFromNumbers) {
    // On the heap, because the test deletes it while the variant still refers to it.
    auto* object = new TObject;
    const Variant v = VarFromObject(object);
    EXPECT_TRUE(VarIsObject(v));
    EXPECT_EQ(VarTypeEx(v), varObject);
    EXPECT_EQ(VarToObject(v), object);
    // The number is the object's real address, and still it must not be taken for an object.
    EXPECT_EQ(VarToObject(Variant(static_cast<long long>(reinterpret_cast<quintptr>(object)))), nullptr);
    EXPECT_EQ(VarToObject(Variant(12345)), nullptr);
    EXPECT_EQ(VarToObject(Variant("x")), nullptr);
    EXPECT_FALSE(VarIsObject(Variant(1)));
    delete object;
    // After the delete the variant gives null, not the old address, so a holder may outlive its
    // object.
    EXPECT_EQ(VarToObject(v), nullptr);
    EXPECT_TRUE(VarIsEqual(v, v));
}

TEST(TaggedVariants, TextBuffersAndLists) {
    EXPECT_EQ(SafeVarToStr(Variant::Null()), QString());
    // Arrays, tagged values and Null give an empty text where a plain conversion could raise.
    EXPECT_EQ(SafeVarToStr(Variant::ArrayOf({1})), QString());
    EXPECT_EQ(SafeVarToStr(VarFromGUID(kSample)), QString());
    EXPECT_EQ(SafeVarToStr(Variant(1.5)), QStringLiteral("1,5"));
    EXPECT_TRUE(VarIsEmptyParam(Variant::EmptyParam()));
    // Kind and code must both match: this is an error variant with another code, and the next line
    // holds a plain number.
    EXPECT_FALSE(VarIsEmptyParam(Variant::FromError(0x80020005u)));
    EXPECT_FALSE(VarIsEmptyParam(Variant(static_cast<long long>(0x80020004LL))));

    // A length of zero or below gives Null, not an empty array.
    EXPECT_TRUE(VarFromBuffer("abc", 0).IsNull());
    EXPECT_TRUE(VarFromBuffer("abc", -1).IsNull());
    EXPECT_EQ(VarFromBuffer("abc", 3).Bytes(), QByteArray("abc"));

    char buffer[8];
    // The filler shows how far VarToBuffer writes: the five bytes behind "xyz" must still be '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(VarToBuffer(Variant::FromBytes("xyz"), buffer, 8), 3);  // never past the array
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray("xyz#####"));
    EXPECT_EQ(VarToBuffer(Variant::FromBytes("xyz"), buffer, 2), 2);
    Variant ints = VarArrayCreate(0, 0, varInteger);
    ints.SetElement(0, 0x01020304);
    // One integer element is copied as it lies in memory, 4 bytes with the lowest first.
    EXPECT_EQ(VarToBuffer(ints, buffer, 8), 4);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("\x04\x03\x02\x01"));
    // Arrays of variants have no plain bytes to copy, and neither do scalars; the result is 0, not
    // an exception.
    EXPECT_EQ(VarToBuffer(Variant::ArrayOf({1}), buffer, 8), 0);
    EXPECT_EQ(VarToBuffer(Variant(5), buffer, 8), 0);

    QStringList list{QStringLiteral("old")};
    // The old content is replaced, not added to, and a Null element becomes an empty line so that
    // the indexes still match.
    VarArrayToStrings(Variant::ArrayOf({1, "два", Variant::Null(), 2.5}), list);
    EXPECT_EQ(list, QStringList({"1", "два", "", "2,5"}));
    VarArrayToStrings(Variant::Null(), list);
    EXPECT_TRUE(list.isEmpty());
    // Filled again so that the next check shows the call emptying the list; a scalar does so just
    // as Null did.
    list.append(QStringLiteral("x"));
    VarArrayToStrings(Variant("scalar"), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(TaggedVariants, ArgumentRecords) {
    // Whatever kind of text the record claims to be, the same characters must come back.
    for (auto kind : {TVarRec::vtChar, TVarRec::vtString, TVarRec::vtPChar, TVarRec::vtWideChar,
                      TVarRec::vtPWideChar, TVarRec::vtAnsiString, TVarRec::vtWideString, TVarRec::vtUnicodeString})
        EXPECT_EQ(VarRecString(TVarRec::OfText(kind, QStringLiteral("текст"))), QStringLiteral("текст"));
    EXPECT_EQ(VarRecString(TVarRec(QChar(u'Ж'))), QStringLiteral("Ж"));
    EXPECT_EQ(VarRecString(TVarRec(Variant(12))), QStringLiteral("12"));
    EXPECT_EQ(VarRecInteger(TVarRec(-7)), -7);
    // Text inside a variant is converted, but a record that is itself text is refused further
    // down.
    EXPECT_EQ(VarRecInteger(TVarRec(Variant("12"))), 12);
    // The low 32 bits are kept: 2^32 + 5 gives 5, and -1 stays -1.
    EXPECT_EQ(VarRecInteger(TVarRec(0x100000005LL)), 5);
    EXPECT_EQ(VarRecInteger(TVarRec(-1LL)), -1);
    EXPECT_TRUE(VarRecBoolean(TVarRec(true)));
    EXPECT_FALSE(VarRecBoolean(TVarRec(false)));

    TObject object;
    // None of the three readers converts these kinds; each must raise instead of returning a
    // default.
    const TVarRec refused[] = {TVarRec(1.5), TVarRec(&object), TVarRec::OfCurrency(10000), TVarRec::OfPointer(&object)};
    for (const auto& r : refused) {
        EXPECT_THROW(VarRecString(r), EVariantTypeCastError);
        EXPECT_THROW(VarRecInteger(r), EVariantTypeCastError);
        EXPECT_THROW(VarRecBoolean(r), EVariantTypeCastError);
    }
    EXPECT_THROW(VarRecInteger(TVarRec(QStringLiteral("12"))), EVariantTypeCastError);
    EXPECT_THROW(VarRecBoolean(TVarRec(1)), EVariantTypeCastError);
    // Written out instead of EXPECT_THROW because the message is checked too; FAIL covers the case
    // that nothing is thrown.
    try {
        VarRecString(TVarRec(true));
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid variant type conversion"));
    }
}

}  // namespace
