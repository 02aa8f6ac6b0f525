// The link test of message words, what a click on a link may open, the colour helpers, the word
// splitter and the word search.

#include "messenger/MsgUtils.h"
#include "messenger/words.h"

#include <coreui/QzDialogAnswers.h>

#include <gtest/gtest.h>

namespace {

struct TLinkCase {
    const char* Word;
    THyperLinkType Type;
    const char* Text; // the word after the test
};

class LinkTest : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(LinkTest, CheckHyperLink) {
    // CheckHyperLink() may change the word it is given, so the result is compared as well as the
    // type.
    QString word = QString::fromUtf8(GetParam().Word);
    EXPECT_EQ(CheckHyperLink(word), GetParam().Type);
    EXPECT_EQ(word, QString::fromUtf8(GetParam().Text));
}

INSTANTIATE_TEST_SUITE_P(
    Messenger, LinkTest,
    ::testing::Values(TLinkCase{"http://a.b/c", htURL, "http://a.b/c"}, TLinkCase{"www.a.ru", htURL, "www.a.ru"},
                      TLinkCase{"\\\\s\\h\\f", htURL, "\\\\s\\h\\f"},
                      TLinkCase{"mailto:i@h.ru", htMail, "i@h.ru"}, TLinkCase{"MAILTO:i@h.ru", htMail, "i@h.ru"},
                      TLinkCase{"i@h", htMail, "i@h"}, TLinkCase{"HTTP://a", htNOTLink, "HTTP://a"},
                      TLinkCase{"www.a", htNOTLink, "www.a"}, TLinkCase{"слово", htNOTLink, "слово"},
                      TLinkCase{"a://b\nc", htNOTLink, "a://b\nc"}, TLinkCase{"www.a.\nru", htURL, "www.a.\nru"}));

struct TOpenCase {
    const char* Text;
    bool IsMail;
    TLinkActionKind Kind;
    const char* Target; // the address or the document
};

class OpenLinkTest : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(OpenLinkTest, LinkActionOf) {
    const TLinkAction action = LinkActionOf(QString::fromUtf8(GetParam().Text), GetParam().IsMail);
    EXPECT_EQ(action.Kind, GetParam().Kind);
    const QString target = action.Kind == lakDocument ? action.DocID : action.Url.toString();
    // For lakNone the Target column is not compared, so it stays empty in the table.
    if (action.Kind != lakNone) EXPECT_EQ(target, QString::fromUtf8(GetParam().Target));
}

INSTANTIATE_TEST_SUITE_P(
    Messenger, OpenLinkTest,
    ::testing::Values(
        TOpenCase{"https://a.b/c", false, lakDesktop, "https://a.b/c"},
        TOpenCase{"http://a.b/c,", false, lakDesktop, "http://a.b/c"},
        TOpenCase{"www.a.ru,", false, lakDesktop, "http://www.a.ru"},
        TOpenCase{"i@h.ru", true, lakDesktop, "mailto:i@h.ru"},
        TOpenCase{"cockpit://RunDocument?DocId='{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}'", false, lakDocument,
                  "{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}"},
        TOpenCase{"cockpit://RunDocument?DocId='{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A2X}'", false, lakNone, ""},
        TOpenCase{"cockpit://RunDocument?DocId='x' or 1=1", false, lakNone, ""},
        TOpenCase{"\\\\s\\h\\f", false, lakNone, ""}, TOpenCase{"file:///etc/passwd", false, lakNone, ""},
        TOpenCase{"ftp://a.b/c", false, lakNone, ""}, TOpenCase{"javascript://a", false, lakNone, ""},
        TOpenCase{"smb://s/h", false, lakNone, ""}));

TEST(MsgUtils, ColoursOfThePlatform) {
    EXPECT_EQ(DisabledColor(0x000000), 0x7E7E7E); // 126
    EXPECT_EQ(DisabledColor(0xFFFFFF), 0xD3D3D3); // 211
    // The last argument is the share of the second colour: 255 * 0.5 = 127.5 becomes 128, or 0x80,
    // in both outer bytes.
    EXPECT_EQ(MixColor(0x0000FF, 0xFF0000, 0.5), 0x800080);
    // A system colour constant is mixed by its low bytes.
    EXPECT_EQ(MixColor(0xFFFFFF, clHighlight, 0.15), TColor(0xD9D9DB));
    EXPECT_EQ(GrayColor(0x000000), 0x353535);
    EXPECT_EQ(WhitenColor(0x000000), 0x4D4D4D);
}

TEST(MsgUtils, DisabledImageIsAStripOfTwoGlyphs) {
    QImage glyph(2, 2, QImage::Format_ARGB32);
    glyph.fill(qRgb(255, 0, 255));
    glyph.setPixel(1, 0, qRgb(0, 0, 0));
    QImage strip = glyph;
    BuildDisabledImage(strip);
    // The width doubles: the left half keeps the glyph, the right half holds the disabled one, so
    // x = 1 reappears at x = 1 + 2 = 3. Black turns into 126 there, as in DisabledColor().
    ASSERT_EQ(strip.size(), QSize(4, 2));
    EXPECT_EQ(strip.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(strip.pixel(3, 0), qRgb(126, 126, 126));
    EXPECT_EQ(strip.pixel(2, 1), qRgb(255, 0, 255)); // the transparent colour stays
    QImage empty;
    BuildDisabledImage(empty);
    EXPECT_TRUE(empty.isNull());
}

TEST(MsgUtils, WordsKeepTheirOrderAndChosenSeparators) {
    TWords words;
    words.SetKeepSeparators(true);
    words.SetSeparators({QChar(u'\r'), QChar(u',')});
    words.AddWords(QStringLiteral("a,b\r\nc  d"), QStringLiteral("\b\t\n\r ,"));
    // \n delimits but isn't among the separators, so it vanishes, while \r and the comma stay as
    // items. The two spaces give no empty word.
    EXPECT_EQ(words.Items(), (QStringList{"a", ",", "b", "\r", "c", "d"}));
    // A second text goes before the old words.
    TWords plain;
    plain.AddWords(QStringLiteral("x y"), QStringLiteral(" "));
    plain.AddWords(QStringLiteral("1 2"), QStringLiteral(" "));
    EXPECT_EQ(plain.Items(), (QStringList{"1", "2", "x", "y"}));
}

TEST(MsgUtils, FindInStringByKind) {
    const QString where = QStringLiteral("Привет, мир и все");
    EXPECT_TRUE(FindInString(where, QStringLiteral("мир и"), false, stPhrase));
    // A phrase is matched with its case, while the word search below finds "МИР ВСЕ" in small
    // letters.
    EXPECT_FALSE(FindInString(where, QStringLiteral("МИР"), false, stPhrase));
    EXPECT_TRUE(FindInString(where, QStringLiteral("МИР ВСЕ"), true, stAllWords));
    EXPECT_FALSE(FindInString(where, QStringLiteral("мир нет"), true, stAllWords));
    EXPECT_TRUE(FindInString(where, QStringLiteral("нет мир"), true, stAnyWord));
    // With true a word must match whole, so "ми" isn't found in "мир"; with false a part is
    // enough.
    EXPECT_FALSE(FindInString(where, QStringLiteral("ми"), true, stAnyWord));
    EXPECT_TRUE(FindInString(where, QStringLiteral("ми"), false, stAnyWord));
    // An empty search finds nothing, though all of no words could count as found.
    EXPECT_FALSE(FindInString(where, QString(), false, stAllWords));
    EXPECT_TRUE(FindInString(where, QStringLiteral("м.р"), false, stRegExp));
    EXPECT_THROW(FindInString(where, QStringLiteral("("), false, stRegExp), Exception);
    EXPECT_EQ(FixCase(QStringLiteral("Аб"), false), QStringLiteral("АБ"));
}

TEST(MsgUtils, AMessageBoxWithItsOwnCaption) {
    // The prepared Enter closes the box without a user, and the scope records what was shown.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    nShowMessage(QStringLiteral("Сообщение доставлено"), QStringLiteral("Сообщения"));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Caption, QStringLiteral("Сообщения"));
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Сообщение доставлено"));
}

} // namespace
