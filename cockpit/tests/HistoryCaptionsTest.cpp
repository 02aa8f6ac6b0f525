// How the window history shows its entries: accelerators, menu and bar captions, the numbers of
// windows of one caption, unique component names, and the back and forward lists.

#include <HistoryCaptions.h>

#include <gtest/gtest.h>

namespace {

struct AcceleratorCase {
    int index;
    const char* accelerator;
};

TEST(HistoryCaptions, Accelerators) {
    const AcceleratorCase cases[] = {{0, "&1"}, {8, "&9"}, {9, "&A"}, {34, "&Z"}, {35, ""}, {-1, ""}};
    for (const AcceleratorCase& c : cases)
        EXPECT_EQ(WindowAccelerator(c.index), QString::fromLatin1(c.accelerator)) << c.index;
    EXPECT_EQ(WindowMenuCaption(2, QStringLiteral("Остатки")), QStringLiteral("&3 Остатки"));
    // The 36th window has no accelerator.
    EXPECT_EQ(WindowMenuCaption(35, QStringLiteral("Остатки")), QStringLiteral("Остатки"));
}

TEST(HistoryCaptions, BarCaptionShortenedBeyond28Characters) {
    const QString thirty = QStringLiteral("Журнал хозяйственных операций");
    ASSERT_EQ(thirty.size(), 29);
    const QString caption30 = thirty + u'!';
    EXPECT_EQ(WindowBarCaption(caption30), caption30.left(26) + QStringLiteral(".."));
    EXPECT_EQ(WindowBarCaption(thirty), thirty.left(26) + QStringLiteral(".."));
    const QString twentyEight = caption30.left(28);
    EXPECT_EQ(WindowBarCaption(twentyEight), twentyEight);
}

TEST(HistoryCaptions, DuplicateNumbers) {
    const QString stock = QStringLiteral("Остатки");
    // The first window of a caption gets 0 and keeps its caption; the next ones count on.
    EXPECT_EQ(NextDuplicateNumber(stock, {}, {}), 0);
    EXPECT_EQ(NextDuplicateNumber(stock, {stock, QStringLiteral("Цены")}, {0, 0}), 1);
    EXPECT_EQ(NextDuplicateNumber(stock, {stock, stock}, {0, 1}), 2);
    // Only exactly the same caption counts; the highest number wins, not the count.
    EXPECT_EQ(NextDuplicateNumber(stock, {QStringLiteral("остатки"), stock}, {4, 2}), 3);
    EXPECT_EQ(NumberedCaption(stock, 0), stock);
    EXPECT_EQ(NumberedCaption(stock, 2), QStringLiteral("Остатки[2]"));
}

TEST(HistoryCaptions, UniqueComponentNames) {
    EXPECT_EQ(UniqueComponentName(QStringLiteral("StockForm"), {QStringLiteral("StockForm")}),
              QStringLiteral("StockForm"));
    EXPECT_EQ(UniqueComponentName(
                  QStringLiteral("StockForm"),
                  {QStringLiteral("StockForm"), QStringLiteral("StockForm"), QStringLiteral("StockForm1")}),
              QStringLiteral("StockForm2"));
    EXPECT_EQ(UniqueComponentName(QString(), {QString(), QString()}), QString());
}

TEST(HistoryCaptions, BackAndForwardFromTheMiddle) {
    // The third of five active: back lists the second and the first, forward the fourth and fifth.
    EXPECT_EQ(BackEntries(2, 5), (std::vector<int>{1, 0}));
    EXPECT_EQ(ForwardEntries(2, 5), (std::vector<int>{3, 4}));
    EXPECT_TRUE(BackEntries(0, 5).empty());
    EXPECT_TRUE(ForwardEntries(4, 5).empty());
    EXPECT_TRUE(BackEntries(5, 5).empty());
    EXPECT_TRUE(ForwardEntries(-1, 5).empty());
}

} // namespace
