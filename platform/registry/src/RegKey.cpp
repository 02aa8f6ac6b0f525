/*
 * Carries out key operations on the hive of the key's root. A key serves here as a root, a path
 * and a read-only flag, so reads and changes look the path up again and a key deleted meanwhile is
 * simply not found. Reads copy their result out inside `Hive::Read`, since the tree belongs to the
 * hive. Changes go through `Hive::Change`, whose callback reports whether it altered the tree and
 * so whether a save is needed.
 */
#include "Hive.h"

namespace {

const RegTree* FindKey(const RegTree& top, const QStringList& names) {
    const RegTree* key = &top;
    for (const QString& name : names)
        if (!(key = key->FindSubKey(name))) return nullptr;
    return key;
}

// The cast to const picks the other overload; without it this function would call itself forever.
// Casting back is allowed because `top` came in non-const.
RegTree* FindKey(RegTree& top, const QStringList& names) {
    return const_cast<RegTree*>(FindKey(static_cast<const RegTree&>(top), names));
}

QString RootName(RegRoot root) {
    return root == RegRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

[[noreturn]] void KeyMissing(RegRoot root, const QString& path) {
    throw ERegistryException(
        QStringLiteral("Registry key '%1' does not exist").arg(RootName(root) + u'\\' + path));
}

}  // namespace

// Splitting an empty path would give one empty name, which is not the top key, so that case gets
// an empty list.
QStringList RegKey::Names() const { return m_path.isEmpty() ? QStringList() : m_path.split(u'\\'); }

void RegKey::CheckWritable() const {
    if (!IsOpen()) throw ERegistryException(QStringLiteral("Registry key is not open"));
    if (m_readOnly)
        throw ERegistryException(QStringLiteral("Registry key '%1' is open for reading only")
                                     .arg(RootName(m_root) + u'\\' + m_path));
}

// A malformed path and a missing key both give a closed handle, not an exception. An empty
// `subPath` reopens this key with the access asked for.
RegKey RegKey::Open(const QString& subPath, bool readOnly) const {
    if (!IsOpen()) return {};
    const auto sub = SplitRegKeyPath(subPath);
    if (!sub) return {};
    const QStringList names = Names() + *sub;
    const bool exists = Hive::Of(m_root).Read([&](const RegTree& top) { return FindKey(top, names) != nullptr; });
    return exists ? RegKey(m_root, names.join(u'\\'), readOnly) : RegKey();
}

// Makes the missing keys along `subPath`, but does not bring this key itself back if it was
// deleted: the result is then a closed handle.
RegKey RegKey::Create(const QString& subPath) const {
    if (!IsOpen() || m_readOnly) return {};
    const auto sub = SplitRegKeyPath(subPath);
    if (!sub) return {};
    const QStringList own = Names();
    bool parentGone = false;
    Hive::Of(m_root).Change([&](RegTree& top) {
        RegTree* key = FindKey(top, own);
        if (!key) {
            parentGone = true;
            return false;
        }
        bool created = false;
        for (const QString& name : *sub) {
            // Stays true from the first new name on, so nothing is saved when the whole path was
            // there before.
            created = created || !key->FindSubKey(name);
            key = &key->AddSubKey(name);
        }
        return created;
    });
    return parentGone ? RegKey() : RegKey(m_root, (own + *sub).join(u'\\'), false);
}

bool RegKey::Exists() const {
    if (!IsOpen()) return false;
    const QStringList names = Names();
    return Hive::Of(m_root).Read([&](const RegTree& top) { return FindKey(top, names) != nullptr; });
}

bool RegKey::DeleteSubKey(const QString& subPath) const {
    CheckWritable();
    const auto sub = SplitRegKeyPath(subPath);
    // With an empty path, `takeLast` below would cut off this key's own name and delete it. For
    // key `A\B` and path `C\D` the parent is `A\B\C` and the last name `D`.
    if (!sub || sub->isEmpty()) return false;
    QStringList parent = Names() + *sub;
    const QString last = parent.takeLast();
    bool deleted = false;
    Hive::Of(m_root).Change([&](RegTree& top) {
        RegTree* key = FindKey(top, parent);
        deleted = key && key->RemoveSubKey(last);
        return deleted;
    });
    return deleted;
}

QStringList RegKey::SubKeyNames() const {
    if (!IsOpen()) return {};
    const QStringList names = Names();
    return Hive::Of(m_root).Read([&](const RegTree& top) {
        QStringList result;
        if (const RegTree* key = FindKey(top, names))
            for (const RegTree& sub : key->SubKeys) result << sub.Name;
        return result;
    });
}

QStringList RegKey::ValueNames() const {
    if (!IsOpen()) return {};
    const QStringList names = Names();
    return Hive::Of(m_root).Read([&](const RegTree& top) {
        QStringList result;
        if (const RegTree* key = FindKey(top, names))
            for (const auto& value : key->Values) result << value.first;
        return result;
    });
}

std::optional<RegValue> RegKey::Value(const QString& name) const {
    if (!IsOpen()) throw ERegistryException(QStringLiteral("Registry key is not open"));
    const QStringList names = Names();
    return Hive::Of(m_root).Read([&](const RegTree& top) -> std::optional<RegValue> {
        const RegTree* key = FindKey(top, names);
        const RegValue* value = key ? key->FindValue(name) : nullptr;
        if (!value) return std::nullopt;
        return *value;
    });
}

void RegKey::SetValue(const QString& name, const RegValue& value) const {
    CheckWritable();
    if (value.Type == rdUnknown) throw ERegistryException(QStringLiteral("Invalid registry value type"));
    const QStringList names = Names();
    Hive::Of(m_root).Change([&](RegTree& top) {
        RegTree* key = FindKey(top, names);
        if (!key) KeyMissing(m_root, m_path);
        const RegValue* old = key->FindValue(name);
        // An equal value skips the save. `old` points into the key's values, so it must not be
        // used once SetValue may have appended to them.
        if (old && *old == value) return false;
        key->SetValue(name, value);
        return true;
    });
}

bool RegKey::DeleteValue(const QString& name) const {
    CheckWritable();
    const QStringList names = Names();
    bool deleted = false;
    Hive::Of(m_root).Change([&](RegTree& top) {
        RegTree* key = FindKey(top, names);
        deleted = key && key->RemoveValue(name);
        return deleted;
    });
    return deleted;
}

RegTree RegKey::Tree() const {
    if (!IsOpen()) return {};
    const QStringList names = Names();
    RegTree result = Hive::Of(m_root).Read([&](const RegTree& top) {
        const RegTree* key = FindKey(top, names);
        return key ? *key : RegTree();
    });
    // The copy takes the name as spelled in this handle's path, even when the key is gone and the
    // tree is empty.
    result.Name = names.isEmpty() ? QString() : names.last();
    return result;
}

void RegKey::MergeTree(const RegTree& tree) const {
    CheckWritable();
    const QStringList names = Names();
    Hive::Of(m_root).Change([&](RegTree& top) {
        RegTree* key = FindKey(top, names);
        if (!key) KeyMissing(m_root, m_path);
        // Merge does not tell whether it altered anything, so a copy is kept to compare with. The
        // name of `tree` itself plays no part.
        const RegTree before = *key;
        key->Merge(tree);
        return !(before == *key);
    });
}

// Access counts too: a read-only and a writable handle on one path differ.
bool RegKey::operator==(const RegKey& other) const {
    return m_root == other.m_root && m_readOnly == other.m_readOnly &&
           m_path.compare(other.m_path, Qt::CaseInsensitive) == 0;
}
