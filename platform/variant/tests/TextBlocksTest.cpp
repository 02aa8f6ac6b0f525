// The texts a reader of many rows hands out: equal to what Utf8Text makes of the same bytes, each
// a string its holders own, whether they came from a shared block or not.

#include <variant/TextBlocks.h>
#include <variant/Utf8Text.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <new>
#include <type_traits>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_HEAP_COUNTED 1
#endif
#endif
#if !defined(VORNA_HEAP_COUNTED) && defined(__SANITIZE_ADDRESS__)
#define VORNA_HEAP_COUNTED 1
#endif
#if VORNA_HEAP_COUNTED
#include <sanitizer/allocator_interface.h>
#else
#define VORNA_HEAP_COUNTED 0
#endif

namespace {

QString Read(TTextBlocks& blocks, const QByteArray& bytes) {
    return blocks.Text(bytes.constData(), bytes.size());
}

// The bytes the heap has handed out and not taken back, where the address sanitizer counts them
// (the test build); 0 elsewhere.
std::size_t HeapBytesInUse() {
#if VORNA_HEAP_COUNTED
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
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
    // whole, and the last holder of a block is its only one.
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

TEST(TextBlocks, StringsEndedTogetherGiveBackEachCountOnce) {
    // Texts of two readers' blocks ended in turn, among strings of their own and a null one, while
    // a copy of one is held elsewhere: the copy is left the only holder of its block (it changes
    // in place), and once it goes too every block has gone.
    const auto endTogether = [] {
        TTextBlocks one, two;
        std::vector<QString> strings;
        for (int i = 0; i < 40; ++i)
            strings.push_back(Read(i % 3 == 0 ? two : one, QStringLiteral("строка %1").arg(i).toUtf8()));
        strings.push_back(QString());
        strings.push_back(Read(one, QByteArray(300, 'x')));
        strings.push_back(QStringLiteral("своя"));
        QString held = strings[7];
        one.Release();
        two.Release();
        {
            // Raw memory the strings are moved into, as a store's rows hold them.
            std::vector<std::aligned_storage_t<sizeof(QString), alignof(QString)>> cells(strings.size());
            for (std::size_t i = 0; i < strings.size(); ++i)
                ::new (static_cast<void*>(&cells[i])) QString(std::move(strings[i]));
            TTextRelease release;
            for (auto& cell : cells)
                release.End(*std::launder(reinterpret_cast<QString*>(&cell)));
        }
        const QChar* const before = held.constData();
        held[0] = u'С';
        EXPECT_EQ(held, QStringLiteral("Строка 7"));
        EXPECT_EQ(held.constData(), before);
    };
    endTogether(); // what Qt makes once, at its first use
    const std::size_t before = HeapBytesInUse();
    endTogether();
    EXPECT_EQ(HeapBytesInUse(), before);
}
