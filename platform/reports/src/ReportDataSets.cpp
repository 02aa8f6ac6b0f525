/*
 * Keeps the data sources and data sets a report can refer to and finds them by name. Sources are
 * owned here, while data sets are held as plain pointers, so RemoveDataSet just forgets one. Name
 * lookups drop an owner prefix through LocalName and ignore case, and the first match wins. Two
 * free functions give a data set's field names and find a data set among those an owner can reach.
 */
#include "reports/ReportDataSets.h"

#include "reports/ReportErrors.h"

#include <dataset/DataSet.h>

#include <algorithm>

// The returned reference stays good as more sources are added, since the vector moves its pointers
// and not the objects; RemoveSource ends it.
TfrDBDataSet& TfrDataOwner::AddSource(const QString& name, TDataSet* dataSet) {
    if (FindSource(name)) throw EReportError(QStringLiteral("Источник данных %1 уже есть").arg(name));
    m_sources.push_back(std::make_unique<TfrDBDataSet>(name, dataSet));
    return *m_sources.back();
}

void TfrDataOwner::RemoveSource(const QString& name) {
    const QString local = LocalName(name);
    std::erase_if(m_sources,
                  [&](const auto& s) { return s->Name().compare(local, Qt::CaseInsensitive) == 0; });
}

void TfrDataOwner::AddDataSet(TDataSet* dataSet) {
    if (dataSet && std::find(m_dataSets.begin(), m_dataSets.end(), dataSet) == m_dataSets.end())
        m_dataSets.push_back(dataSet);
}

void TfrDataOwner::RemoveDataSet(TDataSet* dataSet) {
    std::erase(m_dataSets, dataSet);
}

TfrDBDataSet* TfrDataOwner::FindSource(const QString& name) const {
    const QString local = LocalName(name);
    for (const auto& source : m_sources)
        if (source->Name().compare(local, Qt::CaseInsensitive) == 0) return source.get();
    return nullptr;
}

TDataSet* TfrDataOwner::FindDataSet(const QString& name) const {
    const QString local = LocalName(name);
    for (TDataSet* dataSet : m_dataSets)
        if (dataSet->Name().compare(local, Qt::CaseInsensitive) == 0) return dataSet;
    return nullptr;
}

std::vector<TfrDBDataSet*> TfrDataOwner::Sources() const {
    std::vector<TfrDBDataSet*> list;
    list.reserve(m_sources.size());
    for (const auto& source : m_sources)
        list.push_back(source.get());
    return list;
}

// Cuts at the first dot: "Main.Orders" gives "Orders", "A.B.C" gives "B.C", and a name without a
// dot comes back whole.
QString TfrDataOwner::LocalName(const QString& name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// Directly added data sets come first, then those behind sources; one known both ways is listed
// once.
std::vector<TDataSet*> TfrDataOwner::Components() const {
    std::vector<TDataSet*> list = m_dataSets;
    for (const auto& source : m_sources)
        if (source->DataSet() && std::find(list.begin(), list.end(), source->DataSet()) == list.end())
            list.push_back(source->DataSet());
    return list;
}

QString TfrDataOwner::DataSetName(const TDataSet* dataSet) const {
    if (!dataSet) return QString();
    return m_name.isEmpty() ? dataSet->Name() : m_name + QLatin1Char('.') + dataSet->Name();
}

QStringList frFieldNames(const TDataSet& dataSet) {
    QStringList names;
    // With no field objects present, the names come from the field definitions instead.
    if (dataSet.FieldCount() > 0) {
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            names << dataSet.Fields(i)->FieldName();
    } else {
        for (int i = 0; i < dataSet.FieldDefs().Count(); ++i)
            names << dataSet.FieldDefs()[i].Name;
    }
    return names;
}

TDataSet* frFindComponent(const TfrDataOwner& owner, const QString& name) {
    const QString local = TfrDataOwner::LocalName(name);
    // An empty name would otherwise match a data set that has no name.
    if (local.isEmpty()) return nullptr;
    for (TDataSet* dataSet : owner.Components())
        if (dataSet->Name().compare(local, Qt::CaseInsensitive) == 0) return dataSet;
    return nullptr;
}
