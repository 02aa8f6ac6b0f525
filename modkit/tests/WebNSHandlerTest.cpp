// The namespace handler: which addresses are its own and with what path, the empty document of
// a session that has none, an answer handed out in pieces, and paths kept inside the server's
// public folder.

#include <modkit/QzWebNSHandler.h>

#include <QIODevice>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using TStart = TQzWebNSHandler::TStartResult;
using TRead = TQzWebNSHandler::TReadResult;

// A server that answers every path with "<path>:" followed by `size` letters.
TQzWebNSHandler::TFetch Server(QStringList* asked, int size = 3) {
    // The list is captured by pointer and must outlive the handler that holds this function; the
    // size is copied.
    return [asked, size](const QString& path, QIODevice* stream) {
        asked->append(path);
        // The length is counted in UTF-8 bytes: the path, one colon and `size` letters. A Cyrillic
        // letter in the path counts twice.
        stream->write(path.toUtf8() + ':' + QByteArray(size, 'x'));
        return true;
    };
}

} // namespace

TEST(WebNSHandler, OnlyAddressesOfThePseudoHostAreServedWithTheirPathCaseKept) {
    // Scheme and host are matched without regard to case, but the path must pass through as
    // written, since the server may tell cases apart.
    const struct {
        const char* address;
        const char* path; // nullptr: left to the viewer's own handling
    } cases[] = {
        {"http://vornaserver/docs/Report.html", "docs/Report.html"},
        {"HTTP://VORNASERVER/docs/Report.html", "docs/Report.html"},
        {"Http://VornaServer/Docs/REPORT.HTML", "Docs/REPORT.HTML"},
        {"http://vornaserver/", nullptr}, // nothing after the slash
        {"http://vornaserver", nullptr},
        {"http://example.org/docs/Report.html", nullptr},
        {"http://vornaserver.example.org/a", nullptr},
        {"https://vornaserver/a", nullptr},
        {"file:///tmp/a.html", nullptr},
    };
    for (const auto& c : cases) {
        const QString address = QString::fromLatin1(c.address);
        // A null text pointer gives a null QString, which compares equal to an empty one, so an
        // address that is not served is expected to have an empty path.
        EXPECT_EQ(WebNSPath(address), QString::fromLatin1(c.path)) << c.address;
        QStringList asked;
        TQzWebNSHandler handler(Server(&asked));
        EXPECT_EQ(handler.Start(address), c.path ? TStart::srServed : TStart::srUseDefault) << c.address;
        EXPECT_EQ(asked, c.path ? QStringList{QString::fromLatin1(c.path)} : QStringList()) << c.address;
    }
}

TEST(WebNSHandler, WithoutASessionTheAnswerIsAnEmptyDocument) {
    // Four ways to have no answer: no fetch function at all, the session's fetch with no session
    // open, a fetch that returns false, and one that throws. Each must still count as served, so
    // that the viewer gets an empty page and not an error.
    for (const TQzWebNSHandler::TFetch& fetch :
         {TQzWebNSHandler::TFetch(), TQzWebNSHandler::TFetch(&TQzWebNSHandler::SessionFetch),
          TQzWebNSHandler::TFetch([](const QString&, QIODevice* stream) {
              stream->write("partial"); // a failed fetch leaves nothing behind
              return false;
          }),
          TQzWebNSHandler::TFetch([](const QString&, QIODevice* stream) -> bool {
              stream->write("partial"); // nor does a server that refuses
              throw std::runtime_error("Файл сервер не передает");
          })}) {
        TQzWebNSHandler handler(fetch);
        ASSERT_EQ(handler.Start(QStringLiteral("http://vornaserver/a.html")), TStart::srServed);
        EXPECT_EQ(handler.Size(), 0);
        char buffer[4];
        // Starts at -1 so that the 0 below proves Read has set it.
        qint64 read = -1;
        EXPECT_EQ(handler.Read(buffer, sizeof buffer, read), TRead::rrFinished);
        EXPECT_EQ(read, 0);
    }
}

