#pragma once
// The registry object of the platform: a root key (a hive) and at most one open key on it.
// Key paths starting with "\" count from the root; others from the open key when there is one.
// Without an open key, values are read and written on the root itself.
//
// Reads of a missing value: ReadString gives an empty text; the other readers raise
// ERegistryException "Failed to get data for '<name>'". A value of another type raises
// "Invalid data type for '<name>'". Floats and date-times are 8-byte binary values.
// Writes that fail raise "Failed to set data for '<name>'" with the reason.

#include "registry/Registry.h"

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

class TRegistry {
public:
    explicit TRegistry(RegRoot root = HKEY_CURRENT_USER) : m_root(root) {}

    RegRoot RootKey() const { return m_root; }
    void SetRootKey(RegRoot root);  // closes the open key
    const RegKey& CurrentKey() const { return m_current; }
    QString CurrentPath() const { return m_current.Path(); }

    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey() { m_current = RegKey(); }
    // Creates the key (true when it exists afterwards); raises "Failed to create key <key>".
    bool CreateKey(const QString& key);
    bool DeleteKey(const QString& key);  // with everything below it
    bool KeyExists(const QString& key) const;
    bool HasSubKeys() const;
    void GetKeyNames(QStringList& strings) const;
    void GetValueNames(QStringList& strings) const;

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    TRegDataType GetDataType(const QString& name) const;  // rdUnknown when missing
    int GetDataSize(const QString& name) const;            // -1 when missing
    bool GetDataInfo(const QString& name, TRegDataInfo& info) const;

    QString ReadString(const QString& name) const;  // text or expandable text, unexpanded
    int ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const;
    double ReadFloat(const QString& name) const;
    double ReadDateTime(const QString& name) const;
    QByteArray ReadBinaryData(const QString& name) const;

    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);
    void WriteFloat(const QString& name, double value);
    void WriteDateTime(const QString& name, double value);
    void WriteBinaryData(const QString& name, const QByteArray& value);

private:
    RegKey BaseKey() const { return m_current.IsOpen() ? m_current : RegKey(m_root); }
    // The key a path starts from and the path relative to it.
    RegKey StartOf(const QString& key, QString& relative) const;
    RegValue Get(const QString& name, TRegDataType type) const;
    void Put(const QString& name, const RegValue& value);
    double GetDouble(const QString& name) const;

    RegRoot m_root;
    RegKey m_current;
};
