/*
 * Gathers helpers for three jobs: the read-only state of a dataset whatever its class, keeping an
 * object's properties in an ini value, and passing byte streams through the clipboard. An object
 * is stored as the hex text of its streamed properties, which ReadBinaryValue checks and decodes
 * on the way back. Both clipboard functions find their data by the MIME type that
 * ClipboardFormatMimeType derives from the format.
 */
#include "clientkit/ClientUtils.h"

#include <corelib/Filer.h>
#include <corelib/IniFiles.h>
#include <corelib/Persistent.h>
#include <dataclient/QzADOClient.h>
#include <dataset/ClientDataSet.h>
#include <sqldb/ADODataSet.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <memory>

namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

QByteArray ReadBinaryValue(TCustomIniFile& ini, const QString& section, const QString& key) {
    const QString text = ini.ReadString(section, key, QString());
    // QByteArray::fromHex skips characters that are not hex, so damaged text has to be caught
    // here: "4A5" and "4G" both throw. A missing key gives empty text, which passes and yields no
    // bytes.
    if (text.size() % 2 != 0 || !std::all_of(text.cbegin(), text.cend(), IsHexDigit))
        throw EReadError(QStringLiteral("Значение %1 раздела %2 не является двоичным").arg(key, section));
    return QByteArray::fromHex(text.toLatin1());
}

QClipboard& Clipboard() {
    QClipboard* clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) throw Exception(QStringLiteral("Буфер обмена недоступен"));
    return *clipboard;
}

} // namespace

// A null dataset counts as read-only, one of an unrecognised class as writable. SetDataSetReadOnly
// tests the classes in the same order, so both work on the same property.
bool IsDataSetReadOnly(const TDataSet* dataSet) {
    if (!dataSet) return true;
    if (const auto* client = dynamic_cast<const TQzADOClientDataSet*>(dataSet)) return client->ReadOnly();
    if (const auto* ado = dynamic_cast<const TCustomADODataSet*>(dataSet))
        return ado->LockType() == TADOLockType::ltReadOnly;
    if (const auto* client = dynamic_cast<const TCustomClientDataSet*>(dataSet)) return client->ReadOnly();
    return false;
}

// Null and unrecognised classes are ignored. Clearing the flag on an ADO dataset sets
// ltOptimistic, whatever lock type it had before.
void SetDataSetReadOnly(TDataSet* dataSet, bool readOnly) {
    if (auto* client = dynamic_cast<TQzADOClientDataSet*>(dataSet))
        client->SetReadOnly(readOnly);
    else if (auto* ado = dynamic_cast<TCustomADODataSet*>(dataSet))
        ado->SetLockType(readOnly ? TADOLockType::ltReadOnly : TADOLockType::ltOptimistic);
    else if (auto* client = dynamic_cast<TCustomClientDataSet*>(dataSet))
        client->SetReadOnly(readOnly);
}

void ReadObjectFromIniFile(TCustomIniFile& ini, const QString& section, const QString& key,
                           TPersistent& object) {
    const QByteArray bytes = ReadBinaryValue(ini, section, key);
    // With nothing stored, the object keeps its present values.
    if (bytes.isEmpty()) return;
    TReader reader(bytes);
    // The end of the bytes ends the loop; no end mark is looked for.
    while (reader.Position() < bytes.size())
        reader.ReadProperty(object);
}

void WriteObjectToIniFile(TCustomIniFile& ini, const QString& section, const QString& key,
                          TPersistent& object) {
    TWriter writer;
    writer.WriteProperties(object);
    // Deleted first, so an object with nothing to stream leaves no old value behind.
    ini.DeleteKey(section, key);
    if (!writer.Data().isEmpty())
        ini.WriteString(section, key, QString::fromLatin1(writer.Data().toHex().toUpper()));
}

void ReadObjectFromIniFileName(const QString& fileName, const QString& section, const QString& key,
                               TPersistent& object) {
    TMemIniFile ini(fileName);
    ReadObjectFromIniFile(ini, section, key, object);
}

void WriteObjectToIniFileName(const QString& fileName, const QString& section, const QString& key,
                              TPersistent& object) {
    TMemIniFile ini(fileName);
    WriteObjectToIniFile(ini, section, key, object);
    // TMemIniFile holds changes in memory until this call.
    ini.UpdateFile();
}

QString ClipboardFormatMimeType(TClipFormat format) {
    return QStringLiteral("application/x-vorna-clipboard-%1").arg(format);
}

void GetStreamFromClipboard(TClipFormat format, QBuffer& stream) {
    const QMimeData* data = Clipboard().mimeData();
    const QString type = ClipboardFormatMimeType(format);
    // A format that is not on the clipboard leaves the stream untouched and raises no error.
    if (!data || !data->hasFormat(type)) return;
    const QByteArray bytes = data->data(type);
    // Writes at the stream's current position, so the caller has to open it for writing first.
    if (stream.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Не удалось записать данные буфера обмена в поток"));
}

void PutStreamToClipboard(TClipFormat format, const QBuffer& stream) {
    auto data = std::make_unique<QMimeData>();
    data->setData(ClipboardFormatMimeType(format), stream.data());
    // The clipboard takes ownership of the data. Clipboard() is evaluated before release(), so if
    // it throws, the unique_ptr still frees the object.
    Clipboard().setMimeData(data.release());
}
