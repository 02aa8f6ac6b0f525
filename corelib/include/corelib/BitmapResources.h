#pragma once
// Named pictures, the bitmap resources of the system. A picture is found by name, ignoring case:
//   - the base library's own pictures, "Qz_" and a word (16x16, drawn on first use and kept);
//   - pictures that a module compiles in with Qt's resource system as ":/bitmaps/<NAME>.png",
//     the file name in upper case.
// Each picture marks its transparent colour with its bottom-left pixel, which is left fully
// transparent. Qt's resources are one namespace for the whole process, so the module handle
// that callers name only has to be a real one.

#include <variant/Exceptions.h>

#include <QImage>
#include <QString>

// "Resource %s not found": the picture a caller asked for does not exist.
VORNA_EXCEPTION(EResNotFound, Exception)

// The picture of that name; a null image when there is none.
QImage FindBitmapResource(const QString& name);
// The picture `name` of module `instance`; raises EResNotFound when there is none.
QImage LoadBitmapResource(void* instance, const QString& name);
