#pragma once
// Code page 1251, in which the binary form keeps names and short texts.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace designer {
// The bytes of `text`, or nothing when code page 1251 cannot hold it.
std::optional<QByteArray> Encode1251(const QString& text);
QString Decode1251(QByteArrayView bytes);
} // namespace designer
