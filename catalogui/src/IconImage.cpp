/*
 * Reads single images out of an icon stream and decodes them on demand. TFileIconImage takes a
 * directory entry and the data it points to, then CorrectIconSize replaces the entry's size with
 * the one in the image's own header. GetHandle wraps entry and data into a one-image icon file,
 * lets Qt decode it and keeps the result for drawing and for GetIcon. Damaged input raises
 * EReadError.
 */
#include "catalogui/IconImage.h"

#include "catalogui/IconTools.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr qint64 BitmapInfoHeaderSize = 40;
constexpr int MaxIconSide = 256;
const QByteArray PngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
// The signature takes 8 bytes, the chunk length 4 and the chunk type 4, so the width starts at 16
// and the height 4 bytes later.
constexpr qint64 PngWidthField = 16; // in the IHDR chunk, big-endian
constexpr qint64 PngHeightField = 20;

[[noreturn]] void Corrupt(const QString& what) {
    throw EReadError(QStringLiteral("Файл иконки повреждён: %1").arg(what));
}

QByteArray ReadExactly(QIODevice& stream, qint64 size, const QString& what) {
    QByteArray bytes = stream.read(size);
    if (bytes.size() != size) Corrupt(what);
    return bytes;
}

// One image as a whole icon file, which the image reader decodes.
QByteArray SingleImageFile(const TIconDirEntry& entry, const QByteArray& data) {
    // The zero fill also supplies the reserved first word of the header, which is not written
    // below.
    QByteArray file(IconHeaderSize + IconDirEntrySize, '\0');
    uchar* p = reinterpret_cast<uchar*>(file.data());
    qToLittleEndian<quint16>(iftIcon, p + 2);
    qToLittleEndian<quint16>(1, p + 4);
    p += IconHeaderSize;
    p[0] = entry.Width;
    p[1] = entry.Height;
    p[2] = entry.ColorCount;
    p[3] = entry.Reserved;
    qToLittleEndian<quint16>(entry.Planes, p + 4);
    qToLittleEndian<quint16>(entry.BitCount, p + 6);
    qToLittleEndian<quint32>(quint32(data.size()), p + 8);
    // The file holds only header and entry at this point, so its size is exactly where the
    // appended data will start.
    qToLittleEndian<quint32>(quint32(file.size()), p + IconDirEntryOffsetField);
    return file + data;
}

} // namespace

TIconDirEntry TIconImage::Entry() const {
    TIconDirEntry entry = m_entry;
    // The offset has meaning only in the file the image was read from, so the copy handed out
    // carries 0.
    entry.DataOffset = 0;
    return entry;
}

const QImage& TIconImage::GetHandle() const {
    // A failed decode is kept as well, as a null image, and is not tried again until
    // CorrectIconSize resets it.
    if (!m_handle) m_handle = QImage::fromData(SingleImageFile(m_entry, m_data), "ICO");
    return *m_handle;
}

std::unique_ptr<THiResIcon> TIconImage::GetIcon() const {
    auto icon = std::make_unique<THiResIcon>();
    icon->SetPicture(GetHandle());
    return icon;
}

void TIconImage::Draw(QPainter& painter, int x, int y) const {
    // The size bytes cannot hold 256, so a stored 0 stands for it.
    const int width = m_entry.Width ? m_entry.Width : MaxIconSide;
    const int height = m_entry.Height ? m_entry.Height : MaxIconSide;
    painter.drawImage(QRect(x, y, width, height), GetHandle());
}

void TIconImage::WriteIconDataToStream(QIODevice& stream) const {
    if (stream.write(m_data) != m_data.size()) throw EWriteError(QStringLiteral("Ошибка записи потока"));
}

void TIconImage::CorrectIconSize() {
    qint64 width = 0;
    qint64 height = 0;
    const auto* p = reinterpret_cast<const uchar*>(m_data.constData());
    if (m_data.startsWith(PngSignature)) {
        if (m_data.size() < PngHeightField + 4) Corrupt(QStringLiteral("неполный заголовок PNG"));
        width = qFromBigEndian<quint32>(p + PngWidthField);
        height = qFromBigEndian<quint32>(p + PngHeightField);
    } else {
        if (m_data.size() < BitmapInfoHeaderSize) Corrupt(QStringLiteral("неполный заголовок изображения"));
        width = qFromLittleEndian<qint32>(p + 4);
        height = qFromLittleEndian<qint32>(p + 8) / 2; // the stored height covers the mask too
    }
    // The entry is made square from the smaller side: 48 by 32 becomes 32. A bitmap with a
    // negative height ends up below 1 and is refused.
    const qint64 side = std::min(width, height);
    if (side < 1 || side > MaxIconSide) Corrupt(QStringLiteral("размер изображения %1").arg(side));
    // 256 is stored as 0.
    m_entry.Width = m_entry.Height = quint8(side);
    // The entry's size goes into the file that GetHandle decodes, so a picture made with the old
    // size is dropped.
    m_handle.reset();
}

// Expects the stream at a directory entry and leaves it just behind that entry, so entries can be
// read one after another. `origin` is the stream position from which data offsets count.
TFileIconImage::TFileIconImage(QIODevice& stream, qint64 origin) {
    const QByteArray entry = ReadExactly(stream, IconDirEntrySize, QStringLiteral("неполный каталог"));
    const auto* p = reinterpret_cast<const uchar*>(entry.constData());
    m_entry.Width = p[0];
    m_entry.Height = p[1];
    m_entry.ColorCount = p[2];
    m_entry.Reserved = p[3];
    m_entry.Planes = qFromLittleEndian<quint16>(p + 4);
    m_entry.BitCount = qFromLittleEndian<quint16>(p + 6);
    m_entry.DataSize = qFromLittleEndian<quint32>(p + 8);
    m_entry.DataOffset = qFromLittleEndian<quint32>(p + IconDirEntryOffsetField);
    // The size is checked before the data is read, so a damaged entry cannot ask for a huge
    // buffer.
    if (m_entry.DataSize == 0 || m_entry.DataSize > MaxIconDataSize)
        Corrupt(QStringLiteral("размер данных %1").arg(m_entry.DataSize));
    const qint64 after = stream.pos();
    // `origin` is 64 bits wide, so a very large offset cannot wrap around and slip past the end
    // check.
    const qint64 start = origin + m_entry.DataOffset;
    if (stream.isSequential() || start + m_entry.DataSize > stream.size() || !stream.seek(start))
        Corrupt(QStringLiteral("данные за концом файла"));
    m_data = ReadExactly(stream, m_entry.DataSize, QStringLiteral("данные за концом файла"));
    if (!stream.seek(after)) Corrupt(QStringLiteral("ошибка позиционирования"));
    CorrectIconSize();
}
