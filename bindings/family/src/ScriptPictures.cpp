/*
 * Turns images into PNG bytes for scripts and reads image bytes back, the format being found from
 * the data.
 */
#include <bindings/ScriptPictures.h>

#include <variant/Exceptions.h>

#include <QBuffer>

Variant PictureValue(const QImage& image) {
    if (image.isNull()) return Variant();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Variant::FromBytes(bytes);
}

QImage PictureArg(const Variant& value) {
    if (value.IsEmptyOrNull() || (value.IsObject() && !value.ToObject())) return QImage();
    // Any other kind of value, text included, yields no bytes and so raises the error below.
    const QByteArray bytes = value.IsByteArray() ? value.RawArrayData() : QByteArray();
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        throw EConvertError(QString::fromUtf8("Неверный формат изображения"));
    return image;
}
