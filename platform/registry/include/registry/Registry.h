#pragma once
// The registry: a typed, file-backed tree of keys and values in two hives, the current user's
// and the machine's. Keys are named by paths with "\" between the names; names are looked up
// ignoring case and keep the case they were created with. Values keep their type: text,
// expandable text (stored unexpanded), 32-bit number, raw bytes.
//
// Each hive is one text file (format in HiveText.h):
//   user hive     $VORNA_USER_HIVE, else $XDG_CONFIG_HOME/VORNA/user.hive (~/.config/VORNA/...)
//   machine hive  $VORNA_MACHINE_HIVE, else machine.hive in the folder the install chose
//                 (VORNA_MACHINE_HIVE_DIR of the build, /etc/vorna by default)
// Readers see the file as it is now: a change written by another process is read back at the
// next access. Every change takes the hive's lock file (<hive>.lock), reads the file again,
// applies itself to what it read and replaces the file atomically, so writers in several
// processes lose nothing. A hive that cannot be read, is damaged or cannot be written raises
// ERegistryException; it never reads as empty. A missing hive file is an empty hive.
//
// RegKey (alias HKEY) is a handle on one key: its hive and path. It owns nothing; a key deleted
// behind a handle reads as empty and refuses writes.

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

VORNA_EXCEPTION(ERegistryException, Exception)

enum class RegRoot : unsigned char { None = 0, CurrentUser = 1, LocalMachine = 2 };
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;
inline constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct RegValue {
    TRegDataType Type = rdUnknown;
    QString Text;         // rdString, rdExpandString
    quint32 Number = 0;   // rdInteger
    QByteArray Data;      // rdBinary

    static RegValue String(const QString& text) { return {rdString, text, 0, {}}; }
    static RegValue ExpandString(const QString& text) { return {rdExpandString, text, 0, {}}; }
    static RegValue Integer(quint32 number) { return {rdInteger, {}, number, {}}; }
    static RegValue Binary(const QByteArray& data) { return {rdBinary, {}, 0, data}; }

    // Bytes the value occupies: texts as UTF-16 with their terminating zero, 4 for a number.
    int DataSize() const;
    bool operator==(const RegValue& other) const;
};

// One key with everything below it. Values stay in the order they were first written, sub-keys
// are kept sorted ignoring case (the order in which they are listed).
struct RegTree {
    QString Name;
    std::vector<std::pair<QString, RegValue>> Values;
    std::vector<RegTree> SubKeys;

    const RegValue* FindValue(const QString& name) const;
    const RegTree* FindSubKey(const QString& name) const;
    RegTree* FindSubKey(const QString& name);
    // Replaces a value (keeping the spelling of its name) or adds it at the end.
    void SetValue(const QString& name, const RegValue& value);
    bool RemoveValue(const QString& name);
    // The sub-key of that name, added when missing.
    RegTree& AddSubKey(const QString& name);
    bool RemoveSubKey(const QString& name);
    // Writes the values and sub-keys of `other` into this key (this key's name stays).
    void Merge(const RegTree& other);
    bool operator==(const RegTree& other) const;
};

// A key name: not empty, no "\" and no control characters.
bool IsValidRegKeyName(const QString& name);
// The key names of a path ("A\B\C"; a leading or trailing "\" is ignored); nullopt when a name
// is not valid. An empty path is the key itself (no names).
std::optional<QStringList> SplitRegKeyPath(const QString& path);

// The file holding a hive, as the environment and the install name it now.
QString RegHiveFileName(RegRoot root);

class RegKey {
public:
    RegKey() = default;  // no key
    RegKey(RegRoot root) : m_root(root) {}  // the top of a hive, open for reading and writing

    bool IsOpen() const noexcept { return m_root != RegRoot::None; }
    RegRoot Root() const noexcept { return m_root; }
    const QString& Path() const noexcept { return m_path; }  // from the top of the hive, no leading "\"
    bool IsReadOnly() const noexcept { return m_readOnly; }

    // The sub-key at a path relative to this key (empty: this key); a closed key when it does
    // not exist or the path is not valid.
    RegKey Open(const QString& subPath, bool readOnly = false) const;
    // The sub-key, created with every missing key above it; a closed key when the path is not
    // valid or this key is open for reading only. Raises when the hive cannot be written.
    RegKey Create(const QString& subPath) const;
    bool Exists() const;
    bool DeleteSubKey(const QString& subPath) const;  // with everything below it; false when missing

    QStringList SubKeyNames() const;
    QStringList ValueNames() const;
    std::optional<RegValue> Value(const QString& name) const;  // nullopt when missing
    void SetValue(const QString& name, const RegValue& value) const;
    bool DeleteValue(const QString& name) const;  // false when missing

    // A copy of this key with everything below it (Name is the key's own name).
    RegTree Tree() const;
    // Writes the values and sub-keys of `tree` into this key in one change of the hive.
    void MergeTree(const RegTree& tree) const;

    bool operator==(const RegKey& other) const;

private:
    RegKey(RegRoot root, QString path, bool readOnly)
        : m_root(root), m_path(std::move(path)), m_readOnly(readOnly) {}
    QStringList Names() const;
    void CheckWritable() const;

    RegRoot m_root = RegRoot::None;
    QString m_path;
    bool m_readOnly = false;
};

using HKEY = RegKey;
