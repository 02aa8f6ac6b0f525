#pragma once
// Small readers of the texts a journey types and the server gives back.

#include <QString>

// A text written in the journey's source as UTF-8.
inline QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A number the server gave as text, in either decimal mark.
inline double Number(const QString& text) {
    return QString(text).replace(u',', u'.').toDouble();
}
