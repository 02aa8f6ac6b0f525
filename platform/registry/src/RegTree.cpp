/*
 * Holds a key in memory, with its values in the order they were first set and its subkeys sorted
 * by name without regard to case. Values are searched one by one and subkeys by binary search, so
 * new subkeys must come in through AddSubKey, which keeps the order. Names match in any case, and
 * the spelling stored first stays.
 */
#include "registry/Registry.h"

#include <algorithm>

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Orders by the same comparison as SameName; a differing rule would make lookups miss. The result
// may be the next larger name or the end, so callers test it.
auto SubKeyPlace(std::vector<RegTree>& keys, const QString& name) {
    return std::lower_bound(keys.begin(), keys.end(), name, [](const RegTree& key, const QString& n) {
        return key.Name.compare(n, Qt::CaseInsensitive) < 0;
    });
}

}  // namespace

int RegValue::DataSize() const {
    switch (Type) {
    case rdString:
    case rdExpandString:
        // Counts UTF-16 units plus a terminator, two bytes apiece: `abc` gives (3 + 1) * 2 = 8.
        return int((Text.size() + 1) * 2);
    case rdInteger:
        return 4;
    case rdBinary:
        return int(Data.size());
    case rdUnknown:
        break;
    }
    return 0;
}

bool RegValue::operator==(const RegValue& other) const {
    if (Type != other.Type) return false;
    switch (Type) {
    case rdString:
    case rdExpandString:
        return Text == other.Text;
    case rdInteger:
        return Number == other.Number;
    case rdBinary:
        return Data == other.Data;
    case rdUnknown:
        break;
    }
    return true;
}

const RegValue* RegTree::FindValue(const QString& name) const {
    for (const auto& [n, v] : Values)
        if (SameName(n, name)) return &v;
    return nullptr;
}

const RegTree* RegTree::FindSubKey(const QString& name) const {
    return const_cast<RegTree*>(this)->FindSubKey(name);
}

RegTree* RegTree::FindSubKey(const QString& name) {
    auto it = SubKeyPlace(SubKeys, name);
    return it != SubKeys.end() && SameName(it->Name, name) ? &*it : nullptr;
}

void RegTree::SetValue(const QString& name, const RegValue& value) {
    for (auto& [n, v] : Values) {
        if (SameName(n, name)) {
            v = value;
            return;
        }
    }
    Values.emplace_back(name, value);
}

bool RegTree::RemoveValue(const QString& name) {
    auto it = std::find_if(Values.begin(), Values.end(), [&](const auto& nv) { return SameName(nv.first, name); });
    if (it == Values.end()) return false;
    Values.erase(it);
    return true;
}

// The reference is good until the next insertion or removal among these subkeys.
RegTree& RegTree::AddSubKey(const QString& name) {
    auto it = SubKeyPlace(SubKeys, name);
    if (it != SubKeys.end() && SameName(it->Name, name)) return *it;
    RegTree key;
    key.Name = name;
    return *SubKeys.insert(it, std::move(key));
}

bool RegTree::RemoveSubKey(const QString& name) {
    auto it = SubKeyPlace(SubKeys, name);
    if (it == SubKeys.end() || !SameName(it->Name, name)) return false;
    SubKeys.erase(it);
    return true;
}

// Adds and overwrites but removes nothing; subkeys present in both trees are merged in depth.
void RegTree::Merge(const RegTree& other) {
    for (const auto& [name, value] : other.Values) SetValue(name, value);
    for (const RegTree& sub : other.SubKeys) AddSubKey(sub.Name).Merge(sub);
}

// Stricter than lookup: the case of names and the order of values count.
bool RegTree::operator==(const RegTree& other) const {
    return Name == other.Name && Values == other.Values && SubKeys == other.SubKeys;
}

// Names go into the key lines of the hive text unescaped, so a line break or other control
// character must not get in.
bool IsValidRegKeyName(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

// One backslash at each end is dropped: `\A\B\` gives A and B. `A\\B` has an empty name in the
// middle and fails, whereas an empty path gives an empty list, meaning the starting key itself.
std::optional<QStringList> SplitRegKeyPath(const QString& path) {
    QStringView rest(path);
    if (rest.startsWith(u'\\')) rest = rest.mid(1);
    if (rest.endsWith(u'\\')) rest.chop(1);
    QStringList names;
    if (rest.isEmpty()) return names;
    for (QStringView part : rest.split(u'\\')) {
        const QString name = part.toString();
        if (!IsValidRegKeyName(name)) return std::nullopt;
        names << name;
    }
    return names;
}
