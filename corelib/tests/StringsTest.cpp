/*
 * Checks the corelib text helpers for padding, trimming, searching, words, packed lists, hex and
 * plural forms. Expected results stand beside their inputs, either in single expectations or in
 * small local tables whose loops print the failing input. Where a function hands its results to a
 * callback, the callback collects them into a list, so that order and early stops can be compared.
 * Tests that change the shared format settings do so between BeginCustomConvert and
 * EndCustomConvert, which hold the library lock and put the saved settings back.
 */
#include "corelib/Strings.h"
#include "corelib/Systems.h"

#include <variant/SysUtils.h>

#include <atomic>
#include <gmock/gmock.h>
#include <thread>

using ::testing::ElementsAre;

namespace {

// Gathers the pieces that SplitString passes to its callback, in the order of the calls, so a
// whole split compares with one list.
QStringList Lines(const QString& s, int width, const TSysCharSet& delims = u" ") {
    QStringList lines;
    SplitString(s, width, delims, [&](const QString& line) { lines << line; });
    return lines;
}

}  // namespace

TEST(Strings, PaddingTrimmingAndQuoting) {
    EXPECT_EQ(PadCh("abc", u'*', 5), "abc**");
    // The width is exact, not a minimum: a longer text loses its right end. LeftPadCh below cuts
    // on the same side, "abc" at 2 giving "ab".
    EXPECT_EQ(PadCh("abcdef", u'*', 3), "abc");
    EXPECT_EQ(Pad("ab", 3), "ab ");
    EXPECT_EQ(LeftPadCh("abc", u'*', 2), "ab");
    EXPECT_EQ(LeftPadCh("7", u'0', 3), "007");
    EXPECT_EQ(LeftPad("x", 0), "");
    EXPECT_EQ(TrimCh("--a-b--", u'-'), "a-b");
    EXPECT_EQ(TrimLeftCh("--a--", u'-'), "a--");
    EXPECT_EQ(TrimRightCh("--a--", u'-'), "--a");
    EXPECT_EQ(TrimChars(" \t;a;b ", u" \t;"), "a;b");
    // The tail mixes marks, a blank and a line feed, so trimming has to go on through both sorts.
    EXPECT_EQ(TrimPunctuation("Готово!?. \n"), "Готово");
    // A mark already at the end is replaced, not followed by a second one, and an empty text stays
    // empty.
    EXPECT_EQ(AddPunctuation("Ошибка!"), "Ошибка.");
    EXPECT_EQ(AddPunctuation(""), "");
    EXPECT_TRUE(IsNumericStr("0123"));
    EXPECT_FALSE(IsNumericStr("12a"));
    EXPECT_FALSE(IsNumericStr(""));
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(UnquotedStr("'it''s'"), "it's");
    EXPECT_EQ(UnquotedStr(""), "");
    // A lone quote is the tightest round trip: it is doubled and enclosed, giving four quotes, and
    // must come back as one.
    EXPECT_EQ(UnquotedStr(QuotedStr("'")), "'");
    EXPECT_EQ(QuotedStr("a\"b", u'"'), "\"a\"\"b\"");
}

