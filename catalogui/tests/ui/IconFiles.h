#pragma once
// Icon files made by the tests: images of 32-bit pixels (a bitmap header, the pixels bottom-up,
// an all-opaque mask), one colour each with the bottom-left pixel transparent, as drawn icons have it, with
// sequential data blocks after the directory.

#include <QByteArray>
#include <QColor>
#include <QtEndian>
#include <vector>

struct TestIconImage {
    int size;
    QColor colour;
};

inline QByteArray IconDataBlock(int size, const QColor& colour) {
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray data(40, '\0');
    auto* h = reinterpret_cast<uchar*>(data.data());
    qToLittleEndian<quint32>(40, h);
    qToLittleEndian<qint32>(size, h + 4);
    qToLittleEndian<qint32>(size * 2, h + 8);
    qToLittleEndian<quint16>(1, h + 12);
    qToLittleEndian<quint16>(32, h + 14);
    for (int i = 0; i < size * size; ++i) {
        const char alpha = i == 0 ? 0 : char(0xFF); // rows bottom-up: the first pixel is bottom-left
        const char pixel[4] = {char(colour.blue()), char(colour.green()), char(colour.red()), alpha};
        data.append(pixel, 4);
    }
    data.append(QByteArray(maskStride * size, '\0'));
    return data;
}

// `type` 1 is an icon, 2 a cursor file.
inline QByteArray IconFile(const std::vector<TestIconImage>& images, quint16 type = 1) {
    const int count = int(images.size());
    QByteArray file(6 + 16 * count, '\0');
    qToLittleEndian<quint16>(type, file.data() + 2);
    qToLittleEndian<quint16>(quint16(count), file.data() + 4);
    for (int i = 0; i < count; ++i) {
        const QByteArray data = IconDataBlock(images[i].size, images[i].colour);
        auto* e = reinterpret_cast<uchar*>(file.data()) + 6 + 16 * i;
        e[0] = e[1] = uchar(images[i].size % 256);
        qToLittleEndian<quint16>(1, e + 4);
        qToLittleEndian<quint16>(32, e + 6);
        qToLittleEndian<quint32>(quint32(data.size()), e + 8);
        qToLittleEndian<quint32>(quint32(file.size()), e + 12);
        file += data;
    }
    return file;
}
