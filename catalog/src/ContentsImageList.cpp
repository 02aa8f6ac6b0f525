/*
 * Holds a list of equally sized ARGB32 pictures and streams it as a component with a size and one
 * binary property. Add brings each picture to the list's width and height, and the bitmap reader
 * and writer count on that, because the stream carries no size for single pictures. A change of
 * size therefore empties the list, and Width and Height have to be set before the bitmap is read.
 */
#include "catalog/ContentsImageList.h"

#include <corelib/Filer.h>

#include <QIODevice>
#include <QtEndian>

namespace {

// Also bounds the arithmetic in ReadBitmap: a picture takes at most 256 * 256 * 4 = 262144 bytes,
// so even the largest 32-bit count times that fits in a qint64.
constexpr int MaxSide = 256;

void CheckSide(int value) {
    if (value < 1 || value > MaxSide)
        throw EConvertError(QStringLiteral("Недопустимый размер картинки списка: %1 (допустимо от 1 до %2)")
                                .arg(value)
                                .arg(MaxSide));
}

} // namespace

const TClassInfo& TContentsImageList::StaticClass() {
    using T = TContentsImageList;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TImageList"), &TComponent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Width"), TypeInfoOf<int>(), &T::Width, &T::SetWidth)
            .Default(16)
            .Property(QStringLiteral("Height"), TypeInfoOf<int>(), &T::Height, &T::SetHeight)
            .Default(16)
            .Build();
    return info;
}

TContentsImageList::TContentsImageList(TComponent* owner) : TComponent(owner) {}

void TContentsImageList::SetWidth(int width) {
    CheckSide(width);
    // Setting the same width again keeps the pictures; only a real change drops them.
    if (width == m_width) return;
    m_width = width;
    Clear();
}

void TContentsImageList::SetHeight(int height) {
    CheckSide(height);
    if (height == m_height) return;
    m_height = height;
    Clear();
}

int TContentsImageList::Add(const QImage& image) {
    // Crops or pads at the right and bottom, without scaling: in a 16x16 list a 24x10 picture
    // loses columns 16 to 23 and gets transparent rows 10 to 15.
    QImage picture = image.convertToFormat(QImage::Format_ARGB32).copy(0, 0, m_width, m_height);
    // A null image still takes a place, as a transparent picture, so the indexes of later ones do
    // not shift.
    if (picture.isNull()) {
        picture = QImage(m_width, m_height, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    }
    m_images.push_back(std::move(picture));
    return Count() - 1;
}

QImage TContentsImageList::Image(int index) const {
    return index >= 0 && index < Count() ? m_images[size_t(index)] : QImage();
}

void TContentsImageList::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TContentsImageList*>(&source);
    if (!other) return TComponent::Assign(source);
    // The fields are set directly, since the sizes and pictures taken over already fit each other.
    m_width = other->m_width;
    m_height = other->m_height;
    m_images = other->m_images;
}

void TContentsImageList::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        QStringLiteral("Bitmap"), [this](QIODevice& stream) { ReadBitmap(stream); },
        [this](QIODevice& stream) { WriteBitmap(stream); }, !m_images.empty());
}

// A little-endian count, then the pictures row by row from the top, each pixel as blue, green,
// red, alpha. Two 16x16 pictures take 4 + 2 * 1024 = 2052 bytes.
void TContentsImageList::WriteBitmap(QIODevice& stream) const {
    TWriter writer(stream);
    const quint32 count = qToLittleEndian(quint32(m_images.size()));
    writer.Write(&count, 4);
    QByteArray row(qsizetype(m_width) * 4, Qt::Uninitialized);
    for (const QImage& image : m_images) {
        for (int y = 0; y < m_height; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < m_width; ++x)
                qToLittleEndian(quint32(pixels[x]), row.data() + 4 * x);
            writer.Write(row);
        }
    }
}

void TContentsImageList::ReadBitmap(QIODevice& stream) {
    TReader reader(stream);
    char countBytes[4];
    reader.Read(countBytes, 4);
    const qint64 count = qFromLittleEndian<quint32>(countBytes);
    const qint64 pictureSize = qint64(m_width) * m_height * 4;
    // Checked before anything is reserved, so a damaged count cannot ask for more memory than the
    // data accounts for. The pictures must fill the stream to its end.
    if (stream.size() - stream.pos() != count * pictureSize)
        throw EReadError(QStringLiteral("Повреждён список картинок: %1 картинок %2x%3 не занимают %4 байт")
                             .arg(count)
                             .arg(m_width)
                             .arg(m_height)
                             .arg(stream.size() - stream.pos()));
    // Collected aside: if reading throws, the list keeps the pictures it had.
    std::vector<QImage> images;
    images.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray bytes = reader.ReadBytes(pictureSize);
        QImage image(m_width, m_height, QImage::Format_ARGB32);
        for (int y = 0; y < m_height; ++y) {
            auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < m_width; ++x)
                pixels[x] = qFromLittleEndian<quint32>(bytes.constData() + (qsizetype(y) * m_width + x) * 4);
        }
        images.push_back(std::move(image));
    }
    m_images = std::move(images);
}
