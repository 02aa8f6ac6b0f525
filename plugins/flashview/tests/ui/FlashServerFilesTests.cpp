// The server's files a movie's page reads: its "/server/" addresses stand for the pseudo-host's,
// are answered only while the console has the namespace registered, and never leave the
// server's public folder.

#include "FlashServerFiles.h"

#include <QIODevice>
#include <QObject>
#include <gtest/gtest.h>

namespace {

struct FlashServerFiles : ::testing::Test {
    QStringList asked;
    QObject mainForm;
    TQzWebNSHandler::TFetch server = [this](const QString& path, QIODevice* stream) {
        asked << path;
        stream->write("file " + path.toUtf8());
        return true;
    };
    void TearDown() override { UnregisterHttpNameSpace(); }
};

} // namespace

TEST_F(FlashServerFiles, ThePagesServerAddressesComeFromThePublicFolderOnly) {
    const QUrl picture(QStringLiteral("vorna-flash://player/server/Guide/Shop.png?size=2"));
    EXPECT_EQ(FlashServerAddress(picture), QStringLiteral("http://vornaserver/Guide/Shop.png?size=2"));
    EXPECT_EQ(FlashServerAddress(QUrl(QStringLiteral("vorna-flash://player/movie.swf"))), QString());

    // Not registered: nothing is asked.
    EXPECT_EQ(FlashServerFile(picture, server).Result, TFlashServerFile::frRefused);
    EXPECT_TRUE(asked.isEmpty());

    RegisterHttpNameSpace(&mainForm, true);
    const TFlashServerFile served = FlashServerFile(picture, server);
    EXPECT_EQ(served.Result, TFlashServerFile::frServed);
    EXPECT_EQ(served.Data, QByteArray("file Guide/Shop.png?size=2"));
    for (const char* outside : {"vorna-flash://player/server/..%2FBin%2Fdbconnect.ini",
                                "vorna-flash://player/server/Guide/%2e%2e/%2e%2e/Bin/dbconnect.ini",
                                "vorna-flash://player/server//etc/passwd"})
        EXPECT_EQ(FlashServerFile(QUrl(QString::fromLatin1(outside)), server).Result, TFlashServerFile::frRefused)
            << outside;
    EXPECT_EQ(FlashServerFile(QUrl(QStringLiteral("vorna-flash://player/server/")), server).Result,
              TFlashServerFile::frNotFound);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Guide/Shop.png?size=2")});
}
