#pragma once
// Qt's texts in GoogleTest's messages as the user reads them, not as the bytes of their
// characters.

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QKeySequence& keys, std::ostream* out) {
    *out << '"' << keys.toString().toStdString() << '"';
}
