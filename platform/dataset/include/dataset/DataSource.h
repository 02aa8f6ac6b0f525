#pragma once
// Data sources and data links: how grids, editors and detail datasets follow a dataset.
//
// A `TDataSource` joins one dataset to any number of `TDataLink`s. The dataset reports every
// change (a field changed, the record changed, the set of records changed, the cursor moved, the
// state changed) to its sources, which pass it to their links and fire their own events.
// `TMasterDataLink` is the link a detail dataset keeps on its master.

#include "dataset/DataSet.h"

#include <functional>
#include <vector>

class TDataLink;

class TDataSource : public TObject {
public:
    using TNotifyEvent = std::function<void(TDataSource& source)>;
    using TDataChangeEvent = std::function<void(TDataSource& source, TField* field)>;

    TDataSource() = default;
    explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
    ~TDataSource() override;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;
    QString ClassName() const override { return QStringLiteral("TDataSource"); }

    TDataSet* DataSet() const noexcept { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool enabled);
    bool AutoEdit() const noexcept { return m_autoEdit; }
    void SetAutoEdit(bool v) { m_autoEdit = v; }
    // The dataset's state, dsInactive without an enabled dataset.
    TDataSetState State() const;
    // Puts the dataset in edit state when AutoEdit allows it.
    void Edit();
    // True when `dataSet` is reached from this source through master links (cycle check).
    bool IsLinkedTo(const TDataSet* dataSet) const;

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

    const std::vector<TDataLink*>& Links() const noexcept { return m_links; }

private:
    friend class TDataSet;
    friend class TDataLink;
    void Notify(TDataEvent event, TField* field, int info);
    TDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_lastState = TDataSetState::dsInactive;
    std::vector<TDataLink*> m_links;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const noexcept { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The dataset is open (and the source enabled). A source switched to another open dataset
    // reports ActiveChanged as well.
    bool Active() const noexcept { return m_active; }
    bool Editing() const noexcept { return m_editing; }
    // The dataset the link belongs to, when the link is a detail's; used for cycle checks.
    virtual TDataSet* Detail() const { return nullptr; }

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}

private:
    void Update();
    void Event(TDataEvent event, TField* field, int info);
    TDataSource* m_dataSource = nullptr;
    const TDataSet* m_shownDataSet = nullptr; // the open dataset the link was active on
    bool m_active = false;
    bool m_editing = false;
};

// The link of a detail dataset on its master: calls OnMasterChange when the master's current
// record (or its key fields) changes and OnMasterDisable when the master closes.
class TMasterDataLink : public TDataLink {
public:
    explicit TMasterDataLink(TDataSet* detail) : m_detail(detail) {}
    // "A;B": the master fields whose values select the detail records.
    const QString& FieldNames() const noexcept { return m_fieldNames; }
    void SetFieldNames(const QString& names);
    // The master's fields of FieldNames (empty while the master is closed).
    std::vector<TField*> Fields() const;
    TDataSet* Detail() const override { return m_detail; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void DataSetChanged() override;
    void CheckBrowseMode() override;

private:
    TDataSet* m_detail;
    QString m_fieldNames;
};
