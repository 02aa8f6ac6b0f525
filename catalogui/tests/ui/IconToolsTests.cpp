/*
 * Checks reading, writing and editing of icons against files built in memory by IconFile, so the
 * expected bytes, sizes and colours are known. Load feeds bytes through a buffer to the icon; the
 * tests then save it again and compare, or look at its image list. Two kinds of failure are kept
 * apart for TAdvancedIcon: a refused header makes loading return false, while a directory or block
 * that does not fit the file throws EReadError.
 */
#include "catalogui/AdvancedIcon.h"
#include "catalogui/IconTools.h"

#include "IconFiles.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A directory of 6 + 3 * 16 = 54 bytes, then blocks of 1128, 4264 and 9640 bytes. The first block
// is 40 header bytes, 16 * 16 * 4 = 1024 of pixels and 16 mask rows of 4.
const QByteArray ThreeImages = IconFile({{16, Qt::red}, {32, Qt::green}, {48, Qt::blue}});

// Takes the bytes by value because QBuffer wants a modifiable array; an EReadError passes through
// to the caller.
bool Load(TAdvancedIcon& icon, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return icon.LoadFromStream(buffer);
}

quint32 U32(const QByteArray& bytes, qint64 at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

TEST(AdvancedIcon, AThreeImageFileIsWrittenBackByteForByte) {
    QTemporaryDir dir;
    const QString source = dir.filePath("three.ico"), copy = dir.filePath("copy.ico");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ThreeImages);
    file.close();

    TAdvancedIcon icon;
    ASSERT_TRUE(icon.LoadFromFile(source));
    ASSERT_EQ(icon.Images().Count(), 3);
    EXPECT_EQ(icon.Images().GetIconImage(2)->Width(), 48);
    icon.SaveToFile(copy);
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes, ThreeImages);
    EXPECT_EQ(U32(bytes, 6 + 12), 54u); // the first block right after the third entry
}

TEST(AdvancedIcon, SavingAfterOtherBytesCountsOffsetsFromTheHeader) {
    TAdvancedIcon icon;
    ASSERT_TRUE(Load(icon, ThreeImages));
    QByteArray target(10, 'x');
    QBuffer buffer(&target);
    buffer.open(QIODevice::ReadWrite);
    // The icon starts at byte 10, yet its first block offset must still read 54, not 64, for the
    // tail to equal ThreeImages.
    buffer.seek(10);
    icon.SaveToStream(buffer);
    EXPECT_EQ(target.left(10), QByteArray(10, 'x'));
    EXPECT_EQ(target.mid(10), ThreeImages);

    // Read back from the same place.
    buffer.seek(10);
    TAdvancedIcon again;
    ASSERT_TRUE(again.LoadFromStream(buffer));
    EXPECT_EQ(again.SaveToBytes(), ThreeImages);
}

TEST(AdvancedIcon, RefusedHeadersAndCorruptFiles) {
    TAdvancedIcon icon;
    EXPECT_FALSE(Load(icon, IconFile({{32, Qt::red}}, 2))) << "a cursor file";
    QByteArray reserved = ThreeImages;
    reserved[0] = 1;
    EXPECT_FALSE(Load(icon, reserved));
    // Four bytes end inside the 6-byte header.
    EXPECT_FALSE(Load(icon, ThreeImages.left(4)));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray beyondEnd = ThreeImages;
    // Offset field of the second entry: a block starting exactly at the file's end has no bytes
    // left.
    qToLittleEndian<quint32>(quint32(ThreeImages.size()), beyondEnd.data() + 6 + 16 + 12);
    QByteArray noData = ThreeImages;
    qToLittleEndian<quint32>(0, noData.data() + 6 + 8);
    QByteArray huge = ThreeImages;
    // Added to the offset 54 in 32 bits, this size would wrap to 38 and look as if it fitted; it
    // has to throw all the same.
    qToLittleEndian<quint32>(0xFFFFFFF0u, huge.data() + 6 + 8);
    QByteArray manyEntries = ThreeImages;
    // 65535 entries would need 6 + 16 * 65535 = 1048566 bytes of directory.
    qToLittleEndian<quint16>(0xFFFF, manyEntries.data() + 4);
    QByteArray shortHeader = IconFile({{16, Qt::red}});
    qToLittleEndian<quint32>(20, shortHeader.data() + 6 + 8);
    // The last case, 30 bytes, holds the header, one whole entry and 8 bytes of the second.
    for (const Case& c : {Case{"block beyond the end", beyondEnd}, Case{"empty block", noData},
                          Case{"absurd block size", huge}, Case{"entries beyond the end", manyEntries},
                          Case{"block shorter than its bitmap header", shortHeader},
                          Case{"directory cut short", ThreeImages.left(30)}}) {
        EXPECT_THROW(Load(icon, c.bytes), EReadError) << c.name;
    }
}

