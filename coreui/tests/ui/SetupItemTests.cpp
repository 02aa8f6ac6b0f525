/*
 * Checks a settings item against a fake console, from filling its pages to releasing them. Both
 * test descendants draw on MakeHolder, one by passing it to the base constructor, the other by
 * overriding GetSetupItemHolder. Pages exist between Initialize and Finalize, and a change report
 * reaches the console just when it comes from outside initialisation. The remaining tests cover
 * the process-wide list of registered items and the copying of page pictures out of image lists.
 */
#include "coreui/QzBaseSetupItem.h"
#include "support/FakeConsole.h"

#include <QFrame>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Two tabs and a frame of their own; DoInitialize reports a change as a page would while it
// fills its controls.
QWidget* MakeHolder() {
    // The order of creation fixes the page indices the tests use: the two tabs become 0 and 1, the
    // frame beside them 2.
    auto* holder = new QWidget;
    auto* tabs = new QTabWidget(holder);
    tabs->addTab(new QWidget, QStringLiteral("Общие"));
    auto* view = new QWidget;
    // The tab's tooltip comes back as the page's subtitle.
    view->setToolTip(QStringLiteral("Цвета и шрифты"));
    tabs->addTab(view, QStringLiteral("Вид"));
    auto* other = new QFrame(holder);
    other->setWindowTitle(QStringLiteral("Прочее"));
    return holder;
}

class Pages : public TQzBaseSetupItem {
public:
    Pages() : TQzBaseSetupItem(&MakeHolder, true) {}
    bool failInitialize = false;

protected:
    void DoInitialize() override {
        // Comes before the throw, so a failing initialisation has reported a change too.
        Changed();
        if (failInitialize) throw Exception(QStringLiteral("Нет доступа к настройкам"));
    }
};

// Pages on a holder the item builds itself.
class OwnHolder : public TQzBaseSetupItem {
public:
    OwnHolder() : TQzBaseSetupItem(static_cast<QObject*>(nullptr)) {}
    QPointer<QWidget> made;

    QWidget* GetSetupItemHolder() override {
        // Repeated calls answer the same widget; once that is deleted the QPointer reads null.
        if (!made) made = MakeHolder();
        return made;
    }
};

// The console as a settings page sees it: it is told when a page changed.
struct SetupItem : ::testing::Test {
    ConsoleScope scope;
    // Binds to a member of scope, so scope has to be declared first.
    const std::shared_ptr<FakeContents>& console = scope.console;
};

TEST_F(SetupItem, PagesAreTheHoldersTabsAndChildren) {
    Pages item;
    EXPECT_EQ(item.GetPageCount(), 0);
    item.Initialize();
    ASSERT_EQ(item.GetPageCount(), 3);
    EXPECT_EQ(item.GetPageCaption(0), QStringLiteral("Общие"));
    EXPECT_EQ(item.GetPageTitle(1), QStringLiteral("Вид"));
    EXPECT_EQ(item.GetPageSubTitle(1), QStringLiteral("Цвета и шрифты"));
    EXPECT_EQ(item.GetPageCaption(2), QStringLiteral("Прочее"));
    EXPECT_TRUE(qobject_cast<QFrame*>(item.GetPageWinControl(2)));
    // DoInitialize did call Changed, so zero updates shows that the report was held back.
    EXPECT_EQ(console->updates, 0);

    QPointer<QWidget> page = item.GetPageWinControl(0);
    item.Finalize();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(item.GetPageCount(), 0);
    EXPECT_TRUE(item.State().none());
}

TEST_F(SetupItem, AHolderOfADescendantIsWalkedAndFreed) {
    OwnHolder item;
    item.Initialize();
    EXPECT_EQ(item.GetPageCount(), 3);
    item.Finalize();
    EXPECT_TRUE(item.made.isNull());
}

TEST_F(SetupItem, ChangedAsksTheConsoleOutsideInitialisation) {
    Pages item;
    item.failInitialize = true;
    EXPECT_THROW(item.Initialize(), Exception);
    // A flag left set after the exception would silence every later Changed.
    EXPECT_FALSE(item.State().test(qzInitialize));
    item.Changed();
    // One update, not two: the report made inside the failed Initialize doesn't count.
    EXPECT_EQ(console->updates, 1);
    EXPECT_EQ(console->lastUpdateSender, &item);

    ConsoleInterface.reset();
    EXPECT_NO_THROW(item.Changed());
}

TEST_F(SetupItem, RegisteredOnceAndGoneWithTheItem) {
    auto item = std::make_unique<Pages>();
    RegisterSetupItem(item->GetInterface<IConsoleSetupItem>());
    // Registering the same item again adds no second entry.
    RegisterSetupItem(item->GetInterface<IConsoleSetupItem>());
    EXPECT_EQ(ConsoleSetupItems().GetCount(), 1);
    // Destroying the item takes it off the list without an explicit call.
    item.reset();
    EXPECT_EQ(ConsoleSetupItems().GetCount(), 0);
}

TEST(GetImageFromImageList, CopiesOntoAnOliveGround) {
    QImage bitmap(2, 2, QImage::Format_ARGB32);
    bitmap.fill(Qt::blue);
    const QImage untouched = bitmap;
    TCustomImageList images;
    EXPECT_FALSE(GetImageFromImageList(nullptr, 0, bitmap));
    EXPECT_FALSE(GetImageFromImageList(&images, 0, bitmap));

    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    // The bottom left pixel gets the mask colour given to AddMasked, so it turns transparent and
    // shows the ground.
    picture.setPixel(0, 15, qRgb(255, 0, 255));
    images.AddMasked(picture, QColor(255, 0, 255));
    // With one picture Count() is 1, the first index past the end; a refused call must leave the
    // bitmap as it was.
    EXPECT_FALSE(GetImageFromImageList(&images, images.Count(), bitmap));
    EXPECT_FALSE(GetImageFromImageList(&images, -1, bitmap));
    EXPECT_EQ(bitmap, untouched);

    ASSERT_TRUE(GetImageFromImageList(&images, 0, bitmap));
    EXPECT_EQ(bitmap.size(), QSize(16, 16));
    EXPECT_EQ(QColor(bitmap.pixel(0, 15)), QColor(0x80, 0x80, 0x00));
    EXPECT_EQ(QColor(bitmap.pixel(5, 5)), QColor(Qt::white));
}

TEST_F(SetupItem, PageImagesComeFromTheItemsLists) {
    Pages item;
    QImage bitmap;
    EXPECT_FALSE(item.GetPageImage(0, bitmap));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    item.SmallImages()->Add(picture);
    item.LargeImages()->Add(picture);
    EXPECT_TRUE(item.GetPageImage(0, bitmap));
    EXPECT_EQ(bitmap.size(), QSize(16, 16));
    EXPECT_TRUE(item.GetPageLargeImage(0, bitmap));
    EXPECT_EQ(bitmap.size(), QSize(32, 32));
    // The 8 by 8 picture isn't stretched to 32 by 32: this pixel lies outside it and shows the
    // olive ground.
    EXPECT_EQ(QColor(bitmap.pixel(20, 20)), QColor(0x80, 0x80, 0x00));
    EXPECT_FALSE(TQzBaseSetupItem(static_cast<QObject*>(nullptr)).SmallImages());
}

} // namespace
