/*
 * Keeps report variables as an ordered list of names and values, with a lookup from lower-case
 * name to position beside it. The lookup is built by IndexOf when first needed; appending extends
 * it, while changes that move positions mark it stale. Category headings are entries of the same
 * list, and a variable belongs to the nearest heading above it, so order carries meaning.
 */
#include "reports/ReportVariables.h"

#include "reports/ReportErrors.h"

int TfrVariables::IndexOf(const QString& name) const {
    if (!m_indexValid) {
        m_index.clear();
        for (std::size_t i = 0; i < m_items.size(); ++i)
            m_index.insert(m_items[i].name.toLower(), int(i));
        m_indexValid = true;
    }
    return m_index.value(name.toLower(), -1);
}

// Call it right after adding to the end. A stale lookup is left alone, since the next IndexOf
// rebuilds it anyway.
void TfrVariables::Appended() {
    if (m_indexValid) m_index.insert(m_items.back().name.toLower(), Count() - 1);
}

void TfrVariables::Clear() {
    m_items.clear();
    m_indexValid = false;
}

// An unknown name gives an empty Variant, the same as a variable that holds one; use IndexOf to
// tell them apart.
Variant TfrVariables::Get(const QString& name) const {
    const int index = IndexOf(name);
    return index < 0 ? Variant() : m_items[std::size_t(index)].value;
}

// An existing variable keeps its place and the spelling of its name; a new one goes to the end,
// into the last category.
void TfrVariables::Set(const QString& name, const Variant& value) {
    const int index = IndexOf(name);
    if (index >= 0)
        m_items[std::size_t(index)].value = value;
    else {
        m_items.push_back({name, value});
        Appended();
    }
}

void TfrVariables::Insert(int index, const QString& name, const Variant& value) {
    if (index < 0 || index > Count())
        throw EReportError(QStringLiteral("Индекс переменной %1 вне списка").arg(index));
    if (Contains(name)) throw EReportError(QStringLiteral("Переменная %1 уже есть в словаре").arg(name));
    // Taken before the insertion, which changes Count().
    const bool atEnd = index == Count();
    m_items.insert(m_items.begin() + index, Item{name, value});
    if (atEnd)
        Appended();
    else
        m_indexValid = false;
}

// Deleting a heading leaves its variables in the list, where they fall to the category above.
void TfrVariables::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EReportError(QStringLiteral("Индекс переменной %1 вне списка").arg(index));
    m_items.erase(m_items.begin() + index);
    m_indexValid = false;
}

QStringList TfrVariables::Categories() const {
    QStringList names;
    for (const Item& item : m_items)
        if (IsCategoryName(item.name)) names << item.name;
    return names;
}

// An empty category asks for the variables before the first heading. For the list Loose, " A", x,
// " B", y it gives Loose, and "a" gives x.
QStringList TfrVariables::VariablesOf(const QString& category) const {
    const QString wanted = category.trimmed();
    QStringList names;
    bool inside = wanted.isEmpty();
    for (const Item& item : m_items) {
        if (IsCategoryName(item.name)) {
            if (wanted.isEmpty()) break;
            inside = item.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inside) names << item.name;
    }
    return names;
}

// Stricter than the lookup: order and the letter case of names count here.
bool operator==(const TfrVariables& a, const TfrVariables& b) {
    if (a.m_items.size() != b.m_items.size()) return false;
    for (std::size_t i = 0; i < a.m_items.size(); ++i)
        if (a.m_items[i].name != b.m_items[i].name || !a.m_items[i].value.Identical(b.m_items[i].value))
            return false;
    return true;
}