TEST(WebNSHandler, AnAnswerOfNBytesEndsWithTheReadThatReachesN) {
    QStringList asked;
    // Read in pieces of four, the 9 bytes come as 4, 4 and 1. The third read reaches the end and
    // reports it itself, so no extra empty read is needed.
    TQzWebNSHandler handler(Server(&asked, 7)); // "p:" + 7 letters: 9 bytes
    ASSERT_EQ(handler.Start(QStringLiteral("http://vornaserver/p")), TStart::srServed);
    ASSERT_EQ(handler.Size(), 9);
    QByteArray got;
    char buffer[4];
    qint64 read = 0;
    EXPECT_EQ(handler.Read(buffer, 4, read), TRead::rrMore);
    got.append(buffer, read);
    EXPECT_EQ(handler.Read(buffer, 4, read), TRead::rrMore);
    got.append(buffer, read);
    EXPECT_EQ(handler.Read(buffer, 4, read), TRead::rrFinished);
    // Only `read` bytes are taken: the last piece fills one byte of the buffer, and the other
    // three are left from the piece before.
    got.append(buffer, read);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(got, QByteArray("p:xxxxxxx"));

    // A second Start on the same handler fetches anew and begins reading from the first byte.
    ASSERT_EQ(handler.Start(QStringLiteral("http://vornaserver/p")),
              TStart::srServed); // exactly N in one read
    char whole[9];
    EXPECT_EQ(handler.Read(whole, 9, read), TRead::rrFinished);
    EXPECT_EQ(read, 9);
    // Terminate drops the answer, so the size falls back to 0.
    handler.Terminate();
    EXPECT_EQ(handler.Size(), 0);
}

TEST(WebNSHandler, OnlyPathsInsideThePublicFolderReachTheServer) {
    // The path is decoded once and then checked. An encoded ".." is refused like a plain one, and
    // "%252e" is refused because a percent code remains after decoding. The query is passed on
    // undecoded, so its "%2e%2e" is allowed, and the fragment is cut off. Empty and "." segments,
    // backslashes, a drive letter and a zero character are refused as well, as is a query with no
    // path before it.
    const struct {
        const char* address;
        const char* asked; // nullptr: refused, the server never asked
    } cases[] = {
        {"http://vornaserver/Guide/Shop.html", "Guide/Shop.html"},
        {"http://vornaserver/Guide/%D0%9C%D0%B0%D0%B3%D0%B0%D0%B7%D0%B8%D0%BD%20.png", "Guide/Магазин .png"},
        {"http://vornaserver/report.frf?page=1&a=%2e%2e", "report.frf?page=1&a=%2e%2e"},
        {"http://vornaserver/Guide/Shop.html#top", "Guide/Shop.html"},
        {"http://vornaserver/../Bin/ServerHost.ini", nullptr},
        {"http://vornaserver/Guide/../../Bin/dbconnect.ini", nullptr},
        {"http://vornaserver/Guide/./Shop.html", nullptr},
        {"http://vornaserver/%2e%2e/Bin/dbconnect.ini", nullptr},
        {"http://vornaserver/%2E%2E%2FBin%2Fdbconnect.ini", nullptr},
        {"http://vornaserver/%252e%252e/Bin/dbconnect.ini", nullptr}, // encoded twice
        {"http://vornaserver//etc/passwd", nullptr},
        {"http://vornaserver/%2Fetc%2Fpasswd", nullptr},
        {"http://vornaserver/..%5CBin%5Cdbconnect.ini", nullptr},
        {"http://vornaserver/Guide\\..\\..\\Bin", nullptr},
        {"http://vornaserver/C:/Windows/win.ini", nullptr},
        {"http://vornaserver/Guide//Shop.html", nullptr},
        {"http://vornaserver/Shop.html%00.png", nullptr},
        {"http://vornaserver/?page=1", nullptr},
    };
    for (const auto& c : cases) {
        QStringList asked;
        TQzWebNSHandler handler(Server(&asked));
        const TStart started = handler.Start(QString::fromUtf8(c.address));
        // Refused is a result of its own, apart from srUseDefault: the address does belong to the
        // pseudo host, so it is not handed to the viewer's own handling.
        EXPECT_EQ(started, c.asked ? TStart::srServed : TStart::srRefused) << c.address;
        // An empty list shows that the check comes before the fetch, not after it.
        EXPECT_EQ(asked, c.asked ? QStringList{QString::fromUtf8(c.asked)} : QStringList()) << c.address;
        if (!c.asked) EXPECT_EQ(handler.Size(), 0) << c.address;
    }
}
