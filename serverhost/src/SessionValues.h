#pragma once
// Lists on the session contract travel as variant arrays of strings (low bound 0).

#include <variant/Variant.h>

#include <QStringList>
#include <vector>

inline Variant StringArray(const QStringList& list) {
    std::vector<Variant> items;
    items.reserve(std::size_t(list.size()));
    for (const QString& s : list)
        items.emplace_back(s);
    return Variant::ArrayOf(items);
}

// The texts of an array (Null and Empty give none; a single value gives one).
inline QStringList StringsOf(const Variant& value) {
    QStringList list;
    if (value.IsEmptyOrNull()) return list;
    if (!value.IsArray()) return {value.ToString()};
    for (int i = value.LowBound(); i <= value.HighBound(); ++i)
        list << value.GetElement(i).ToString();
    return list;
}
