#pragma once
// One image of an icon with several images: its directory fields and its data block as an icon
// file holds them (IconTypes.h), and the picture made from the block on first use.

#include "catalogui/IconTypes.h"

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QImage>
#include <memory>
#include <optional>

class QIODevice;
class QPainter;
class THiResIcon;

class TIconImage {
public:
    TIconImage() = default;
    // A copy, including the picture when the other image has made it.
    TIconImage(const TIconImage& other) = default;
    TIconImage& operator=(const TIconImage&) = delete;
    virtual ~TIconImage() = default;

    quint8 Width() const noexcept { return m_entry.Width; }
    quint8 Height() const noexcept { return m_entry.Height; }
    quint8 ColorCount() const noexcept { return m_entry.ColorCount; }
    quint8 Reserved() const noexcept { return m_entry.Reserved; }
    quint16 Planes() const noexcept { return m_entry.Planes; }
    quint16 BitCount() const noexcept { return m_entry.BitCount; }
    quint32 DataSize() const noexcept { return m_entry.DataSize; }
    const QByteArray& Data() const noexcept { return m_data; }
    // The directory entry of the image, with data offset 0.
    TIconDirEntry Entry() const;

    // The picture of the data block (at the image's true size); a null image when the block
    // cannot be decoded.
    const QImage& GetHandle() const;
    // A new icon holding this image alone.
    std::unique_ptr<THiResIcon> GetIcon() const;
    void Draw(QPainter& painter, int x, int y) const;
    // The data block, as stored.
    void WriteIconDataToStream(QIODevice& stream) const;
    // Width and height from the data block: the smaller of the bitmap's width and half its
    // height (the stored height covers the pixels and the mask); a PNG block gives its own size.
    void CorrectIconSize();

protected:
    TIconDirEntry m_entry;
    QByteArray m_data;

private:
    mutable std::optional<QImage> m_handle;
};

// An image read from an icon file: one directory entry at the device's position, then its data
// block at the entry's offset counted from `origin` (where the file begins on the device); the
// device is left just after the entry. A short entry, a data size of 0 or above MaxIconDataSize,
// a block beyond the end of the device or a block too short for its bitmap header raises
// EReadError "Файл иконки повреждён".
class TFileIconImage : public TIconImage {
public:
    explicit TFileIconImage(QIODevice& stream, qint64 origin = 0);
};
