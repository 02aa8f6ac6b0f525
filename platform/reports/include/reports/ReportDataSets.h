#pragma once
// Where a report finds its data: report data sources (TfrDBDataSet), each over a dataset of
// platform/dataset, held by a data owner (TfrDataOwner): the window or form that holds the
// report and its datasets.
//
// Data bands and expressions name a source ("Orders_Source") or a dataset ("Orders"); a name may
// carry an owner's name before a full stop ("frmView.Orders_Source"), which is dropped. Names
// are matched ignoring case, sources before datasets.
//
// Master-detail is the datasets' own: a detail dataset that follows its master (a client dataset
// with a MasterSource) shows the master's current record's rows, and a detail band is walked
// again for every record of its master band.

#include <variant/TObject.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataSet;

class TfrDBDataSet : public TObject {
public:
    TfrDBDataSet(const QString& name, TDataSet* dataSet) : m_name(name), m_dataSet(dataSet) {}
    QString ClassName() const override { return QStringLiteral("TfrDBDataSet"); }

    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TDataSet* DataSet() const noexcept { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet) { m_dataSet = dataSet; }

private:
    QString m_name;
    TDataSet* m_dataSet; // not owned
};

class TfrDataOwner {
public:
    explicit TfrDataOwner(const QString& name = QString()) : m_name(name) {}
    TfrDataOwner(const TfrDataOwner&) = delete;
    TfrDataOwner& operator=(const TfrDataOwner&) = delete;

    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // A data source owned here (the dataset is not). EReportError when the name is taken.
    TfrDBDataSet& AddSource(const QString& name, TDataSet* dataSet);
    void RemoveSource(const QString& name);
    // A dataset known here by its Name (not owned); one already known is not added twice.
    void AddDataSet(TDataSet* dataSet);
    void RemoveDataSet(TDataSet* dataSet);

    TfrDBDataSet* FindSource(const QString& name) const;
    TDataSet* FindDataSet(const QString& name) const;
    std::vector<TfrDBDataSet*> Sources() const;
    const std::vector<TDataSet*>& DataSets() const noexcept { return m_dataSets; }

    // The name without an owner's name and its full stop, when it carries them.
    static QString LocalName(const QString& name);

    // Every dataset known here (its datasets, then those of its sources), each once.
    std::vector<TDataSet*> Components() const;
    // A dataset's name as reports write it: "<owner>.<dataset>" when the owner has a name.
    QString DataSetName(const TDataSet* dataSet) const;

private:
    QString m_name;
    std::vector<std::unique_ptr<TfrDBDataSet>> m_sources;
    std::vector<TDataSet*> m_dataSets;
};

// The names the report pack's add-ins use for these.
inline std::vector<TDataSet*> frGetComponents(const TfrDataOwner& owner) {
    return owner.Components();
}
inline QString frGetDataSetName(const TfrDataOwner& owner, const TDataSet* dataSet) {
    return owner.DataSetName(dataSet);
}
// The dataset of that name (an owner's name before it dropped); nullptr when none.
TDataSet* frFindComponent(const TfrDataOwner& owner, const QString& name);
// The names of a dataset's fields, as the designer's lists offer them: its fields, else (a dataset
// not opened yet) its field definitions.
QStringList frFieldNames(const TDataSet& dataSet);
