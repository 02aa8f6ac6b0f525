#pragma once
// Unit varcontents: the contents blob, in which a catalog file travels between server and
// client: a byte array (low bound 0) of the catalog's 16-byte GUID followed by the file's bytes.

#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>

class QIODevice;

// The GUID and the stream's bytes from its current position to its end (size() bytes from
// position 0; a shorter read raises EReadError "Stream read error"). Empty when stream is null.
Variant VarFromContentsStream(QIODevice* stream, const TGUID& guid);
// The same from a file opened for reading (EStreamError "Cannot open file ..." when it cannot be).
Variant VarFromContentsFile(const QString& fileName, const TGUID& guid);

// Writes the bytes behind the GUID into the stream from position 0 and cuts the stream to
// exactly them; answers the GUID. NULL_GUID and nothing written when V is Null, Empty, not an
// array, shorter than 16 bytes, or the stream is null. A failed write raises EWriteError.
TGUID VarToContentsStream(const Variant& v, QIODevice* stream);
// The same into a file that is created or replaced (a failure leaves the old file as it was);
// an invalid blob leaves the file untouched.
TGUID VarToContentsFile(const Variant& v, const QString& fileName);
