#pragma once
// Pictures kept in fields: the kind of picture a stored value holds, told by its first bytes, and
// the picture a grid cell or an editor shows for it.
//
//   the value's first bytes                                       its class
//   FF D8                                                         gcJpeg
//   at least six bytes, the 16-bit little-endian word at offset 2 gcIcon (an icon file's
//     below 2                                                       reserved word and type)
//   at least four bytes, the 32-bit little-endian word at offset  gcMetafile (a placeable
//     0 equal to 9AC6CDD7                                           metafile)
//   anything else                                                 none: the caller's default
//
// Only byte arrays and strings (their Latin-1 bytes) are pictures; a value too short for a test
// simply fails it. Metafiles have no reader here and show a placeholder picture; bytes that their
// class cannot decode (a damaged or cut picture) show nothing.

#include <variant/Variant.h>

#include <QByteArray>
#include <QImage>
#include <QString>

inline const QString gcJpeg = QStringLiteral("jpeg");
inline const QString gcIcon = QStringLiteral("icon");
inline const QString gcMetafile = QStringLiteral("metafile");

// The bytes of a stored picture; empty for Null, Empty and values of other types.
QByteArray GraphicBytes(const Variant& value);
// The class of the bytes by the table above; empty when no test holds.
QString GraphicClassOfBytes(const QByteArray& bytes);
// Sets `graphicClass` when the value's bytes tell one; otherwise leaves it as the caller set it.
void GetGraphicClassByValue(const Variant& value, QString& graphicClass);

// The picture of the bytes read as their class (an empty class: any format Qt reads); a null
// image when they do not decode. A metafile gives MetafilePlaceholder.
QImage LoadGraphicOfClass(const QByteArray& bytes, const QString& graphicClass);
// A 32 x 32 picture of a page with a drawing: what a metafile shows.
QImage MetafilePlaceholder();
