#pragma once
// Stored forms as bytes in memory, for the tests that write them, read them back or take them
// apart: values through a writer on a buffer, and whole trees (catalogs too) through their
// own streams.

#include <corelib/Filer.h>
#include <corelib/QzTree.h>

#include <QBuffer>
#include <functional>

// What `write` writes through a writer on a buffer.
inline QByteArray Written(const std::function<void(TWriter&)>& write) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TWriter writer(buffer);
    write(writer);
    return buffer.data();
}

inline QByteArray Saved(TCustomQzTree& tree) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    tree.SaveToStream(buffer);
    return buffer.data();
}

inline void Load(TCustomQzTree& tree, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    tree.LoadFromStream(buffer);
}
