#pragma once
// Pictures as scripts see them: the bytes of an image file (PNG when the host writes one), or
// Empty for no picture.

#include <variant/Variant.h>

#include <QImage>

Variant PictureValue(const QImage& image);
// An image from such bytes; a null image for Empty, Null or nil. Bytes that are no image raise
// EConvertError.
QImage PictureArg(const Variant& value);