TEST(AdvancedIcon, ListOperations) {
    TAdvancedIcon icon;
    ASSERT_TRUE(Load(icon, IconFile({{48, Qt::blue}, {16, Qt::red}, {32, Qt::green}})));
    TIconImageList& list = icon.Images();
    EXPECT_EQ(list.Capacity(), 3);
    list.SetCapacity(1);
    EXPECT_EQ(list.Capacity(), 3) << "never below the count";
    list.SortByResolution();
    EXPECT_EQ(list.GetIconImage(0)->Width(), 16);
    EXPECT_EQ(list.GetIconImage(2)->Width(), 48);
    EXPECT_EQ(list.GetIconImage(3), nullptr);
    EXPECT_EQ(icon.BestImage(32), 1);

    TAdvancedIcon copy;
    copy.Assign(icon);
    EXPECT_EQ(copy.SaveToBytes(), icon.SaveToBytes());

    TAdvancedIcon other;
    // The image is moved, not copied: `icon` drops from three to two.
    other.Images().AddFromIconImageList(icon, 0);
    EXPECT_EQ(icon.Images().Count(), 2);
    ASSERT_EQ(other.Images().Count(), 1);
    EXPECT_EQ(other.Images().GetIconImage(0)->Width(), 16);
    other.Images().AddFromIconImageList(icon, 5);
    EXPECT_EQ(other.Images().Count(), 1);
    other.Images().Delete(0);
    EXPECT_EQ(other.Images().Count(), 0);
    // An empty list gives no bytes at all, not a header with a zero count.
    EXPECT_TRUE(other.SaveToBytes().isEmpty());
}

TEST(AdvancedIcon, ResourceNamesArePlainNames) {
    TAdvancedIcon icon;
    EXPECT_FALSE(icon.LoadFromResource(QStringLiteral(":/icons"), QStringLiteral("../secret")));
    EXPECT_FALSE(icon.LoadFromResource(QStringLiteral("/etc"), QStringLiteral("passwd")));
    EXPECT_FALSE(icon.LoadFromResourceID(QStringLiteral(":/icons"), 7)) << "no such resource";
}

TEST(HiResIcon, ReportsTheTrueSizeOfItsPicture) {
    THiResIcon large;
    // Without a picture the width falls back to the standard size.
    EXPECT_EQ(large.GetWidth(), THiResIcon::StandardIconSize());
    large.LoadFromBytes(IconFile({{32, Qt::green}}));
    EXPECT_EQ(large.GetWidth(), 32);
    EXPECT_EQ(large.GetHeight(), 32);
    // Away from the bottom-left pixel, which IconFile makes transparent.
    EXPECT_EQ(large.Picture().pixelColor(5, 5), QColor(Qt::green));

    THiResIcon small;
    small.LoadFromBytes(IconFile({{16, Qt::red}}));
    EXPECT_EQ(small.GetWidth(), 16);
    EXPECT_EQ(small.Bytes(), IconFile({{16, Qt::red}}));

    // A file that is no icon leaves the icon as it was.
    EXPECT_THROW(small.LoadFromBytes(QByteArray("GIF89a")), EReadError);
    EXPECT_EQ(small.GetWidth(), 16);

    TAdvancedIcon three;
    ASSERT_TRUE(Load(three, ThreeImages));
    std::unique_ptr<THiResIcon> image = three.Images().GetIconImage(2)->GetIcon();
    EXPECT_EQ(image->GetWidth(), 48);
}
