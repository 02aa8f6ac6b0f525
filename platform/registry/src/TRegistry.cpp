/*
 * Offers typed access to values on top of RegKey, with a current key that the open calls move.
 * StartOf decides where a path begins, the typed readers check the stored type, and the writers
 * meet in Put, which adds the value name to an error. Doubles and dates have no type of their own
 * and travel as the raw bytes of a `double` in a binary value.
 */
#include "registry/TRegistry.h"

#include <cstring>

namespace {

[[noreturn]] void GetFailed(const QString& name) {
    throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
}

[[noreturn]] void InvalidType(const QString& name) {
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

}  // namespace

// The current key belongs to the old root and has to go first; otherwise relative paths would
// still start from it.
void TRegistry::SetRootKey(RegRoot root) {
    CloseKey();
    m_root = root;
}

// A leading backslash means from the root, whatever key is open. `relative` keeps that backslash,
// since SplitRegKeyPath drops one.
RegKey TRegistry::StartOf(const QString& key, QString& relative) const {
    relative = key;
    if (key.startsWith(u'\\') || !m_current.IsOpen()) return RegKey(m_root);
    return m_current;
}

// The current key is replaced after success, so a failed open leaves the caller where it was. With
// `canCreate`, a relative path fails while the current key is read-only, because RegKey::Create
// refuses such a key.
bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    QString relative;
    const RegKey start = StartOf(key, relative);
    RegKey opened = canCreate ? start.Create(relative) : start.Open(relative);
    if (!opened.IsOpen()) return false;
    m_current = opened;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    QString relative;
    RegKey opened = StartOf(key, relative).Open(relative, true);
    if (!opened.IsOpen()) return false;
    m_current = opened;
    return true;
}

// Leaves the current key alone and never returns false: a closed handle from RegKey::Create ends
// in an exception that names the key, as does an ERegistryException thrown on the way.
bool TRegistry::CreateKey(const QString& key) {
    QString relative;
    const RegKey start = StartOf(key, relative);
    try {
        if (start.Create(relative).IsOpen()) return true;
    } catch (const ERegistryException& e) {
        throw ERegistryException(QStringLiteral("Failed to create key %1: %2").arg(key, e.Message()));
    }
    throw ERegistryException(QStringLiteral("Failed to create key %1").arg(key));
}

bool TRegistry::DeleteKey(const QString& key) {
    QString relative;
    return StartOf(key, relative).DeleteSubKey(relative);
}

bool TRegistry::KeyExists(const QString& key) const {
    QString relative;
    return StartOf(key, relative).Open(relative, true).IsOpen();
}

bool TRegistry::HasSubKeys() const { return !BaseKey().SubKeyNames().isEmpty(); }

void TRegistry::GetKeyNames(QStringList& strings) const { strings = BaseKey().SubKeyNames(); }

void TRegistry::GetValueNames(QStringList& strings) const { strings = BaseKey().ValueNames(); }

bool TRegistry::ValueExists(const QString& name) const { return BaseKey().Value(name).has_value(); }

bool TRegistry::DeleteValue(const QString& name) { return BaseKey().DeleteValue(name); }

TRegDataType TRegistry::GetDataType(const QString& name) const {
    const auto value = BaseKey().Value(name);
    return value ? value->Type : rdUnknown;
}

// A missing value gives -1, as 0 is the size of an empty binary.
int TRegistry::GetDataSize(const QString& name) const {
    const auto value = BaseKey().Value(name);
    return value ? value->DataSize() : -1;
}

// Type and size come from one read, so they belong together even if another process writes in
// between. A missing value resets `info`.
bool TRegistry::GetDataInfo(const QString& name, TRegDataInfo& info) const {
    const auto value = BaseKey().Value(name);
    info = value ? TRegDataInfo{value->Type, value->DataSize()} : TRegDataInfo{};
    return value.has_value();
}

RegValue TRegistry::Get(const QString& name, TRegDataType type) const {
    const auto value = BaseKey().Value(name);
    if (!value) GetFailed(name);
    if (value->Type != type) InvalidType(name);
    return *value;
}

// Unlike Get, this answers a missing value with an empty text instead of an exception. Expandable
// text comes back with its `%` parts as stored.
QString TRegistry::ReadString(const QString& name) const {
    const auto value = BaseKey().Value(name);
    if (!value) return {};
    if (value->Type != rdString && value->Type != rdExpandString) InvalidType(name);
    return value->Text;
}

// The inverse of WriteInteger: a stored 0xFFFFFFFF reads as -1.
int TRegistry::ReadInteger(const QString& name) const { return int(Get(name, rdInteger).Number); }

bool TRegistry::ReadBool(const QString& name) const { return ReadInteger(name) != 0; }

double TRegistry::GetDouble(const QString& name) const {
    const QByteArray data = Get(name, rdBinary).Data;
    double result = 0;
    // The length is checked before the copy, which would otherwise read past the end of a shorter
    // binary.
    if (data.size() != sizeof result) InvalidType(name);
    std::memcpy(&result, data.constData(), sizeof result);
    return result;
}

double TRegistry::ReadFloat(const QString& name) const { return GetDouble(name); }

double TRegistry::ReadDateTime(const QString& name) const { return GetDouble(name); }

QByteArray TRegistry::ReadBinaryData(const QString& name) const { return Get(name, rdBinary).Data; }

void TRegistry::Put(const QString& name, const RegValue& value) {
    try {
        BaseKey().SetValue(name, value);
    } catch (const ERegistryException& e) {
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': %2").arg(name, e.Message()));
    }
}

void TRegistry::WriteString(const QString& name, const QString& value) { Put(name, RegValue::String(value)); }

void TRegistry::WriteExpandString(const QString& name, const QString& value) {
    Put(name, RegValue::ExpandString(value));
}

void TRegistry::WriteInteger(const QString& name, int value) { Put(name, RegValue::Integer(quint32(value))); }

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

// Also used for dates, so GetDataType answers rdBinary for both.
void TRegistry::WriteFloat(const QString& name, double value) {
    QByteArray data(sizeof value, '\0');
    std::memcpy(data.data(), &value, sizeof value);
    Put(name, RegValue::Binary(data));
}

void TRegistry::WriteDateTime(const QString& name, double value) { WriteFloat(name, value); }

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) { Put(name, RegValue::Binary(value)); }
