#pragma once
// The platform's image list: pictures of one size (16x16 unless told), each kept with its
// transparency, drawn by index.

#include <QColor>
#include <QImage>
#include <QObject>
#include <vector>

class QPainter;

class TCustomImageList : public QObject {
public:
    explicit TCustomImageList(QObject* owner = nullptr, int width = 16, int height = 16);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return static_cast<int>(m_images.size()); }

    // Adds the picture at the list's size (cut or padded at the right and bottom); answers its index.
    int Add(const QImage& image);
    // The same with the pixels of `maskColor` made transparent.
    int AddMasked(const QImage& image, const QColor& maskColor);
    void Clear();
    // Draws picture `index` with its top-left corner at (x, y); nothing for an index out of range.
    void Draw(QPainter& painter, int x, int y, int index) const;

private:
    int m_width;
    int m_height;
    std::vector<QImage> m_images;
};
