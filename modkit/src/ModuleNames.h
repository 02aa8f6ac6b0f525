#pragma once
// Parts of a module name (a file name that may use "/" or "\" between folders).

#include <QString>

// Whether the name holds a folder part.
inline bool HasFolderPart(const QString& name) {
    return name.contains(u'/') || name.contains(u'\\');
}

// The extension of the file part with its dot; empty without one.
inline QString ExtractFileExt(const QString& name) {
    const qsizetype folder = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > folder ? name.mid(dot) : QString();
}
