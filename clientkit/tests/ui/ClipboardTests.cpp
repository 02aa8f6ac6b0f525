/*
 * Checks that a stream put on the clipboard under a format number comes back byte for byte under
 * that number, and that another number yields nothing. The source and target are in-memory
 * buffers, and both directions share the application's one clipboard.
 */
#include "clientkit/ClientUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

TEST(ClipboardStreams, PutAndGetBackUnderTheFormatsOwnType) {
    QBuffer source;
    // The length is explicit because the data starts with a zero byte: 2 bytes and four Cyrillic
    // letters of 2 bytes each make 10.
    source.setData(QByteArray("\x00\x01узел", 10));
    source.open(QIODevice::ReadOnly);
    source.seek(4); // the whole stream goes, wherever it stands
    PutStreamToClipboard(0xC101, source);
    // The type ends in the format number in decimal: 0xC101 is 49409.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("application/x-vorna-clipboard-49409"));

    QBuffer target;
    target.open(QIODevice::ReadWrite);
    // Leaves the target at position 4, so the stream must land after "head" and not over it.
    target.write("head");
    GetStreamFromClipboard(0xC101, target);
    EXPECT_EQ(target.data(), QByteArray("head") + source.data());

    QBuffer other;
    other.open(QIODevice::ReadWrite);
    GetStreamFromClipboard(0xC102, other);
    EXPECT_TRUE(other.data().isEmpty());
}

} // namespace
