/*
 * Tests a page holder through a router that writes each notification down as text, so the tests
 * can compare both what was reported and in what order. The fixture puts an empty holder on a form
 * and attaches the router before there are pages; a test then adds pages, usually clears the log,
 * does one thing and compares the log, the active page and the list of visible pages. Later tests
 * render a page into an image and check single pixels, or resize the holder's parent and compare
 * geometry.
 */
#include "coreui/ImgList.h"
#include "coreui/QzPgHolder.h"
#include "coreui/QzRouters.h"

#include <variant/Exceptions.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Writes down what it is told, as "Added A", "Activated B", ...; refuses leaving a page whose
// caption is in `keep`.
class Recorder : public TQzPageHolderRouter {
public:
    QStringList log;
    QStringList keep;
    bool failInitialize = false;

    // The handlers capture this, so they work only while the recorder lives at the same address.
    Recorder() {
        OnPageAdded = [this](QObject*, TCustomQzPage* p) { log << "Added " + p->Caption(); };
        OnPageActivated = [this](QObject*, TCustomQzPage* p) {
            log << "Activated " + (p ? p->Caption() : "-");
        };
        OnPageDeleted = [this](QObject*, TCustomQzPage* p) { log << "Deleted " + p->Caption(); };
        OnPageUpdated = [this](QObject*, TCustomQzPage* p) { log << "Updated " + p->Caption(); };
        OnPageMoved = [this](QObject*, TCustomQzPage* p, int old) {
            // PageIndex() is read during the notification, so the second number is the index after
            // the move: "Moved B 1>0".
            log << QStringLiteral("Moved %1 %2>%3").arg(p->Caption()).arg(old).arg(p->PageIndex());
        };
        OnInitialize = [this](QObject*) {
            log << "Initialize";
            // The throw comes after the log entry, so a test can still see that the failing router
            // was called.
            if (failInitialize) throw Exception(QStringLiteral("сбой"));
        };
        OnFinalize = [this](QObject*) { log << "Finalize"; };
    }

    void PageActivating(TCustomQzPage* current, TCustomQzPage* next, bool& allow) override {
        log << "Activating " + (current ? current->Caption() : "-") + ">" + (next ? next->Caption() : "-");
        // Sets allow only to false and never back to true, so a refusal made earlier is not undone
        // here.
        if (current && keep.contains(current->Caption())) allow = false;
    }
};

// Members are destroyed in reverse order: the router goes first, while the holder still exists,
// and the form then deletes the holder as its child. A test may delete the holder itself, because
// a destroyed QObject leaves its parent's list of children.
struct Holder : ::testing::Test {
    QWidget form;
    TQzPageHolder* holder = new TQzPageHolder(&form);
    Recorder router;

    void SetUp() override {
        form.resize(400, 300);
        holder->resize(400, 300);
        router.SetPageHolder(holder);
    }

    // The caption is set before the page enters the holder, so "Added" already carries it and no
    // "Updated" is logged. A page that a test takes out of the holder again has to be deleted by
    // that test.
    template <class Page = TQzSimplePage> Page* AddPage(const QString& caption) {
        auto* page = new Page;
        page->SetCaption(caption);
        page->SetPageHolder(holder);
        return page;
    }

    QStringList Visible() const {
        QStringList shown;
        // isVisibleTo tells whether the page would show if the holder did; isVisible would be
        // false for each page here, as most tests never show the form.
        for (TCustomQzPage* page : holder->Pages())
            if (page->isVisibleTo(holder)) shown << page->Caption();
        return shown;
    }
};

} // namespace

TEST_F(Holder, EachPageInsertedBecomesActiveAndOnlyTheActivePageShows) {
    AddPage("A");
    AddPage("B");
    // A comes in with no page to leave, so no "Activating" precedes it; B's arrival asks about A>B
    // first.
    EXPECT_EQ(router.log,
              QStringList({"Added A", "Activated A", "Added B", "Activating A>B", "Activated B"}));
    EXPECT_EQ(holder->ActivePageIndex(), 1);
    EXPECT_EQ(Visible(), QStringList{"B"});
    EXPECT_EQ(holder->Page(0)->parentWidget(), holder);
    EXPECT_EQ(holder->Page(0)->geometry(), holder->contentsRect());

    holder->SetActivePageIndex(0);
    EXPECT_EQ(Visible(), QStringList{"A"});
    // With two pages the valid indexes are 0 and 1; one below and one above both leave no page
    // active instead of being ignored.
    for (int index : {-1, 2}) {
        holder->SetActivePageIndex(index);
        EXPECT_EQ(holder->ActivePage(), nullptr);
        EXPECT_TRUE(Visible().isEmpty());
    }
}

// The fixture's router was attached first and is asked first. Its refusal ends the round, so the
// second router's log stays empty.
TEST_F(Holder, ARouterThatRefusesKeepsThePageAndTheOthersAreNotAsked) {
    Recorder second;
    second.SetPageHolder(holder);
    AddPage("A");
    AddPage("B");
    router.keep << "B";
    router.log.clear();
    second.log.clear();
    holder->SetActivePageIndex(0);
    EXPECT_EQ(holder->ActivePage()->Caption(), "B");
    EXPECT_EQ(Visible(), QStringList{"B"});
    EXPECT_EQ(router.log, QStringList{"Activating B>A"});
    EXPECT_TRUE(second.log.isEmpty());
}

