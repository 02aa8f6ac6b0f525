/*
 * Reads and writes single registry values by type, and copies whole keys. Writers wrap their
 * argument in a RegValue and pass it to Put; readers fetch through Query. Both helpers turn
 * ERegistryException into ESysRegistryError. The number and string readers return the caller's
 * default for a missing value but throw when the stored type does not fit.
 */
#include "corelib/SysStrs.h"
#include "corelib/Systems.h"

#include <cstring>

namespace {

[[noreturn]] void ReadError() { throw ESysRegistryError(QString(SRegistryReadError)); }

std::optional<RegValue> Query(const HKEY& key, const QString& name) {
    try {
        return key.Value(name);
    } catch (const ERegistryException&) {
        ReadError();
    }
}

void Put(const HKEY& key, const QString& name, const RegValue& value) {
    try {
        key.SetValue(name, value);
    } catch (const ERegistryException&) {
        throw ESysRegistryError(QString(SRegistryWriteError));
    }
}

// The 32-bit number of a value, or `def` when it is missing.
quint32 QueryNumber(const HKEY& key, const QString& name, quint32 def) {
    const auto value = Query(key, name);
    if (!value) return def;
    if (value->Type != rdInteger) ReadError();
    return value->Number;
}

}  // namespace

// The cast keeps the bit pattern: -1 is stored as 4294967295, and ReadInteger casts it back to -1.
void WriteInteger(const HKEY& key, const QString& name, int value) { Put(key, name, RegValue::Integer(quint32(value))); }

void WriteCardinal(const HKEY& key, const QString& name, quint32 value) { Put(key, name, RegValue::Integer(value)); }

void WriteBoolean(const HKEY& key, const QString& name, bool value) { Put(key, name, RegValue::Integer(value ? 1 : 0)); }

void WriteString(const HKEY& key, const QString& name, const QString& value) {
    Put(key, name, RegValue::String(value));
}

void WriteBuffer(const HKEY& key, const QString& name, const void* buffer, int size) {
    // A negative size must be stopped here, because QByteArray would take it as a request to
    // measure the data up to a zero byte. A null buffer is accepted with size 0 and stores an
    // empty value.
    if (size < 0 || (size > 0 && !buffer)) throw ESysRegistryError(QString(SRegistryWriteError));
    Put(key, name, RegValue::Binary(QByteArray(static_cast<const char*>(buffer), size)));
}

int ReadInteger(const HKEY& key, const QString& name, int def) { return int(QueryNumber(key, name, quint32(def))); }

quint32 ReadCardinal(const HKEY& key, const QString& name, quint32 def) { return QueryNumber(key, name, def); }

bool ReadBoolean(const HKEY& key, const QString& name, bool def) { return QueryNumber(key, name, def ? 1 : 0) != 0; }

QString ReadString(const HKEY& key, const QString& name, const QString& def) {
    const auto value = Query(key, name);
    if (!value) return def;
    if (value->Type != rdString && value->Type != rdExpandString) ReadError();
    return value->Text;
}

int ReadBuffer(const HKEY& key, const QString& name, void* buffer, int size) {
    const auto value = Query(key, name);
    // There is no default here, so a missing value is an error too. Data longer than the buffer is
    // refused, not cut; shorter data is accepted and the returned count tells how much was filled.
    if (!value || value->Type != rdBinary || value->Data.size() > size || (size > 0 && !buffer)) ReadError();
    if (!value->Data.isEmpty()) std::memcpy(buffer, value->Data.constData(), size_t(value->Data.size()));
    return int(value->Data.size());
}

// A source that does not open is skipped silently, while a destination that cannot be created
// throws ERegistryException, which is not translated to ESysRegistryError here.
void CopyRegKey(const QString& source, const QString& dest, RegRoot sourceRoot, RegRoot destRoot) {
    const RegKey from = RegKey(sourceRoot).Open(source, true);
    if (!from.IsOpen()) return;
    const RegTree tree = from.Tree();  // taken whole first, so a destination inside the source is no loop
    const RegKey to = RegKey(destRoot).Create(dest);
    if (!to.IsOpen()) throw ERegistryException(QStringLiteral("Failed to create key %1").arg(dest));
    to.MergeTree(tree);
}
