// The console's page viewer: pages and pictures of the pseudo-host come from the server only
// while the namespace is registered, relative links stay on the pseudo-host, an address outside
// the server's public folder is refused, and the registration ends with the main window. The
// help viewer keeps the help's and the server's pages and hands other addresses on.

#include <HelpViewer.h>
#include <QzWebBrowser.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QImage>
#include <QTextBlock>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

// The browser under test gets a function in place of the server: it notes each path it is asked
// for, writes a body for the two paths it knows and returns false for others. A test registers the
// namespace, loads an address and then compares what was shown with what was asked, so
// registration has to come before the load. The registration is shared by the whole process and
// not held by the fixture, which is why TearDown removes it. The help viewer test uses the
// viewer's own browser, which does not go through this function.
struct Browser : ::testing::Test {
    QStringList asked;
    QObject mainForm;
    TQzWebBrowser browser{nullptr, [this](const QString& path, QIODevice* stream) {
                              asked.append(path);
                              if (path == QStringLiteral("Docs/Index.html")) {
                                  stream->write(
                                      "<html><body><p>Остатки</p><img src=\"Pic.png\"></body></html>");
                                  return true;
                              }
                              // The page names its picture as Pic.png, which resolved against
                              // Docs/Index.html gives this path. The odd size of 4x3 lets the test
                              // recognise the picture.
                              if (path == QStringLiteral("Docs/Pic.png")) {
                                  QImage image(4, 3, QImage::Format_RGB32);
                                  image.fill(Qt::red);
                                  QBuffer png;
                                  png.open(QIODevice::WriteOnly);
                                  image.save(&png, "PNG");
                                  stream->write(png.data());
                                  return true;
                              }
                              return false;
                          }};

    // Runs while mainForm still exists. Without it a registration could reach the next test, and
    // the one that expects the server not to be asked would fail.
    void TearDown() override { UnregisterHttpNameSpace(); }
};

} // namespace

TEST_F(Browser, RegistrationFollowsTheIniAndEndsWithTheMainWindow) {
    RegisterHttpNameSpace(&mainForm, false);
    EXPECT_FALSE(HttpNameSpaceRegistered());
    {
        // Stands for the main window. Leaving the block destroys it, and that alone must end the
        // registration, with no call to UnregisterHttpNameSpace.
        QObject window;
        RegisterHttpNameSpace(&window, true);
        EXPECT_TRUE(HttpNameSpaceRegistered());
    }
    EXPECT_FALSE(HttpNameSpaceRegistered());
}

TEST_F(Browser, PagesAndPicturesOfThePseudoHostComeFromTheServer) {
    RegisterHttpNameSpace(&mainForm, true);
    // Scheme and host are matched whatever their case, while the path keeps its own: the server
    // function compares it exactly.
    browser.setSource(QUrl(QStringLiteral("HTTP://VORNASERVER/Docs/Index.html")));
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Остатки")));
    const QVariant picture = browser.loadResource(QTextDocument::ImageResource,
                                                  QUrl(QStringLiteral("http://vornaserver/Docs/Pic.png")));
    EXPECT_EQ(QImage::fromData(picture.toByteArray()).size(), QSize(4, 3));
    EXPECT_TRUE(asked.contains(QStringLiteral("Docs/Index.html")));
    EXPECT_TRUE(asked.contains(QStringLiteral("Docs/Pic.png"))); // the page's relative picture

    asked.clear();
    EXPECT_EQ(browser
                  .loadResource(QTextDocument::HtmlResource,
                                QUrl(QStringLiteral("http://vornaserver/Missing.html")))
                  .toByteArray(),
              QByteArray()); // an empty document
    // An address with nothing after the host has no path to ask for, so the result is null and the
    // list below holds only Missing.html.
    EXPECT_TRUE(browser.loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("http://vornaserver/")))
                    .isNull());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Missing.html")});
}

TEST_F(Browser, WithoutTheRegistrationTheServerIsNeverAsked) {
    browser.setSource(QUrl(QStringLiteral("http://vornaserver/Docs/Index.html")));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(browser.toPlainText().contains(QStringLiteral("Остатки")));
}

TEST_F(Browser, AnAddressOutsideThePublicFolderShowsWhyAndAsksNothing) {
    RegisterHttpNameSpace(&mainForm, true);
    // %2e is an encoded dot, so the path reads Docs/../../Bin/dbconnect.ini: the first step up
    // returns to the public folder and the second leaves it. A check made before decoding would
    // not see this.
    browser.setSource(QUrl(QStringLiteral("http://vornaserver/Docs/%2e%2e/%2e%2e/Bin/dbconnect.ini")));
    EXPECT_EQ(browser.toPlainText(), WebNSRefusedText);
    // Here the slashes are encoded: ..%2FBin%2Fpic.png is one segment until decoded, then
    // ../Bin/pic.png. A picture has no place for the refusal text, so it comes back null.
    EXPECT_TRUE(browser.loadResource(QTextDocument::ImageResource,
                                     QUrl(QStringLiteral("http://vornaserver/..%2FBin%2Fpic.png")))
                    .isNull());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(Browser, TheHelpViewerKeepsHelpAndServerPagesAndHandsOtherAddressesOn) {
    RegisterHttpNameSpace(&mainForm, true);
    QTemporaryDir help;
    QFile page(help.filePath(QStringLiteral("Cockpit.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>Справка консоли</p><a href=\"#top\">Наверх</a>"
               "<a href=\"http://vornaserver/Docs/Index.html\">Руководство</a>"
               "<a href=\"https://example.org/\">Сайт</a></body></html>");
    page.close();
    QList<QUrl> outside;
    // The opener is static, shared by all viewers, and holds a reference to a local list. It has
    // to be reset before the test ends, or a later link would write to a list that is gone.
    THelpViewer::SetExternalOpener([&outside](const QUrl& url) {
        outside << url;
        return true;
    });
    QPointer<THelpViewer> viewer = THelpViewer::Show(QUrl::fromLocalFile(page.fileName()));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Справка"));
    EXPECT_TRUE(viewer->Browser()->toPlainText().contains(QStringLiteral("Справка консоли")));
    // A bare fragment stays on the current page, so it must not turn up in outside.
    viewer->FollowLink(QUrl(QStringLiteral("#top")));
    viewer->FollowLink(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(outside, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
    // The server's page stays in the viewer (its text comes through the console's session, which
    // this test has not: the journeys read it from a real server).
    viewer->FollowLink(QUrl(QStringLiteral("http://vornaserver/Docs/Index.html")));
    EXPECT_EQ(viewer->Browser()->source(), QUrl(QStringLiteral("http://vornaserver/Docs/Index.html")));
    EXPECT_EQ(outside.size(), 1);
    // A second Show returns the window that is already open instead of making another.
    EXPECT_EQ(THelpViewer::Show(QUrl::fromLocalFile(page.fileName())), viewer.data());
    THelpViewer::SetExternalOpener(nullptr);
    viewer->close();
    // Closing only schedules the deletion, and no event loop runs here to carry it out, so the
    // event is delivered by hand. The QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);
}
