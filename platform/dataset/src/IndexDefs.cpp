/*
 * Keeps index definitions in the order added and finds them by name, ignoring case; Find relies on
 * IndexOf's -1 for its null result.
 */
#include "dataset/IndexDefs.h"

// Duplicates are not refused: after adding "Pk" and "PK", IndexOf returns the first for either
// name.
TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options) {
    m_items.push_back({name, fields, QString(), QString(), options});
    return m_items.back();
}

int TIndexDefs::IndexOf(const QString& name) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[std::size_t(i)];
}

QStringList TIndexDefs::Names() const {
    QStringList names;
    for (const TIndexDef& d : m_items)
        names << d.Name;
    return names;
}
