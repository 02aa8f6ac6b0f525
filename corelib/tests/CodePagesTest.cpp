/*
 * Checks conversion between QString and the single-byte code pages 1251 and 866, for whole texts,
 * single characters and a decoder that fills a caller's buffer. Decoding must lose no byte, while
 * encoding replaces what the code page lacks with a question mark.
 */
#include "corelib/CodePages.h"
#include "corelib/Strings.h"

#include <gtest/gtest.h>
#include <string>

TEST(CodePages, EveryByteSurvivesARoundTrip) {
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    EXPECT_EQ(StrToCp1251(Cp1251ToStr(all)), all);
    EXPECT_EQ(StrToCp866(Cp866ToStr(all)), all);
    EXPECT_EQ(OemToStr(all).size(), 256);
}

TEST(CodePages, KnownCharacters) {
    const QString text = QStringLiteral("Ёж съел №5 — «ёлку» €");
    // The literal is split after \xB9 because a hex escape would take the following 5 as another
    // digit.
    EXPECT_EQ(StrToCp1251(text), QByteArray("\xA8\xE6 \xF1\xFA\xE5\xEB \xB9" "5 \x97 \xAB\xB8\xEB\xEA\xF3\xBB \x88"));
    EXPECT_EQ(Cp1251ToStr(StrToCp1251(text)), text);
    EXPECT_EQ(StrToOem(QStringLiteral("Привет, Ёж ║")), QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xF0\xA6 \xBA"));
    EXPECT_EQ(OemToStr(QByteArray("\x80\xAF\xE0\xEF\xF1")), QStringLiteral("Апря\u0451"));
    EXPECT_EQ(Cp1251ToChar(0xC0), QChar(u'А'));
    EXPECT_EQ(CharToCp866(u'я'), '\xEF');
}

TEST(CodePages, MissingCharactersBecomeQuestionMarks) {
    EXPECT_EQ(StrToCp1251(QStringLiteral("a中€ѣ")), QByteArray("a?\x88?"));
    EXPECT_EQ(StrToCp866(QStringLiteral("€—")), QByteArray("??"));  // 866 has neither
    // A no-break space does exist in 866, as FF, so it is no question mark.
    EXPECT_EQ(StrToOem(QStringLiteral("a\u00A0")), QByteArray("a\xFF"));
    EXPECT_EQ(CharToCp1251(QChar(0xD800)), '?');
}

// Texts of every length up to a few eight-byte steps, ASCII, Cyrillic and mixed, decode in place
// as byte after byte does.
TEST(CodePages, Cp1251ToUtf16DecodesEveryLengthAsByteAfterByte) {
    // The pattern is 18 bytes long, so its repeats fall at shifting places within eight-byte
    // steps; lengths run from 0 to 54.
    const QByteArray pattern = QByteArray("Report_") + StrToCp1251(QStringLiteral("Отчёт №")) + "12\x98\x7f";
    for (qsizetype length = 0; length <= 3 * pattern.size(); ++length) {
        SCOPED_TRACE(length);
        QByteArray bytes;
        for (qsizetype i = 0; i < length; ++i)
            bytes.append(pattern[i % pattern.size()]);
        // One extra unit marks the end; a decoder writing past length would overwrite it.
        std::u16string out(size_t(length) + 1, u'#');
        Cp1251ToUtf16(bytes.constData(), length, out.data());
        EXPECT_EQ(out.back(), u'#') << "written past the text";
        out.pop_back();
        std::u16string expected;
        for (char b : bytes)
            expected.push_back(Cp1251ToChar(static_cast<unsigned char>(b)).unicode());
        EXPECT_EQ(out, expected);
    }
}
