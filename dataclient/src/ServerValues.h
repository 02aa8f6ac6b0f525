#pragma once
// The client's values in the forms the server's calls take: string lists as variant arrays of
// strings (low bound 0), byte contents as byte arrays.

#include <variant/Variant.h>

#include <QByteArray>
#include <QStringList>

class QIODevice;

Variant StringsToVariant(const QStringList& strings);
// The bytes of a reply; an empty content for Null and Empty; EDBClientError for another value.
QByteArray VariantToBytes(const Variant& data);
// The whole content of a local file (EDBClientError when it cannot be read).
QByteArray ReadLocalFile(const QString& fileName);
// Replaces a local file whole, or leaves the old one as it was (EDBClientError).
void WriteLocalFile(const QString& fileName, const QByteArray& bytes);
