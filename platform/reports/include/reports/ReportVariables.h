#pragma once
// The variable dictionary of a report: an ordered list of named values.
//
// Categories. A name that opens with a blank (" Параметры представления") is a category: it
// holds no value of its own, and the variables after it, up to the next category, belong to it.
// Variables before the first category belong to none.
//
// Values. A text value is an expression (BandReport.h), evaluated each time the variable is used,
// with or without brackets around all of it: "'Итого'" gives the text Итого, "Orders.Total * 2"
// or "[Orders.Total * 2]" a number, an empty text an empty text. Any other value (a number, a
// date, a Boolean, Null) is used as it is. Names are matched ignoring case.

#include <variant/Variant.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TfrVariables {
public:
    int Count() const noexcept { return int(m_items.size()); }
    const QString& Name(int index) const { return m_items.at(std::size_t(index)).name; }
    const Variant& Value(int index) const { return m_items.at(std::size_t(index)).value; }
    void SetValue(int index, const Variant& value) { m_items.at(std::size_t(index)).value = value; }
    // -1 when absent.
    int IndexOf(const QString& name) const;
    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }

    // The value of a variable; Empty when absent.
    Variant Get(const QString& name) const;
    // Sets a variable, adding it at the end when absent.
    void Set(const QString& name, const Variant& value);
    // EReportError when a variable of that name exists.
    void Insert(int index, const QString& name, const Variant& value);
    void Delete(int index);
    void Clear();

    static bool IsCategoryName(const QString& name) { return name.startsWith(QLatin1Char(' ')); }
    bool IsCategory(int index) const { return IsCategoryName(Name(index)); }
    // Category names as written (with their leading blank), in order.
    QStringList Categories() const;
    // The variables of a category (given with or without its leading blank), in order; an empty
    // name gives the variables before the first category.
    QStringList VariablesOf(const QString& category) const;

    friend bool operator==(const TfrVariables& a, const TfrVariables& b);

private:
    struct Item {
        QString name;
        Variant value;
    };
    void Appended();
    std::vector<Item> m_items;
    // Position of each name (lower case), made on the first look-up after a change in the middle.
    mutable QHash<QString, int> m_index;
    mutable bool m_indexValid = false;
};
