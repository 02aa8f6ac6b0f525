#pragma once
// Unit ClientUtils: small helpers that forms of several subsystems share.
//
// Objects in ini files: the object's published properties as a property list of the component
// filer (Filer.h: property records without an end byte), stored as a binary value, which is the
// bytes as upper-case hexadecimal text. An object whose properties are all at their defaults
// writes nothing, and its key is deleted.
//
// Clipboard streams: raw bytes under a clipboard format number. Each format is carried by the
// system's own MIME type "application/x-vorna-clipboard-<number>", so that only programs of the
// system exchange them.

#include <QBuffer>
#include <QString>

class TCustomIniFile;
class TDataSet;
class TPersistent;

// True for nullptr; a client dataset's ReadOnly; an ADO dataset's read-only lock type; false for
// any other dataset.
bool IsDataSetReadOnly(const TDataSet* dataSet);
// Nothing for nullptr; sets a client dataset's ReadOnly, or an ADO dataset's lock type (read-only
// or optimistic).
void SetDataSetReadOnly(TDataSet* dataSet, bool readOnly);

// Reads the key's binary value into the object's properties; nothing when the key is missing or
// empty. EReadError when the value is no hexadecimal text or no property list of the object.
void ReadObjectFromIniFile(TCustomIniFile& ini, const QString& section, const QString& key,
                           TPersistent& object);
void WriteObjectToIniFile(TCustomIniFile& ini, const QString& section, const QString& key,
                          TPersistent& object);
// The same on the ini file of that name; writing saves the file.
void ReadObjectFromIniFileName(const QString& fileName, const QString& section, const QString& key,
                               TPersistent& object);
void WriteObjectToIniFileName(const QString& fileName, const QString& section, const QString& key,
                              TPersistent& object);

using TClipFormat = quint16;
QString ClipboardFormatMimeType(TClipFormat format);
// Appends the clipboard's data of that format to the stream at its position; nothing when the
// clipboard holds none.
void GetStreamFromClipboard(TClipFormat format, QBuffer& stream);
// Puts the whole of the stream's bytes on the clipboard as that format's data.
void PutStreamToClipboard(TClipFormat format, const QBuffer& stream);
