// The texts a reader of many rows hands out: equal to what Utf8Text makes of the same bytes, each
// a string its holders own, whether they came from a shared block or not.

#include <variant/TextBlocks.h>
#include <variant/Utf8Text.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

namespace {

QString Read(TTextBlocks& blocks, const QByteArray& bytes) {
    return blocks.Text(bytes.constData(), bytes.size());
}

} // namespace

TEST(TextBlocks, TextsAreWhatUtf8TextMakesOfTheirBytes) {
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("A"),
        QByteArray("Склад №3"),
        QByteArray("\xF0\x9F\x93\xA6 ящик"), // a letter outside the basic plane
        QByteArray("\xC3\x28 bad"),          // malformed: replaced as Qt replaces it
        QByteArray(300, 'x'),                // longer than a shared text
    };
    TTextBlocks blocks;
    for (const QByteArray& bytes : cases) {
        const QString text = Read(blocks, bytes);
        EXPECT_EQ(text, Utf8Text(bytes.constData(), bytes.size())) << bytes.toHex().constData();
        EXPECT_EQ(text.isNull(), Utf8Text(bytes.constData(), bytes.size()).isNull());
    }
}

TEST(TextBlocks, TextsOutliveTheirReaderAndChangeAlone) {
    QStringList texts;
    {
        TTextBlocks blocks;
        // Enough texts to fill several blocks.
        for (int i = 0; i < 3000; ++i)
            texts << Read(blocks, QStringLiteral("строка %1").arg(i).toUtf8());
        blocks.Release();
        texts << Read(blocks, QByteArray("после"));
    }
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(texts[i], QStringLiteral("строка %1").arg(i));
    EXPECT_EQ(texts.last(), QStringLiteral("после"));
    // A change to one text leaves its neighbours in the block as they were.
    texts[1].append(u'!');
    texts[2][0] = u'С';
    EXPECT_EQ(texts[0], QStringLiteral("строка 0"));
    EXPECT_EQ(texts[1], QStringLiteral("строка 1!"));
    EXPECT_EQ(texts[2], QStringLiteral("Строка 2"));
    EXPECT_EQ(texts[3], QStringLiteral("строка 3"));
}

TEST(TextBlocks, ShortTextsShareABlockOnlyOnTheQtTheyWereCheckedOn) {
    const std::uint64_t blocksBefore = TextBlocksMade();
    TTextBlocks blocks;
    const QString first = Read(blocks, QByteArray("один"));
    const QString second = Read(blocks, QByteArray("два"));
    const bool adjacent = second.constData() == first.constData() + first.size() + 1;
    EXPECT_EQ(adjacent, bool(VORNA_TEXT_BLOCKS));
    // The heap policy of the programs sees reads by the blocks they make.
    EXPECT_EQ(TextBlocksMade() - blocksBefore, VORNA_TEXT_BLOCKS ? 1u : 0u);
}

TEST(TextBlocks, ABlockGoesWithItsLastTextWhereverItsReaderWent) {
    // A reader moved, released or given another part way through a block: every text stays
    // whole, and the blocks go once their texts have (the leak check of the test build).
    QStringList texts;
    {
        TTextBlocks first;
        texts << Read(first, QByteArray("первый"));
        TTextBlocks second(std::move(first));
        texts << Read(second, QByteArray("второй"));
        texts << Read(first, QByteArray("снова первый"));
        first = std::move(second);
        texts << Read(first, QByteArray("третий"));
        second = TTextBlocks();
        texts << Read(second, QByteArray("четвёртый"));
        first.Release();
        first.Release();
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral("первый"), QStringLiteral("второй"), QStringLiteral("снова первый"),
                                  QStringLiteral("третий"), QStringLiteral("четвёртый")}));
    // The last holder of a block changes it in place: no other count is left on it.
    QString alone = texts.takeLast();
    texts.clear();
    const QChar* before = alone.constData();
    alone[0] = u'Ч';
    EXPECT_EQ(alone, QStringLiteral("Четвёртый"));
    EXPECT_EQ(alone.constData(), before);
}
