#pragma once
// The catalog's own pictures: an image list component kept in the root of a catalog and written
// into the catalog stream as a component stream (class name "TImageList"). Document nodes pick
// their picture from it by image index (QzContentNodes.h).
//
// Stream: the published Width and Height (16 unless set), then the defined binary property
// "Bitmap": a 32-bit little-endian count, then each picture as Width x Height pixels of 32-bit
// ARGB, rows from the top, each pixel little-endian. A "Bitmap" whose size is not exactly that
// raises EReadError; nothing is allocated beyond the bytes present.

#include <corelib/Components.h>

#include <QImage>
#include <vector>

class TContentsImageList : public TComponent {
    VORNA_PERSISTENT(TContentsImageList)

    explicit TContentsImageList(TComponent* owner = nullptr);

    // 1 to 256 pixels (EConvertError otherwise); changing the size clears the pictures.
    int Width() const noexcept { return m_width; }
    void SetWidth(int width);
    int Height() const noexcept { return m_height; }
    void SetHeight(int height);

    int Count() const noexcept { return int(m_images.size()); }
    // The picture at the list's size (cut, or padded with transparent pixels, at the right and
    // bottom; a null image adds a transparent one); answers its index.
    int Add(const QImage& image);
    // A null image outside the list.
    QImage Image(int index) const;
    void Clear() { m_images.clear(); }

    // From another image list: its size and pictures.
    void Assign(const TPersistent& source) override;
    void DefineProperties(TFiler& filer) override;

private:
    void ReadBitmap(QIODevice& stream);
    void WriteBitmap(QIODevice& stream) const;

    int m_width = 16;
    int m_height = 16;
    std::vector<QImage> m_images;
};