TEST_F(Holder, RemovingTheActivePageActivatesTheNextEnabledOneAfterIt) {
    TCustomQzPage* a = AddPage("A");
    AddPage("B")->setEnabled(false);
    TCustomQzPage* c = AddPage("C");
    a->Activate();
    router.log.clear();
    a->SetPageHolder(nullptr);
    EXPECT_EQ(a->PageHolder(), nullptr);
    EXPECT_EQ(holder->ActivePage(), c);
    // "Deleted" comes before the new activation, and there is no "Activating": routers are not
    // asked for leave when the active page is removed.
    EXPECT_EQ(router.log, QStringList({"Deleted A", "Activated C"}));
    // B is now at 0 and disabled, C at 1. The search starts after the given index, so -1 takes in
    // page 0: enabled pages only gives C, all pages gives B, and from 1 nothing is left.
    EXPECT_EQ(holder->FindNextPage(-1, 1, true), c);
    EXPECT_EQ(holder->FindNextPage(-1, 1, false)->Caption(), "B");
    EXPECT_EQ(holder->FindNextPage(1, 1, true), nullptr);

    // No enabled page after it: none is active.
    delete c;
    EXPECT_EQ(holder->ActivePage(), nullptr);
    EXPECT_EQ(holder->PageCount(), 1);
    // Already out of the holder, so the form will not free it.
    delete a;
}

TEST_F(Holder, RemovingAnotherPageLeavesTheActiveOneActive) {
    TCustomQzPage* a = AddPage("A");
    AddPage("B");
    TCustomQzPage* c = AddPage("C");
    a->Activate();
    delete c;
    EXPECT_EQ(holder->ActivePage(), a);
    EXPECT_EQ(Visible(), QStringList{"A"});
    // With C gone, B is at index 1. Once detached it belongs to no holder, so the unique_ptr frees
    // it.
    std::unique_ptr<TCustomQzPage> b(holder->Page(1));
    b->SetPageHolder(nullptr);
    EXPECT_EQ(holder->ActivePage(), a);
}

TEST_F(Holder, MovingAPageTellsTheRoutersItsOldIndex) {
    AddPage("A");
    TCustomQzPage* b = AddPage("B");
    AddPage("C");
    router.log.clear();
    b->SetPageIndex(1);
    b->SetPageIndex(0);
    b->SetPageIndex(3);
    b->SetPageIndex(-1);
    // Setting the index B already has is still reported, as 1>1. With three pages, 3 and -1 are
    // out of range: nothing moves and nothing is logged.
    EXPECT_EQ(router.log, QStringList({"Moved B 1>1", "Moved B 1>0"}));
    EXPECT_EQ(holder->Page(0), b);
    b->SetCaption("Б");
    EXPECT_EQ(router.log.last(), "Updated Б");
}

TEST_F(Holder, LoadedActivatesTheFirstPageAndInitializesEveryRouterEvenAfterAFailure) {
    Recorder second;
    second.SetPageHolder(holder);
    AddPage("A");
    AddPage("B");
    // Adding B made it active; clearing that leaves the choice of a page to Loaded().
    holder->SetActivePage(nullptr);
    router.failInitialize = true;
    router.log.clear();
    second.log.clear();
    holder->Loaded();
    EXPECT_EQ(holder->ActivePageIndex(), 0);
    // The router logs before it throws, and the exception neither leaves Loaded() nor keeps the
    // second router from its turn.
    EXPECT_EQ(router.log.last(), "Initialize");
    EXPECT_EQ(second.log.last(), "Initialize");
}

TEST_F(Holder, RoutersAndHolderForgetEachOtherWhicheverGoesFirst) {
    AddPage("A");
    {
        Recorder shortLived;
        shortLived.SetPageHolder(holder);
        EXPECT_EQ(holder->Routers().size(), 2u);
    }
    EXPECT_EQ(holder->Routers().size(), 1u);
    // If the destroyed router were still listed, this notification would call into a dead object.
    AddPage("B");

    delete holder;
    EXPECT_EQ(router.log.last(), "Finalize");
    EXPECT_EQ(router.PageHolder(), nullptr);
}

TEST_F(Holder, FocusLeavesAHiddenPageAndEntersTheNewOneWhenAsked) {
    auto* a = AddPage("A");
    auto* editA = new QLineEdit(a);
    auto* b = AddPage("B");
    auto* editB = new QLineEdit(b);
    holder->SetFocusActivePage(true);
    form.show();
    QApplication::setActiveWindow(&form);
    // Qt gives keyboard focus only within the active window, so without this wait focusWidget()
    // could be null and the checks below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    a->Activate();
    EXPECT_EQ(QApplication::focusWidget(), editA);
    b->Activate();
    EXPECT_EQ(QApplication::focusWidget(), editB);
}

