#pragma once
// Repeatable noise for the codec tests: the same seed gives the same bytes.

#include <QByteArray>
#include <QRandomGenerator>

inline QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes) b = static_cast<char>(rng.bounded(256));
    return bytes;
}
