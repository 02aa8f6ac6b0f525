#pragma once
// The platform's image list: pictures of one size (16x16 unless told), each kept with its
// transparency, drawn by index.

#include <QColor>
#include <QImage>
#include <QObject>
#include <vector>

class QPainter;

class TCustomImageList : public QObject {
    Q_OBJECT
public:
    explicit TCustomImageList(QObject* owner = nullptr, int width = 16, int height = 16);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // A new size empties the list: its pictures were kept at the old one.
    virtual void SetSize(int width, int height);
    int Count() const { return static_cast<int>(m_images.size()); }

    // Adds the picture at the list's size (cut or padded at the right and bottom); answers its index.
    int Add(const QImage& image);
    // The same with the pixels of `maskColor` made transparent.
    int AddMasked(const QImage& image, const QColor& maskColor);
    // The same at position `index`; an index below 0 or not below Count() appends. Answers the
    // picture's index.
    int Insert(int index, const QImage& image);
    int InsertMasked(int index, const QImage& image, const QColor& maskColor);
    // Removes picture `index`; EListError outside the list.
    void Delete(int index);
    void Clear();
    // Picture `index` at the list's size; a null image for an index out of range.
    QImage Image(int index) const;
    // Draws picture `index` with its top-left corner at (x, y); nothing for an index out of range.
    void Draw(QPainter& painter, int x, int y, int index) const;

Q_SIGNALS:
    // Pictures were added or removed, or the size changed.
    void Changed();

private:
    int m_width;
    int m_height;
    std::vector<QImage> m_images;
};
