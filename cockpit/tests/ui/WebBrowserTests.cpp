// The console's page viewer: pages and pictures of the pseudo-host come from the server only
// while the namespace is registered, relative links stay on the pseudo-host, and the
// registration ends with the main window.

#include <QzWebBrowser.h>

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextImageFormat>
#include <gtest/gtest.h>

namespace {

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

    void TearDown() override { UnregisterHttpNameSpace(); }
};

} // namespace

TEST_F(Browser, RegistrationFollowsTheIniAndEndsWithTheMainWindow) {
    RegisterHttpNameSpace(&mainForm, false);
    EXPECT_FALSE(HttpNameSpaceRegistered());
    {
        QObject window;
        RegisterHttpNameSpace(&window, true);
        EXPECT_TRUE(HttpNameSpaceRegistered());
    }
    EXPECT_FALSE(HttpNameSpaceRegistered());
}

TEST_F(Browser, PagesAndPicturesOfThePseudoHostComeFromTheServer) {
    RegisterHttpNameSpace(&mainForm, true);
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
    EXPECT_TRUE(browser.loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("http://vornaserver/")))
                    .isNull());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Missing.html")});
}

TEST_F(Browser, WithoutTheRegistrationTheServerIsNeverAsked) {
    browser.setSource(QUrl(QStringLiteral("http://vornaserver/Docs/Index.html")));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(browser.toPlainText().contains(QStringLiteral("Остатки")));
}
