// The mail blob byte for byte: the layout written and read back, lists without files, empty
// chunks, packed chunks and packed blobs, damaged blobs, and files found by path or name.

#include "doctempl/MailBlob.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

TEST(MailBlob, BodyAndOneFileGiveTheDocumentedBytes) {
    const QByteArray blob = WriteMailBlob("Hi", "a.txt\r\n", {"xyz"});
    EXPECT_EQ(blob, Hex("02000000 4869 07000000 612E7478740D0A 03000000 78797A"));
    const TMailBlob read = ReadMailBlob(blob);
    EXPECT_EQ(read.BodyText(), QStringLiteral("Hi"));
    ASSERT_EQ(read.Files.size(), 1u);
    EXPECT_EQ(read.Files[0].Path, QStringLiteral("a.txt"));
    EXPECT_EQ(read.Files[0].Content, QByteArray("xyz"));
}

TEST(MailBlob, ListsChunksAndPackedForms) {
    // A list length of 0: no attachments, whatever follows.
    EXPECT_TRUE(ReadMailBlob(Hex("00000000 00000000 FFFFFFFF 0102")).Files.empty());
    // A chunk of length 0: an empty attachment of that name.
    const TMailBlob empty = ReadMailBlob(WriteMailBlob({}, "b.doc\r\nc.txt\r\n", {{}, "z"}));
    ASSERT_EQ(empty.Files.size(), 2u);
    EXPECT_TRUE(empty.Files[0].Content.isEmpty());
    EXPECT_EQ(empty.Files[1].Content, QByteArray("z"));
    EXPECT_TRUE(empty.Body.isEmpty());
    // A packed chunk, and a blob packed whole.
    const QByteArray content = QByteArray("строка ").repeated(200);
    const QByteArray blob = WriteMailBlob("Тело", "C:\\Docs\\Счет.rtf\r\n", {PackLzh(content)});
    EXPECT_EQ(ReadMailBlob(blob).Files.at(0).Content, content);
    const QByteArray packed = PackLzh(blob);
    ASSERT_TRUE(packed.startsWith("LZH"));
    const TMailBlob unpacked = ReadMailBlob(packed);
    EXPECT_EQ(unpacked.Body, QByteArray("Тело"));
    EXPECT_EQ(unpacked.Files.at(0).Content, content);
}

TEST(MailBlob, DamagedBlobsAreErrors) {
    for (const char* hex : {"", "020000", "05000000 4869", "FFFFFFFF", "00000000 07000000 612E74",
                            "00000000 07000000 612E7478740D0A", "00000000 07000000 612E7478740D0A 04000000 7879",
                            "00000000 07000000 612E7478740D0A 00000080"}) {
        EXPECT_THROW(ReadMailBlob(Hex(hex)), EMailBlobError) << hex;
    }
}

TEST(MailBlob, FilesAreFoundByPathOrByNameInAnyCase) {
    const TMailBlob blob =
        ReadMailBlob(WriteMailBlob({}, "C:\\Docs\\Invoice.RTF\r\n/home/u/a.txt\r\n", {"rtf", "txt"}));
    ASSERT_TRUE(blob.Find(QStringLiteral("c:\\docs\\invoice.rtf")));
    EXPECT_EQ(blob.Find(QStringLiteral("invoice.rtf"))->Content, QByteArray("rtf"));
    EXPECT_EQ(blob.Find(QStringLiteral("A.TXT"))->Content, QByteArray("txt"));
    EXPECT_EQ(blob.Find(QStringLiteral("other.txt")), nullptr);
    EXPECT_EQ(blob.Files[0].FileName(), QStringLiteral("Invoice.RTF"));
}

TEST(MailBlob, ListLinesFollowAnyLineBreak) {
    EXPECT_EQ(ListLines("a\r\nb\nc\rd"), (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_EQ(ListLines("a\r\n\r\n"), (QList<QByteArray>{"a", ""}));
    EXPECT_TRUE(ListLines("").isEmpty());
}

} // namespace
