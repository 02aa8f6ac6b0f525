/*
 * Checks the text forms of a GUID in both directions: the six, sex, base-32, hexadecimal and
 * braced strings. GUIDToStringEx picks the form from a requested length and StringToGUIDEx picks
 * the reader from the text's length, so the lengths 22, 24, 26, 32 and 38 must stay distinct.
 * Malformed text gives NULL_GUID there, while the braced parser throws ESystemError. Fixed vectors
 * pin the exact letters, and random GUIDs cover the round trips.
 */
#include "corelib/GuidForms.h"
#include "corelib/SysErrors.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One low byte, 0x41 or 65, shows the bit order. The six string takes six bits from the low end:
// 65 is 1 + 1 * 64, hence "11". The base-32 string takes five bits from the top: 01000 is 8,
// written C, then 00100 is 4.
constexpr TGUID kLow = TGUID::Parse("{00000041-0000-0000-0000-000000000000}");
// All bytes differ, so a swapped pair shows up. The base-32 form starts from the low byte of
// Data1, 0x33, whose top bits 00110 give 6, or A; the hexadecimal form starts with the high byte,
// 00.
constexpr TGUID kSample = TGUID::Parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");

// The texts are UTF-8, since the six-string alphabet includes Cyrillic letters, and are decoded
// before any length is compared.
struct Vector {
    TGUID guid;
    const char* six;
    const char* base32;
    const char* hex;
};

const Vector kVectors[] = {
    {NULL_GUID, "0000000000000000000000", "00000000000000000000000000", "00000000000000000000000000000000"},
    {kLow, "1100000000000000000000", "C4000000000000000000000000", "00000041000000000000000000000000"},
    {kSample, "П8I40K5HУP6YPЖЦКCУЙЧЯ3", "AGL1202PCLVQH24TPEXWTRJIZW", "00112233445566778899AABBCCDDEEFF"},
};

TEST(GuidForms, EveryVectorConvertsBothWays) {
    for (const auto& v : kVectors) {
        const QString six = QString::fromUtf8(v.six), base32 = QString::fromUtf8(v.base32);
        const QString hex = QString::fromUtf8(v.hex), braced = GUIDToString(v.guid);
        SCOPED_TRACE(braced.toStdString());
        EXPECT_EQ(GUIDToSixString(v.guid), six);
        EXPECT_EQ(GUIDToSexString(v.guid), QStringLiteral("00") + six);
        EXPECT_EQ(GUIDToStr26(v.guid), base32);
        EXPECT_EQ(GUIDToStringEx(v.guid, 32), hex);
        EXPECT_EQ(SixStringToGUID(six), v.guid);
        EXPECT_EQ(SexStringToGUID(QStringLiteral("00") + six), v.guid);
        EXPECT_EQ(Str26ToGUID(base32), v.guid);
        for (const QString& text : QStringList{six, QStringLiteral("00") + six, base32, hex, braced})
            EXPECT_EQ(StringToGUIDEx(text), v.guid) << text.toStdString();
    }
}

TEST(GuidForms, LengthChoosesTheFormCountingCharacters) {
    // 23 and 25 fall back to the next shorter form, while 0, 36 and 40 have no form of their own
    // and give the braced one.
    const int lengths[] = {22, 23, 24, 25, 26, 32, 38, 40, 0, 36};
    const int expected[] = {22, 22, 24, 24, 26, 32, 38, 38, 38, 38};
    for (int i = 0; i < 10; ++i) {
        const QString text = GUIDToStringEx(kSample, lengths[i]);
        EXPECT_EQ(text.size(), expected[i]) << lengths[i];
        EXPECT_EQ(StringToGUIDEx(text), kSample) << lengths[i];
    }
    // The six string of the sample holds Cyrillic letters: 22 characters, more UTF-8 bytes.
    const QString six = GUIDToStringEx(kSample, 22);
    EXPECT_GT(six.toUtf8().size(), 22);
    EXPECT_EQ(StringToGUIDEx(six), kSample);
}

TEST(GuidForms, MalformedTextsGiveTheNullGuid) {
    const char* bad[] = {
        "",
        "00000000000000000000001",                  // 23 characters
        "{00112233-4455-6677-8899-AABBCCDDEEFG}",   // 38, not hexadecimal
        "(00112233-4455-6677-8899-AABBCCDDEEFF)",
        "п8I40K5HУP6YPЖЦКCУЙЧЯ3",                   // lower-case letter
        "П8I40K5HУP6YPЖЦКCУЙЧЁ3",                   // Ё is not in the alphabet
        "П8I40K5HУP6YPЖЦКCУЙЧЪ3",                   // nor are Ъ Ы Ь Э
        "AGL1202PCLVQH24TPEXWTRJIZ6",               // 6 is not a base-32 letter
        "agl1202pclvqh24tpexwtrjizw",
        "{00112233-4455-6677-8899-}",               // 26 characters starting with a brace
        "0011223344556677889XAABBCCDDEEFF",
    };
    for (const char* text : bad) EXPECT_EQ(StringToGUIDEx(QString::fromUtf8(text)), NULL_GUID) << text;
    // Each reader called directly also answers a text of the wrong length with NULL_GUID.
    EXPECT_EQ(SixStringToGUID(QStringLiteral("0")), NULL_GUID);
    EXPECT_EQ(SexStringToGUID(QStringLiteral("00")), NULL_GUID);
    EXPECT_EQ(Str26ToGUID(QStringLiteral("C4")), NULL_GUID);
}

