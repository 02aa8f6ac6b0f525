/*
 * Checks how a file or stream becomes a blob, a byte-array variant holding a 16-byte GUID and then
 * the content, and how it is written out again. Each test gets its own temporary directory, where
 * Write makes the inputs and Read fetches what was left behind. The tests cover the round trip,
 * the replacing of longer old content, blobs that must leave the target untouched, and failures
 * that raise. Writing answers the blob's GUID, or NULL_GUID for a blob or stream it can't use.
 */
#include "corelib/GuidForms.h"
#include "corelib/VarContents.h"

#include <variant/Exceptions.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr TGUID kCatalog = TGUID::Parse("{6A1F0C2E-93B4-4D7A-8E21-5C0F9D3B7A10}");

class VarContentsTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        // The marker keeps a file that can't be opened apart from an empty one, which reads as an
        // empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

TEST_F(VarContentsTest, BlobIsTheGuidFollowedByTheFile) {
    const Variant empty = VarFromContentsFile(Write("empty.svr", {}), kCatalog);
    EXPECT_EQ(empty.Bytes(), kCatalog.ToBytes());
    EXPECT_EQ(empty.LowBound(), 0);

    // The explicit length keeps the bytes after the zero: 14 for the seven Cyrillic letters in
    // UTF-8, 1 for the zero and 5 for "bytes" make 20.
    const QByteArray content("каталог\0bytes", 20);
    const Variant blob = VarFromContentsFile(Write("tree.svr", content), kCatalog);
    EXPECT_EQ(blob.Bytes(), kCatalog.ToBytes() + content);

    const QString copy = dir.filePath("copy.svr");
    EXPECT_EQ(VarToContentsFile(blob, copy), kCatalog);
    EXPECT_EQ(Read(copy), content);

    QBuffer source;
    source.setData(content);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(VarFromContentsStream(&source, NULL_GUID).Bytes(), QByteArray(16, '\0') + content);
    EXPECT_TRUE(VarFromContentsStream(nullptr, kCatalog).IsEmpty());
}

TEST_F(VarContentsTest, WritingReplacesTheWholeOldContent) {
    const Variant blob = Variant::FromBytes(kCatalog.ToBytes() + "new", 1);  // low bound taken as 0
    QBuffer buffer;
    buffer.setData("a much longer old content");
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    // Starting at position 5 shows that the result doesn't depend on where the stream stood: no
    // old bytes remain before or after "new".
    buffer.seek(5);
    EXPECT_EQ(VarToContentsStream(blob, &buffer), kCatalog);
    EXPECT_EQ(buffer.data(), QByteArray("new"));

    const QString path = Write("old.svr", "a much longer old content");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_EQ(VarToContentsStream(blob, &file), kCatalog);
    // Closing flushes the file's buffer before Read opens the same path a second time.
    file.close();
    EXPECT_EQ(Read(path), QByteArray("new"));

    EXPECT_EQ(VarToContentsFile(blob, path), kCatalog);
    EXPECT_EQ(Read(path), QByteArray("new"));
}

TEST_F(VarContentsTest, InvalidBlobsWriteNothing) {
    // The 15-byte blob is one byte short of a GUID.
    const Variant invalid[] = {Variant(), Variant::Null(), Variant(5), Variant::FromBytes(QByteArray(15, 'g')),
                               Variant::ArrayOf({1, 2})};
    const QString path = Write("keep.svr", "keep");
    for (const Variant& v : invalid) {
        QBuffer buffer;
        buffer.setData("keep");
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
        EXPECT_EQ(VarToContentsStream(v, &buffer), NULL_GUID);
        EXPECT_EQ(buffer.data(), QByteArray("keep"));
        EXPECT_EQ(VarToContentsFile(v, path), NULL_GUID);
        EXPECT_EQ(Read(path), QByteArray("keep"));
        // Standing before the write, this checks the previous round; the check after the loop
        // covers the last one.
        EXPECT_FALSE(QFile::exists(dir.filePath("never.svr")));
        VarToContentsFile(v, dir.filePath("never.svr"));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("never.svr")));
    EXPECT_EQ(VarToContentsStream(Variant::FromBytes(kCatalog.ToBytes()), nullptr), NULL_GUID);

    // Exactly the GUID is a valid blob of an empty file.
    EXPECT_EQ(VarToContentsFile(Variant::FromBytes(kCatalog.ToBytes()), path), kCatalog);
    EXPECT_EQ(Read(path), QByteArray());
}

TEST_F(VarContentsTest, ReadFailuresRaise) {
    EXPECT_THROW(VarFromContentsFile(dir.filePath("missing.svr"), kCatalog), EStreamError);
    QBuffer source;
    source.setData("0123456789");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    source.seek(4);  // the size is read from here on: the read comes up short
    // The buffer holds 10 bytes, but only 6 lie after position 4.
    EXPECT_THROW(VarFromContentsStream(&source, kCatalog), EReadError);
    QBuffer closed;
    EXPECT_THROW(VarFromContentsStream(&closed, kCatalog), EReadError);
    // The blob itself is valid, so the error comes from the missing directory.
    EXPECT_THROW(VarToContentsFile(Variant::FromBytes(kCatalog.ToBytes()), dir.filePath("no/such/dir/x.svr")),
                 EStreamError);
}

}  // namespace
