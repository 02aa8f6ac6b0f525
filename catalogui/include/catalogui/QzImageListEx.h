#pragma once
// An image list that takes pictures of any size into its fixed-size cells: a part of a picture
// is scaled to fit the cell, a picture of another size is centred on a cell filled with the fill
// colour (a larger one cropped equally on both sides), and the fill colour is the mask colour of
// what is inserted, so it shows as transparent.
//
// Insertion indexes: a picture goes to position `index`; an index below 0 or not below the count
// appends.

#include <coreui/Colors.h>
#include <coreui/ImgList.h>
#include <variant/Exceptions.h>

#include <QColor>
#include <QImage>
#include <QRect>

// A picture that cannot be read or is of a format the system does not take.
VORNA_EXCEPTION(EInvalidGraphic, Exception)

class TQzImageListEx : public TCustomImageList {
    Q_OBJECT
public:
    explicit TQzImageListEx(QObject* owner = nullptr, int width = 16, int height = 16);

    // clNone (the default) or clDefault: no background colour of its own.
    TColor BkColor() const noexcept { return m_bkColor; }
    void SetBkColor(TColor color) { m_bkColor = color; }

    // The whole bitmap as one image.
    void InsertBitmap(int index, const QImage& bitmap);
    // The part of the bitmap inside `rect` (the corners in any order; parts outside the bitmap
    // show the fill colour), scaled to fit the cell; nothing for an empty rectangle.
    void InsertBitmap(int index, const QImage& bitmap, const QRect& rect);
    // Cuts the bitmap into cells, row by row, left to right, and inserts them at index, index + 1,
    // ...: all of them, or the first `count` when it is below their number. A count above their
    // number adds magenta placeholders (a rectangle with both diagonals) for the missing ones. A
    // negative count inserts the whole bitmap as one image. Answers the number inserted (0 for a
    // null bitmap or a cell size not above 0).
    int InsertBitmaps(int index, const QImage& bitmap, int cellWidth, int cellHeight, int count = 0);
    // Moves image `from` to position `to`; EListError when `from` is not in the list.
    void Move(int from, int to);
    // The factor that fits a source into width x height: the smaller of the two ratios, 0 for an
    // empty source, exactly 1 within 0.01 of it.
    static double Scale(int width, int height, int sourceWidth, int sourceHeight);

    // The background colour; else the colour of an owning widget; else the shadow of the button
    // face.
    QColor FillColor() const;
    // The colour with its luminance lowered by 50 on the 0..240 scale.
    static QColor ShadowColor(const QColor& color);
    // The colour of the placeholders (and their mask colour).
    static QColor PlaceholderColor() { return QColor(0xFF, 0x00, 0xFF); }

private:
    // Centres the picture on a cell when its size differs, then inserts with the fill colour as
    // mask colour.
    void Place(int index, const QImage& picture, const QColor& fill);
    // The index after `index` for the next insertion.
    int Next(int index) const;

    TColor m_bkColor = clNone;
};
