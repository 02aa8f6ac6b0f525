#pragma once

#include <QString>

// The extension of a file name with its dot: from the last "." after the last "/", "\" or ":";
// empty when there is none.
inline QStringView FileExtOf(QStringView fileName) {
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == u'.') return fileName.mid(i);
        if (c == u'/' || c == u'\\' || c == u':') break;
    }
    return {};
}

inline QString ExtractFileExt(const QString& fileName) {
    return FileExtOf(fileName).toString();
}