// Zeros are dropped behind a decimal separator, and the separator goes too when no digit is left
// after it: "2.000" gives "2", while "100" stays. ".000" gives "0" rather than an empty text.
// Texts with an exponent come back unchanged, since cutting the last zero of "1.5E10" would leave
// 1.5E1.
TEST(Strings, TrimDigitsNeverChangesTheNumber) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1.500", "1.5"}, {"2.000", "2"}, {"100", "100"}, {"1,250", "1,25"}, {"-3.10", "-3.1"},
        {".000", "0"},    {"2.", "2"},    {"", ""},       {"1.5E10", "1.5E10"}, {"1.50e+10", "1.50e+10"},
        {"abc100", "abc100"}, {"1 000", "1 000"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimDigits(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // With "." as the thousands separator it is not a decimal separator.
    TConvertParams saved;
    BeginCustomConvert(saved);
    // Has to follow Begin, which takes the copy that End restores. Up to End use EXPECT, not
    // ASSERT: a failed ASSERT returns from the test with the lock still held.
    FormatSettings().ThousandSeparator = u'.';
    EXPECT_EQ(TrimDigits("1.500"), "1.500");
    EXPECT_EQ(TrimDigits("1,500"), "1,5");
    EndCustomConvert(saved);
}

TEST(Strings, CharactersAndZeroTerminatedTexts) {
    // Positions count from 1, which leaves 0 free to mean "not found"; an empty search text also
    // gives 0.
    EXPECT_EQ(StrIPos(u"Hello World", u"WORLD"), 7);
    EXPECT_EQ(StrIPos(u"abc", u""), 0);
    EXPECT_EQ(StrIPos(QString::fromUtf16(u"ab\0cd", 5), u"cd"), 0);  // beyond the terminating zero
    // The limit is the number of characters looked at, not of matches: the first four are "a.b.",
    // with two dots.
    EXPECT_EQ(StrLCharCount(u"a.b.c.d", u'.', 4), 2);
    // The limit of 10 would reach the second dot, but counting ends at the zero before it.
    EXPECT_EQ(StrLCharCount(QString::fromUtf16(u"a.\0.", 4), u'.', 10), 1);
    EXPECT_EQ(StrLCharCount(u"...", u'.', 0), 0);
    EXPECT_EQ(StrCharCount(u"a.b.", u'.'), 2);
    EXPECT_EQ(CharCount("", u'a'), 0);
    EXPECT_EQ(CharCount("банан", u'н'), 2);
    // The second argument is a set of single characters, not a substring: '-' and '_' are removed
    // independently.
    EXPECT_EQ(DeleteChars("a-b_c", u"-_"), "abc");
    EXPECT_EQ(ReplaceChars("a-b_c", u"-_", u' '), "a b c");
    EXPECT_TRUE(ContainChars("abc", u"xyc"));
    EXPECT_FALSE(ContainChars("abc", u"xyz"));
    // A start below 1 searches from the beginning. The result counts from the start of the whole
    // text: searching from 3 finds the second "b" and returns 4. A start past the end finds
    // nothing.
    EXPECT_EQ(PosFrom(0, "b", "abab"), 2);
    EXPECT_EQ(PosFrom(3, "b", "abab"), 4);
    EXPECT_EQ(PosFrom(5, "b", "abab"), 0);
    EXPECT_EQ(PosFrom(1, "", "abab"), 0);
    EXPECT_EQ(Replace("a.b.c", ".", "::"), "a::b::c");
    // An empty search text leaves the input as it is, instead of matching between the characters.
    EXPECT_EQ(Replace("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceIgnoreCase("Прайс ПРАЙС", "прайс", "цена"), "цена цена");
    EXPECT_EQ(FormatVersion(4, 0, 12, 345), "4.0.12.345");
    EXPECT_FALSE(IsValidIdentEx("1abc"));
    EXPECT_TRUE(IsValidIdentEx("abc1"));
    EXPECT_TRUE(IsValidIdentEx("_x"));
    EXPECT_FALSE(IsValidIdentEx(""));
    EXPECT_FALSE(IsValidIdentEx("ab-c"));
    EXPECT_TRUE(IsValidIdentEx("Сумма_2", RUSSIAN_IDENT_CHARSET));
    EXPECT_FALSE(IsValidIdentEx("Ёлка", RUSSIAN_IDENT_CHARSET));  // Ё lies outside А-я
}

TEST(Strings, Words) {
    const TSysCharSet blank(u' ');
    // A run of delimiters is one gap, so empty words do not exist here, unlike the empty items of
    // the packed lists below.
    EXPECT_EQ(WordCount("one   two", blank), 2);
    EXPECT_EQ(WordCount("   ", blank), 0);
    // Word numbers and positions both count from 1: two blanks, "ab" at 3, two more blanks, "cd"
    // at 7. A word number that is too high gives 0.
    EXPECT_EQ(WordPosition(2, "  ab  cd", blank), 7);
    EXPECT_EQ(WordPosition(3, "  ab  cd", blank), 0);
    EXPECT_EQ(ExtractWord(2, "a,b;c", u",;"), "b");
    EXPECT_EQ(ExtractWord(4, "a,b;c", u",;"), "");
    // Both bounds are word numbers and inclusive. An end beyond the last word is clipped, while a
    // start beyond it gives an empty text.
    EXPECT_EQ(ExtractWords(1, 2, "a b c", blank), "a b");
    EXPECT_EQ(ExtractWords(2, 5, "a b c", blank), "b c");
    EXPECT_EQ(ExtractWords(4, 1, "a b c", blank), "");
    EXPECT_EQ(LastWord("path to file ", blank), "file");

    QStringList seen;
    // Answering true ends the enumeration, so the list also shows how far it got.
    auto collect = [&](const QString& w) {
        seen << w;
        return w == u"b";
    };
    // The last argument sets the direction: true goes from the first word, false from the last.
    // The result tells whether the callback ended the run.
    EXPECT_TRUE(EnumWords("a b c", blank, collect, true));
    EXPECT_THAT(seen, ElementsAre("a", "b"));
    seen.clear();
    EXPECT_TRUE(EnumWords("a b c", blank, collect, false));
    EXPECT_THAT(seen, ElementsAre("c", "b"));
    EXPECT_FALSE(EnumWords("  ", blank, collect));
}

TEST(Strings, SplitString) {
    // "aaa bbb" takes 7 of 10 characters and the next word would make it 11, so the line breaks at
    // the blank, which is dropped. A word longer than the width is cut hard: 25 letters give 10,
    // 10 and 5. CR LF ends one line, not two; two pairs in a row leave an empty line between, and
    // one at the very end adds none.
    const struct {
        const char* text;
        int width;
        QStringList lines;
    } cases[] = {
        {"aaa bbb ccc", 10, {"aaa bbb", "ccc"}},
        {"aaaaaaaaaaaaaaaaaaaaaaaaa", 10, {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaa"}},
        {"  lead word", 20, {"  lead word"}},  // leading delimiters of the first line stay
        {"one\r\ntwo\rthree", 20, {"one", "two", "three"}},
        {"a\r\n\r\nb\r\n", 20, {"a", "", "b"}},
        {"word   \r\nnext", 20, {"word", "next"}},
        {"ab cd", 1, {"a", "b", "c", "d"}},
        {"ab cd", 0, {"a", "b", "c", "d"}},  // a width below 1 counts as 1
        {"", 5, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(QString::fromLatin1(c.text), c.width), c.lines) << c.text;
}

TEST(Strings, PackedLists) {
    const QChar comma = u',';
    // Each separator closes an item, and text behind the last separator is one more. So "a," and
    // "," hold one item, while ",a" holds two.
    const struct {
        const char* list;
        int count;
    } counts[] = {{"", 0}, {",a", 2}, {"a,", 1}, {",", 1}, {"a,,b", 3}, {"a", 1}};
    for (const auto& c : counts) EXPECT_EQ(StrListCount(c.list, comma), c.count) << c.list;

    // Indexes count from 0. An empty result may be an empty item (index 1) or an index past the
    // end (3); StrListCount tells them apart.
    EXPECT_EQ(StrListItem("a,,b", comma, 1), "");
    EXPECT_EQ(StrListItem("a,,b", comma, 2), "b");
    EXPECT_EQ(StrListItem("a,,b", comma, 3), "");
    EXPECT_EQ(StrListIndexOf("Один,Два", comma, "два"), 1);
    EXPECT_EQ(StrListIndexOf("a,b", comma, "c"), -1);

    int first = -1, last = -1;
    // Positions count from 1 and include both ends: "cde" takes characters 5 to 7.
    StrListItemPos("ab,,cde", comma, 2, first, last);
    EXPECT_EQ(std::pair(first, last), std::pair(5, 7));
    // An empty item is given as a last position one below the first, so last - first + 1 is still
    // its length, 0.
    StrListItemPos("ab,,cde", comma, 1, first, last);
    EXPECT_EQ(std::pair(first, last), std::pair(4, 3));
    // An index past the end sets both to 0; the values of the call before do not stay.
    StrListItemPos("ab", comma, 1, first, last);
    EXPECT_EQ(std::pair(first, last), std::pair(0, 0));

    // An item goes together with the separator behind it. The last item has none behind it, so the
    // one before it stays: "a,b,". An index past the end changes nothing.
    const struct {
        const char* list;
        int index;
        const char* after;
    } deletes[] = {{"a,b,c", 0, "b,c"}, {"a,b,c", 1, "a,c"}, {"a,b,c", 2, "a,b,"}, {"a,b,c", 3, "a,b,c"}, {",", 0, ""}};
    for (const auto& d : deletes) {
        QString s = d.list;
        StrListDelete(s, comma, d.index);
        EXPECT_EQ(s, d.after) << d.list << " " << d.index;
    }
    EXPECT_EQ(StrListCount("a,b,", comma), 2);  // a separator left at the end adds no item

    QStringList seen;
    // The empty item is handed out like the others; "z" is not, since the callback ends the run at
    // "y".
    EXPECT_TRUE(StrListEnum("x,,y,z", comma, [&](const QString& item) {
        seen << item;
        return item == u"y";
    }));
    EXPECT_THAT(seen, ElementsAre("x", "", "y"));
    // This callback accepts anything, so the false result shows that an empty list does not call
    // it.
    EXPECT_FALSE(StrListEnum("", comma, [](const QString&) { return true; }));
}

TEST(Strings, Hex) {
    EXPECT_EQ(HexToInt("ff"), 255);
    EXPECT_EQ(HexToInt("7FFFFFFF"), 0x7FFFFFFF);
    // Eight digits fill the 32 bits and the result is signed, so all bits set read as -1.
    EXPECT_EQ(HexToInt("FFFFFFFF"), -1);
    EXPECT_EQ(HexToInt("100000001"), 1);  // 32 bits, wrapping
    // The whole text must be hex digits: no prefix, no blank, no valid start with a bad end, and
    // not empty.
    for (const char* bad : {"", "0x10", "12g", " 1"})
        EXPECT_THROW(HexToInt(bad), EConvertError) << bad;

    EXPECT_EQ(BufferToHex(QByteArray("\x0f\xa0", 2)), "0FA0");
    EXPECT_EQ(BufferToHex(nullptr, 0), "");
    // Filled with 9 so that bytes the call sets to zero can be told from untouched ones.
    unsigned char buffer[4] = {9, 9, 9, 9};
    // Only full pairs are converted: "0F" gives one byte, the single "A" is dropped, and the rest
    // of the four bytes becomes zero.
    EXPECT_EQ(HexToBuffer("0FA", buffer, 4), 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 4), QByteArray("\x0f\0\0\0", 4));
    // The text holds five bytes but the size allows two. The last two bytes are beyond that size
    // and still zero from the call before.
    EXPECT_EQ(HexToBuffer("0102030405", buffer, 2), 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 4), QByteArray("\x01\x02\0\0", 4));
    EXPECT_THROW(HexToBuffer("01zz", buffer, 4), EConvertError);
}

TEST(Strings, Decline) {
    const QString pattern = QStringLiteral("рубль|рубля|рублей");
    // The last digit chooses: 1 the first form, 2 to 4 the second, the others the third. Endings
    // 11 to 14 override this with the third form, so 21 is like 1 but 111 is not. The negative -1
    // takes the third form as well.
    const struct {
        qint64 n;
        const char* form;
    } integers[] = {{1, "рубль"}, {21, "рубль"}, {101, "рубль"}, {2, "рубля"}, {22, "рубля"}, {104, "рубля"},
                    {0, "рублей"}, {5, "рублей"}, {11, "рублей"}, {25, "рублей"}, {12, "рублей"}, {14, "рублей"}, {111, "рублей"},
                    {-1, "рублей"}};
    for (const auto& c : integers) EXPECT_EQ(Decline(c.n, pattern), QString::fromUtf8(c.form)) << c.n;

    // 21.0000001 is close enough to count as the whole number 21. With a real fraction 1.5 takes
    // the second form, not that of 1, while 12.5 and 0.5 take the third, like 12 and 0.
    const struct {
        double n;
        const char* form;
    } floats[] = {{1.5, "рубля"}, {1.0, "рубль"}, {21.0000001, "рубль"}, {4.99, "рубля"}, {5.0, "рублей"},
                  {12.5, "рублей"}, {0.5, "рублей"}};
    for (const auto& c : floats) EXPECT_EQ(Decline(c.n, pattern), QString::fromUtf8(c.form)) << c.n;

    EXPECT_EQ(Decline(5, "one|few|many", true), "5 many");
    EXPECT_EQ(Decline(21, "one|few|many"), "one");
    EXPECT_EQ(Decline(12, "one|few|many"), "many");
    EXPECT_EQ(Decline(22, "one|few|many"), "few");
    // FloatToStr builds the expected number, so the test holds with either decimal separator.
    EXPECT_EQ(Decline(1.5, "one|few|many", true), QString(FloatToStr(1.5) + u" few"));
    EXPECT_EQ(Decline(2, "one"), "");  // a pattern with fewer forms
}

TEST(Strings, CustomConvertSavesRestoresAndHoldsTheLock) {
    // Read before Begin, to compare with what End restores.
    const QChar decimal = FormatSettings().DecimalSeparator;
    const QString shortDate = FormatSettings().ShortDateFormat;
    TConvertParams saved;
    BeginCustomConvert(saved);
    EXPECT_EQ(saved.DecimalSeparator, decimal);
    FormatSettings().DecimalSeparator = u'.';
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    EXPECT_EQ(StrToFloat("1.25"), 1.25);

    // Written by the other thread while this one reads it, hence atomic.
    std::atomic<bool> entered = false;
    std::thread other([&] {
        LockSysUtils();
        entered = true;
        UnlockSysUtils();
    });
    // Gives the other thread time to start and reach the lock, which Begin took in this thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    // Must come before the join: the other thread needs this lock to finish, so joining first
    // would wait forever.
    EndCustomConvert(saved);
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(FormatSettings().DecimalSeparator, decimal);
    EXPECT_EQ(FormatSettings().ShortDateFormat, shortDate);
}
