#pragma once
// Index definitions of a dataset: named orders over fields ("A;B"), some of them descending or
// ignoring case, some unique.

#include "dataset/FieldTypes.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TIndexDef {
    QString Name;
    QString Fields;        // "A;B"
    QString DescFields;    // of Fields, those sorted descending (all of them with ixDescending)
    QString CaseInsFields; // of Fields, those compared ignoring case (all with ixCaseInsensitive)
    TIndexOptions Options = 0;

    bool operator==(const TIndexDef&) const = default;
};

class TIndexDefs {
public:
    int Count() const noexcept { return int(m_items.size()); }
    const TIndexDef& operator[](int index) const { return m_items.at(std::size_t(index)); }
    TIndexDef& operator[](int index) { return m_items.at(std::size_t(index)); }
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = 0);
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    void Clear() { m_items.clear(); }
    int IndexOf(const QString& name) const;           // ignoring case; -1 when absent
    const TIndexDef* Find(const QString& name) const; // nullptr when absent
    QStringList Names() const;
    bool operator==(const TIndexDefs&) const = default;

private:
    std::vector<TIndexDef> m_items;
};
