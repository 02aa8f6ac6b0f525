// The bar items: the data state button following its dataset, and the document button whose
// links carry the catalog and node of a document.

#include "ctrlkit/QzBarItems.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>

#include "support/PeopleTable.h"

#include <QApplication>
#include <QMainWindow>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Members are built in the order they are declared, so the window exists before the tool bar and
// the manager that take it, and the manager before the bar it makes from that tool bar.
struct Bars : ::testing::Test {
    QMainWindow window;
    QToolBar* toolBar = window.addToolBar(QStringLiteral("Bar"));
    TBarManager manager{&window};
    TBar* bar = manager.AddBar(toolBar);
};

// Both sides are brought to one size and to ARGB32 first, because images with the same pixels but
// different storage formats do not compare equal.
bool SameImage(const QIcon& icon, const QPixmap& expected) {
    return icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32) ==
           expected.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST_F(Bars, BothItemClassesAreOfferedToCustomisation) {
    QStringList names;
    for (const TBarItemClass& itemClass : BarItemClasses())
        names << itemClass.ClassName;
    EXPECT_TRUE(names.contains(QStringLiteral("TQzBarDBState")));
    EXPECT_TRUE(names.contains(QStringLiteral("TQzBarAppRun")));
}

// Caption, icon and enabled state all come from the state of the dataset behind the source. The
// test takes the button through no source, an open dataset, a destroyed source and a closed
// dataset; the first and the last two must look alike.
TEST_F(Bars, DataStateButtonFollowsItsDataset) {
    auto* button = new TQzBarDBState(&manager, &window);
    TBarItemLink* link = bar->ItemLinks().Add(button);
    // Compared for equality, not as a bit test: a new link of this button carries the paint style
    // flag and no other.
    EXPECT_EQ(link->UserDefine(), int(udPaintStyle));
    EXPECT_FALSE(button->Enabled());
    EXPECT_EQ(button->Caption(), QStringLiteral("Неактивно"));

    QPixmap strip(QStringLiteral(":/bitmaps/QzDBSTATE_DBSTATEBMPS.png"));
    ASSERT_FALSE(strip.isNull());
    // The teal of the strip stands for transparency, so the mask must be set before cells are cut
    // out and compared with the button's icon.
    strip.setMask(strip.createMaskFromColor(QColor(0, 128, 128)));
    // The strip holds one cell of 11 by 12 pixels per state, side by side: state 2 starts at x =
    // 22.
    const auto cell = [&](int state) { return strip.copy(state * 11, 0, 11, 12); };
    EXPECT_TRUE(SameImage(button->Icon(), cell(0)));

    std::unique_ptr<TClientDataSet> people = MakePeople();
    auto source = std::make_unique<TDataSource>(people.get());
    button->SetDataSource(source.get());
    EXPECT_TRUE(button->Enabled());
    EXPECT_TRUE(link->isEnabled());
    // Each step starts from the state the previous one left, so their order matters: Cancel brings
    // the dataset back to browsing before Append. The empty first step checks what attaching the
    // source alone has done.
    const std::pair<std::function<void()>, QString> steps[] = {
        {[] {}, QStringLiteral("Просмотр")},
        {[&] { people->Edit(); }, QStringLiteral("Редактирование")},
        {[&] { people->Cancel(); }, QStringLiteral("Просмотр")},
        {[&] { people->Append(); }, QStringLiteral("Вставка")},
        {[&] { people->Cancel(); }, QStringLiteral("Просмотр")},
    };
    for (const auto& [step, caption] : steps) {
        step();
        EXPECT_EQ(button->Caption(), caption);
        EXPECT_EQ(link->text(), caption);
        EXPECT_EQ(link->toolTip(), caption);
        // State() is also the index of the cell in the strip, so the icon is checked against the
        // state the button itself reports.
        EXPECT_TRUE(SameImage(button->Icon(), cell(button->State())));
    }

    source.reset(); // a destroyed source is let go
    EXPECT_EQ(button->DataSource(), nullptr);
    EXPECT_FALSE(button->Enabled());
    EXPECT_EQ(button->Caption(), QStringLiteral("Неактивно"));

    TDataSource again(people.get());
    button->SetDataSource(&again);
    EXPECT_EQ(button->Caption(), QStringLiteral("Просмотр"));
    // The source is still attached here; a closed dataset alone is enough for the inactive look.
    people->Close();
    EXPECT_EQ(button->Caption(), QStringLiteral("Неактивно"));
    EXPECT_TRUE(SameImage(button->Icon(), cell(0)));
    // Detaches the button while the local source is still alive.
    button->SetDataSource(nullptr);
}

// One button is placed on the bar twice. What belongs to a document sits in the link, and the
// button's getters answer for the link clicked last.
TEST_F(Bars, DocumentButtonLinksStandForTheirDocuments) {
    TQzContents contents;
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzContentNode* document = root->AddDocumentNode(
        root->AddFolder(nullptr, QStringLiteral("Отчёты"), {}), nullptr, QStringLiteral("Остатки"), {});
    auto* button = new TQzBarAppRun(&manager, &window);
    button->SetCaption(QStringLiteral("Документ"));
    button->SetHint(QStringLiteral("Запуск документа"));
    button->OnClick = [](TBarButton*) {}; // the test's own click: no console to run in

    // Before any click the getters read no link.
    EXPECT_EQ(button->GetNodeID(), NULL_GUID);
    EXPECT_EQ(button->GetUserCaption(), QStringLiteral("Документ"));
    EXPECT_EQ(button->GetAppName(), QString());

    TBarItemLink* plain = bar->ItemLinks().Add(button);
    TBarItemLink* link = bar->ItemLinks().Add(button);
    // Gives the link the document's caption and identifiers. The other link has none, so it keeps
    // showing the button's own hint.
    UpdateBarAppRunParams(link, document);
    EXPECT_EQ(link->UserCaption(), QStringLiteral("Остатки"));
    EXPECT_EQ(link->text(), QStringLiteral("Остатки"));
    EXPECT_EQ(link->toolTip(), QStringLiteral("Остатки"));
    EXPECT_EQ(plain->toolTip(), QStringLiteral("Запуск документа"));
    EXPECT_TRUE(link->UserDefine() & udLinkParams);
    link->SetLineValue(QStringLiteral("AppName"), QStringLiteral("Склад"));

    // Triggering makes this the click link, which the getters below read from.
    link->trigger();
    EXPECT_EQ(button->ClickItemLink(), link);
    EXPECT_EQ(button->GetNodeID(), document->ID());
    EXPECT_EQ(button->GetContentsID(), root->ID());
    EXPECT_EQ(button->GetUserCaption(), QStringLiteral("Остатки"));
    EXPECT_EQ(button->GetAppName(), QStringLiteral("Склад"));

    // The text has the 38 characters of a GUID in braces, so a check of length alone would let it
    // through; "123" fails on length already. Both give the null GUID. No new click is needed,
    // since the getters read the link's lines when they are called.
    link->SetLineValue(QStringLiteral("NodeID"), QStringLiteral("{не GUID, но той же длины 38 знаков!!}"));
    EXPECT_EQ(button->GetNodeID(), NULL_GUID);
    link->SetLineValue(QStringLiteral("NodeID"), QStringLiteral("123"));
    EXPECT_EQ(button->GetNodeID(), NULL_GUID);

    // The click link changes to the one without parameters, and nothing of the document's link may
    // linger in the answers.
    plain->trigger();
    EXPECT_EQ(button->GetUserCaption(), QStringLiteral("Документ"));
    EXPECT_EQ(button->GetContentsID(), NULL_GUID);
}
