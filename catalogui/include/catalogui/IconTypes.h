#pragma once
// The layout of icon files (all integers little-endian):
//
//   header   6 bytes: reserved (16 bits, 0), type (16 bits, 1 = icon; 2 is a cursor file), count
//            (16 bits)
//   entries  count x 16 bytes: width, height, colour count, reserved (1 byte each; 0 means 256 for
//            width and height), planes, bit count (16 bits each), data size (32 bits), data offset
//            (32 bits, from the start of the file)
//   data     per entry, at its offset: a bitmap header (40 bytes and more: its size, then width
//            and height as signed 32-bit values, the height covering the colour pixels and the
//            mask), the colours, the colour pixels and the mask; or a PNG image
//
// The group-icon resources of executable modules (14-byte entries naming an icon resource by
// number) have no counterpart here: icons come from icon files and from Qt resources holding
// icon files.

#include <QtGlobal>

inline constexpr qint64 IconHeaderSize = 6;
inline constexpr qint64 IconDirEntrySize = 16;
// Where the data offset stands inside a directory entry.
inline constexpr qint64 IconDirEntryOffsetField = 12;

enum TIconFileType : quint16 { iftIcon = 1, iftCursor = 2 };

// An image larger than this is refused as corrupt: a 256x256 image of 32-bit pixels with its mask
// takes about 270 KB.
inline constexpr quint32 MaxIconDataSize = 4u * 1024 * 1024;

struct TIconHeader {
    quint16 Reserved = 0;
    quint16 Type = iftIcon;
    quint16 Count = 0;
};

struct TIconDirEntry {
    quint8 Width = 0;
    quint8 Height = 0;
    quint8 ColorCount = 0;
    quint8 Reserved = 0;
    quint16 Planes = 0;
    quint16 BitCount = 0;
    quint32 DataSize = 0;
    quint32 DataOffset = 0;
};