TEST_F(Holder, SetupPagesNeedACategoryToStandForOne) {
    auto* page = AddPage<TQzSetupPage>("Шрифты");
    try {
        page->SetIsCategory(true);
        // Reached only if nothing was thrown; it records the failure and leaves the test.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Category can't be empty!"));
    }
    EXPECT_FALSE(page->IsCategory());
    router.log.clear();
    page->SetCategory("Вид");
    page->SetIsCategory(true);
    EXPECT_TRUE(page->IsCategory());
    page->SetCategory("");
    EXPECT_FALSE(page->IsCategory());
    // One update for each of the three calls: emptying the category also drops the category flag,
    // yet is reported once.
    EXPECT_EQ(router.log, QStringList({"Updated Шрифты", "Updated Шрифты", "Updated Шрифты"}));
}

namespace {

// The page as the screen shows it.
QImage Shown(QWidget* page) {
    return page->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The leftmost column in rows [top, bottom) with a pixel darker than the header's silver.
int LeftmostText(const QImage& image, int top, int bottom) {
    // Columns form the outer loop, so the first hit is the leftmost. The silver band has a grey
    // value of 192 and the yellow picture 215, both above 100, so only darker text counts. Without
    // any the result is -1, which fails the callers' lower bounds.
    for (int x = 0; x < image.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 100) return x;
    return -1;
}

} // namespace

TEST_F(Holder, TheHeaderPaintsItsBandPictureAndTitlesAndPushesTheClientAreaDown) {
    auto* page = AddPage<TQzHeadedPage>("Общие");
    page->Header().Title().SetText(QStringLiteral("Параметры"));
    page->Header().Subtitle().SetText(QString());
    EXPECT_EQ(page->contentsMargins().top(), 60);
    std::vector<TRect> hooked;
    page->OnPaintPage = [&](QObject*, QPainter&, const TRect& r) { hooked.push_back(r); };

    TCustomImageList images;
    QImage yellow(16, 16, QImage::Format_RGB32);
    yellow.fill(Qt::yellow);
    images.Add(yellow);
    holder->SetHeaderImages(&images);

    page->Header().SetImageIndex(0);
    QImage withPicture = Shown(page);
    EXPECT_EQ(QColor(withPicture.pixel(2, 2)), QColor(0xC0, 0xC0, 0xC0));
    // The 16 pixel picture is centred in the 60 pixel header: (60 - 16) / 2 = 22, so its corners
    // are (4, 22) and (19, 37).
    EXPECT_EQ(QColor(withPicture.pixel(4, 22)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(withPicture.pixel(19, 37)), QColor(Qt::yellow));
    // The picture ends before x = 20 and the title keeps 4 pixels away from it.
    EXPECT_GE(LeftmostText(withPicture, 0, 56), 20 + 4);
    ASSERT_FALSE(hooked.empty());
    EXPECT_EQ(hooked.back().Top, 60);

    // An index past the pictures: no picture, and the title starts at the left.
    page->Header().SetImageIndex(5);
    QImage without = Shown(page);
    EXPECT_NE(QColor(without.pixel(10, 30)), QColor(Qt::yellow));
    const int left = LeftmostText(without, 0, 56);
    EXPECT_GE(left, 4);
    EXPECT_LT(left, 12);

    // A gradient band from its begin colour on the left to its end colour on the right.
    page->Header().SetPaintStyle(psGradient);
    page->Header().SetBeginColor(Qt::blue);
    page->Header().SetEndColor(Qt::green);
    page->Header().Title().SetVisible(false);
    QImage gradient = Shown(page);
    EXPECT_EQ(QColor(gradient.pixel(0, 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(gradient.pixel(page->width() - 1, 2)), QColor(Qt::green));

    page->Header().SetVisible(false);
    EXPECT_EQ(page->contentsMargins().top(), 0);
    // The image is not needed; grabbing it repaints the page, which calls the hook with the new
    // client area.
    Shown(page);
    EXPECT_EQ(hooked.back().Top, 0);
    // The image list is a local that dies before the fixture's holder, so it is detached first.
    holder->SetHeaderImages(nullptr);
}

TEST(HolderAlign, FillsItsParentUnlessALayoutOrAnotherAlignPlacesIt) {
    QWidget form;
    form.resize(300, 200);
    form.show();
    auto* holder = new TQzPageHolder(&form);
    EXPECT_EQ(holder->Align(), alClient);
    EXPECT_EQ(holder->geometry(), form.rect());
    form.resize(320, 240);
    EXPECT_EQ(holder->geometry(), form.rect());

    holder->SetAlign(alNone);
    form.resize(200, 100);
    // With alNone the holder keeps the size it last had, 320 by 240, while the form shrinks.
    EXPECT_EQ(holder->size(), QSize(320, 240));

    QWidget other;
    other.resize(100, 80);
    other.show();
    holder->SetAlign(alClient);
    // The holder has to follow its new parent's resizes, and is deleted with it.
    holder->setParent(&other);
    other.resize(110, 90);
    EXPECT_EQ(holder->geometry(), other.rect());
}
