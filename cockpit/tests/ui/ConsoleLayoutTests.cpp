// The links of a bar in the layout file, read back from damaged or hand-edited files: what cannot
// be read leaves the bar's own links, and line breaks in a link's texts keep the file readable.

#include <BarManager.h>
#include <ConsoleLayout.h>

#include <corelib/IniFiles.h>

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

const QString Section = QStringLiteral("frmConsole.BarManager.ConsoleBar");

// A button whose new links carry settings of their own, as the data state button's do.
class MarkedButton : public TBarButton {
public:
    using TBarButton::TBarButton;

protected:
    void LinkCreated(TBarItemLink* link) override {
        link->SetUserDefine(udPaintStyle);
        link->Lines() = QStringList{QStringLiteral("Made=1")};
    }
};

struct ConsoleLayoutLinks : ::testing::Test {
    ConsoleLayoutLinks() {
        bar = bars->AddBar(window.addToolBar(QStringLiteral("ConsoleBar")));
        open->SetName(QStringLiteral("dxbOpen"));
        open->SetCaption(QStringLiteral("Открыть"));
        marked->SetName(QStringLiteral("dxbMarked"));
        marked->SetCaption(QStringLiteral("Состояние"));
        unnamed->SetCaption(QStringLiteral("Без имени"));
        for (TBarItem* item : {static_cast<TBarItem*>(open), static_cast<TBarItem*>(unnamed)})
            bar->ItemLinks().Add(item);
        made = Described();
    }

    // Each link: "<caption>|<UserDefine>|<lines>".
    QStringList Described() const {
        QStringList links;
        const TBarItemLinks all = bar->ItemLinks();
        for (int i = 0; i < all.Count(); ++i) {
            const TBarItemLink* link = all.Items(i);
            links << link->text() + u'|' + QString::number(link->UserDefine()) + u'|' +
                         link->Lines().join(u';');
        }
        return links;
    }

    // The bar's section of a layout file holding `lines`.
    TMemIniFile File(const QString& lines) {
        const QString path = dir.filePath(QStringLiteral("CockpitLayout.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((u'[' + Section + u"]\n" + lines).toUtf8());
        file.close();
        return TMemIniFile(path);
    }

    QTemporaryDir dir;
    QMainWindow window;
    TBarManager* bars = new TBarManager(&window);
    TBar* bar;
    TBarButton* open = new TBarButton(bars, &window);
    TBarButton* marked = new MarkedButton(bars, &window);
    TBarButton* unnamed = new TBarButton(bars, &window);
    QStringList made;
};

TEST_F(ConsoleLayoutLinks, WhatCannotBeReadLeavesTheBarAndItsLinksAsMade) {
    const struct {
        const char* what;
        const char* lines;
        QStringList links; // empty: the bar as made
    } cases[] = {
        {"a count that is no number", "Links=abc\nLink0.Item=dxbMarked\n", {}},
        {"a negative count", "Links=-2\nLink0.Item=dxbMarked\n", {}},
        {"a link without its item", "Links=2\nLink0.BeginGroup=1\nLink1.Item=dxbOpen\n", {"Открыть|0|"}},
        {"a link without its own settings", "Links=1\nLink0.Item=dxbMarked\n", {"Состояние|4|Made=1"}},
        {"settings that are no numbers",
         "Links=1\nLink0.Item=dxbMarked\nLink0.UserDefine=x\nLink0.Lines=x\n",
         {"Состояние|4|Made=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemIniFile file = File(QString::fromUtf8(c.lines));
        LoadBarLinks(file, Section, *bar);
        EXPECT_EQ(Described(), c.links.isEmpty() ? made : c.links);
        // Back to the bar as made for the next case.
        bar->ItemLinks().Clear();
        bar->ItemLinks().Add(open);
        bar->ItemLinks().Add(unnamed);
    }
}

TEST_F(ConsoleLayoutLinks, LineBreaksInALinksTextsKeepTheFileReadable) {
    TBarItemLink* run = bar->ItemLinks().Insert(0, marked);
    run->SetUserCaption(QStringLiteral("Приход\nтовара"));
    run->Lines() = QStringList{QStringLiteral("AppName=склад\r\nприход"), QStringLiteral("NodeID=1")};
    run->SetUserDefine(udCaption | udLinkParams);
    {
        TMemIniFile file = File(QString());
        SaveBarLinks(file, Section, *bar);
        file.UpdateFile();
    }
    bar->ItemLinks().Clear();
    TMemIniFile file(dir.filePath(QStringLiteral("CockpitLayout.ini")));
    LoadBarLinks(file, Section, *bar);
    EXPECT_EQ(Described(), (QStringList{QStringLiteral("Приход товара|17|AppName=склад  приход;NodeID=1"),
                                        QStringLiteral("Открыть|0|")}));
}

} // namespace