TEST(GuidForms, BracedParserRaisesWithTheSystemText) {
    EXPECT_EQ(BracedStringToGUID(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}")), kSample);
    // Str26ToGUID also takes braced text, and then it follows the braced parser: "{nope}" raises,
    // where the short "C4" above gave NULL_GUID.
    EXPECT_EQ(Str26ToGUID(GUIDToString(kSample)), kSample);
    try {
        Str26ToGUID(QStringLiteral("{nope}"));
        FAIL();
    } catch (const ESystemError& e) {
        // The message is compared letter for letter, its spelling included, so changing the text
        // breaks this check.
        EXPECT_EQ(e.Message(), QStringLiteral("Convertation '{nope}' into GUID not possible"));
    }
}

TEST(GuidForms, LetterRangesAndTolerantReaders) {
    for (int i = 0; i < 200; ++i) {
        const TGUID g = CreateGUID();
        const QString six = GUIDToSixString(g);
        // 21 letters carry 126 of the 128 bits, so the last one holds two bits and runs from 0 to
        // 3.
        EXPECT_LE(six[21], QLatin1Char('3'));
        const QChar last = GUIDToStr26(g)[25];
        // Digits 0 to 5 stand for themselves and A to Z for 6 to 31. 26 letters hold 130 bits, so
        // the last has two zero bits at its low end: the sample's W is 87 - 59 = 28, and 28 & 3 is
        // 0.
        const int value = last.unicode() < 'A' ? last.unicode() - 48 : last.unicode() - 59;
        EXPECT_EQ(value & 3, 0);
        // The requested length runs through 22 to 38, so lengths without a form of their own are
        // covered too.
        EXPECT_EQ(StringToGUIDEx(GUIDToStringEx(g, 22 + i % 17)), g);
    }
    // The first two letters of a sex string are not read.
    EXPECT_EQ(StringToGUIDEx(QStringLiteral("ZZ") + GUIDToSixString(kSample)), kSample);
    // Bits past 127 in the last six-string letter fall off.
    QString six = GUIDToSixString(kLow);
    // The low two bits of this letter are set and land in the top of the last byte as 0xC0; its
    // higher bits have no room.
    six[21] = QLatin1Char('Z');
    EXPECT_EQ(SixStringToGUID(six), TGUID::Parse("{00000041-0000-0000-0000-0000000000C0}"));
}

TEST(GuidForms, OrderCreationAndNames) {
    TGUID a = kSample, b = kSample;
    // Only the last byte differs, 0xFF against 0xFE, so the comparison has to reach the end of
    // Data4.
    b.Data4[7] = 0xFE;
    EXPECT_EQ(CompareGUID(a, b), 1);
    EXPECT_EQ(CompareGUID(b, a), -1);
    EXPECT_EQ(CompareGUID(a, a), 0);
    // Data1 decides as an unsigned number before anything else.
    EXPECT_EQ(CompareGUID(TGUID::Parse("{80000000-0000-0000-0000-000000000000}"),
                          TGUID::Parse("{7FFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")), 1);
    // Data2 outranks Data3: 1 against 0 decides before FFFF is looked at.
    EXPECT_EQ(CompareGUID(TGUID::Parse("{00000000-0001-0000-0000-000000000000}"),
                          TGUID::Parse("{00000000-0000-FFFF-0000-000000000000}")), 1);

    EXPECT_TRUE(IsNullGUID(NULL_GUID));
    EXPECT_FALSE(IsNullGUID(kLow));
    EXPECT_FALSE(IsNullGUID(CreateGUID()));
    EXPECT_NE(CreateGUID(), CreateGUID());
    const QString s = CreateGUIDStr();
    EXPECT_EQ(s.size(), 38);
    EXPECT_NE(BracedStringToGUID(s), NULL_GUID);
    const QString name = CreateNameByGUID(QStringLiteral("Tmp"));
    // Three letters of prefix and 32 hexadecimal digits; the part after the prefix reads back as a
    // GUID.
    EXPECT_EQ(name.size(), 35);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Tmp")));
    EXPECT_EQ(name.mid(3), name.mid(3).toUpper());
    EXPECT_NE(StringToGUIDEx(name.mid(3)), NULL_GUID);
}

}  // namespace
