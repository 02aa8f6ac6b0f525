#pragma once
// Unit IconTools: an icon that knows the true size of its picture, so that a 16x16 icon can be told
// from a large one whatever size the system's standard icon has.

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;
class QPainter;
class QRect;

class THiResIcon {
public:
    // Width and height start as the standard icon size of the desktop.
    THiResIcon();

    bool Empty() const noexcept { return m_picture.isNull(); }
    // The icon file the icon was loaded from (empty when made from a picture).
    const QByteArray& Bytes() const noexcept { return m_bytes; }
    // The picture: for an icon file, its image nearest the standard icon size, the richest in
    // colours among equals. A file that holds no readable icon raises EReadError and leaves the
    // icon as it was.
    void LoadFromFile(const QString& fileName);
    void LoadFromBytes(const QByteArray& bytes);
    // One picture (an image of a multi-image icon).
    void SetPicture(const QImage& picture);
    const QImage& Picture() const noexcept { return m_picture; }
    void Clear();

    // Marks the size as stale (the picture changed).
    void Changed() { m_stale = true; }
    // Refreshes a stale size from the picture: its width is both the width and the height.
    void GetIconSizeInfo();
    int GetWidth();
    int GetHeight();
    // At the rectangle's top-left corner, in the true size.
    void Draw(QPainter& painter, const QRect& rect);

    // The standard icon size of the desktop (32 without one).
    static int StandardIconSize();

private:
    QByteArray m_bytes;
    QImage m_picture;
    int m_width;
    int m_height;
    bool m_stale = false;
};

// An icon file larger than this is not read: icon files hold a few images of at most 256x256.
inline constexpr qint64 MaxIconFileSize = 16 * 1024 * 1024;
