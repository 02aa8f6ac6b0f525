// The seller presses F1 and reads the shop's guide that the site keeps on the server (the help
// file of the shop's catalog), with its picture of the shop; an address that would leave the
// server's folder Public shows why it is not shown and fetches nothing. The administrator's F1
// shows the console's own help, written for him, whose link "памятка продавца магазина" brings
// the sellers' guide from the server too.

#include "support/JourneyConsole.h"

#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <iostream>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

// The page of the help viewer.
QTextBrowser* PageOf(QWidget* viewer) {
    const QList<QTextBrowser*> pages = viewer->findChildren<QTextBrowser*>();
    if (pages.isEmpty()) Fail(u"в окне справки нет страницы"_s, viewer);
    return pages.first();
}

// Clicks the link whose text is `text` on the page, where the user sees it.
void ClickLink(QTextBrowser* page, const QString& text) {
    for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.text() != text) continue;
            QTextCursor cursor(page->document());
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            page->setTextCursor(cursor);
            page->ensureCursorVisible();
            const QPoint at = page->cursorRect(cursor).center();
            QTest::mouseClick(page->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            return;
        }
    Fail(u"на странице нет ссылки «%1»"_s.arg(text), page->window());
}

// Whether the page shows a picture with the shop's red awning.
bool ShowsTheShop(QTextBrowser* page) {
    page->resize(800, 900);
    const QImage seen = page->viewport()->grab().toImage();
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            if (seen.pixelColor(x, y) == QColor(0xC0, 0x39, 0x2B)) return true;
    return false;
}

class ServerPagesJourney : public ::testing::Test {
protected:
    void SetUp() override {
        // The console's help is named after its program, which here is this test.
        const QString help = site.Path(u"Help/"_s);
        QFile::copy(help + u"Cockpit.html"_s,
                    help + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                        u".html"_s);
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }
    TJourneySite site;
};

// What the help viewer shows after F1 in the console's main window.
QTextBrowser* HelpAfterF1(TJourneyConsole& console) {
    PressKeys(console.Window(), QKeySequence(Qt::Key_F1));
    return PageOf(WaitForWindow(u"Справка"_s));
}

TEST_F(ServerPagesJourney, TheSellersF1ShowsHerGuideFromTheServer) {
    TJourneyConsole console(site, u"ivanova"_s);
    QTextBrowser* page = HelpAfterF1(console);
    EXPECT_TRUE(WaitUntil([&] { return page->toPlainText().contains(u"Магазин: памятка продавца"_s); }))
        << page->toPlainText().toStdString();
    EXPECT_TRUE(page->toPlainText().contains(u"«Журналы → Создать журнал...»"_s))
        << page->toPlainText().toStdString();
    // Nothing of the administrator's console help.
    EXPECT_FALSE(page->toPlainText().contains(u"Редактор содержания"_s)) << page->toPlainText().toStdString();
    EXPECT_TRUE(ShowsTheShop(page));

    // A link that would leave the public folder for the server's settings, its slashes encoded.
    page->setHtml(u"<a href=\"http://vornaserver/Guide/..%2F..%2FBin%2Fdbconnect.ini\">настройки</a>"_s);
    ClickLink(page, u"настройки"_s);
    EXPECT_TRUE(WaitUntil([&] {
        return page->toPlainText() == u"Страница не показана: ее адрес ведет за пределы общей папки сервера."_s;
    })) << page->toPlainText().toStdString();
    page->window()->close();
}

TEST_F(ServerPagesJourney, TheAdministratorsF1ShowsTheConsolesHelp) {
    TJourneyConsole console(site, u"admin"_s);
    QTextBrowser* page = HelpAfterF1(console);
    EXPECT_TRUE(page->toPlainText().contains(u"Редактор содержания"_s)) << page->toPlainText().toStdString();
    EXPECT_TRUE(page->toPlainText().contains(u"Страницы сервера"_s)) << page->toPlainText().toStdString();
    EXPECT_FALSE(page->toPlainText().contains(u"Магазин: памятка продавца"_s));

    ClickLink(page, u"памятка продавца магазина"_s);
    EXPECT_TRUE(WaitUntil([&] { return page->toPlainText().contains(u"Магазин: памятка продавца"_s); }))
        << page->toPlainText().toStdString();
    EXPECT_TRUE(ShowsTheShop(page));
    page->window()->close();
}

} // namespace
