// The link label on the offscreen platform: which texts become addresses, what a click opens
// (the desktop's handlers are replaced by a recorder), and that nothing but web and mail
// addresses is ever opened.

#include "coreui/QzLinkLabel.h"

#include <QDesktopServices>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Takes the place of the desktop's programs for the schemes a label opens.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~OpenedUrls() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public Q_SLOTS:
    void Open(const QUrl& url) { urls.append(url); }
};

TEST(LinkLabel, TextsThatBecomeAddresses) {
    const struct {
        const char* caption;
        const char* url; // empty: nothing to open
    } cases[] = {
        {"https://vorna.example/", "https://vorna.example/"},
        {"www.vorna.example", "http://www.vorna.example"},
        {"support@vorna.example", "mailto:support@vorna.example"},
        {"mailto:sales@vorna.example", "mailto:sales@vorna.example"},
        {"  ", ""},
        {"file:///bin/sh", ""},
        {"/usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"ftp://vorna.example/a", ""},
    };
    TQzLinkLabel label;
    for (const auto& c : cases) {
        label.SetCaption(QString::fromUtf8(c.caption));
        EXPECT_EQ(label.LinkURL().toString(), QString::fromUtf8(c.url)) << c.caption;
    }
}

TEST(LinkLabel, AClickOpensTheAddressShownUnderlinedInTheLinkColour) {
    OpenedUrls opened;
    TQzLinkLabel label;
    label.SetCaption(QStringLiteral("www.vorna.example"));
    label.resize(200, 20);
    label.show();
    EXPECT_EQ(label.text(), QStringLiteral("www.vorna.example"));
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), label.palette().color(QPalette::Link));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    int clicks = 0;
    QObject::connect(&label, &TQzLinkLabel::Clicked, [&] { ++clicks; });
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::mouseClick(&label, Qt::RightButton); // only the left button follows the link
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl(QStringLiteral("http://www.vorna.example")));

    label.SetCaption(QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(label.Execute());
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(clicks, 2);
}

} // namespace

#include "LinkLabelTests.moc"
