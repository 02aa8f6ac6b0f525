#pragma once
// The dataset: an ordered set of records seen through a cursor, with typed fields, editing
// states, events, filters, search and change notification to data sources.
//
// `TDataSet` keeps the cursor, the record being read or edited, the fields and the events; a
// descendant keeps the records themselves and answers a few hooks (Internal...): which records
// there are and in which order, the value of a stored column of a record, how a posted buffer is
// stored and how a record is deleted. The visible records are the descendant's records that pass
// the filter (the Filter text and OnFilterRecord).
//
// Events are std::function members named as the platform names them; the virtual Do... operations
// call them and are the place where descendants add behaviour around an event.

#include "dataset/Fields.h"
#include "dataset/FilterExpression.h"
#include "dataset/StoredValues.h"
#include "variant/LargeBlocks.h"
#include "variant/TObject.h"
#include "variant/Variant.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class EDatabaseError;
class TDataSource;

using TBookmark = QByteArray;
// A descendant's handle of one of its records.
using TRecordRef = std::uint64_t;
// The records of a view, a million of them in a large one.
using TRecordList = std::vector<TRecordRef, TLargeAllocator<TRecordRef>>;

enum class TDataEvent : std::uint8_t {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode
};

class TDataSet : public TObject {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
    using TDataSetErrorEvent =
        std::function<void(TDataSet& dataSet, EDatabaseError& error, TDataAction& action)>;
    using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

    TDataSet();
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    QString ClassName() const override { return QStringLiteral("TDataSet"); }

    // The component name; prefixed to errors raised about this dataset unless it has a caption.
    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // The name its user knows the data by (a document's caption): prefixed to its errors in
    // place of the component name, which is for the program's own use.
    const QString& ErrorCaption() const noexcept { return m_errorCaption; }
    void SetErrorCaption(const QString& caption) { m_errorCaption = caption; }

    // Structure.
    TFieldDefs& FieldDefs() noexcept { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const noexcept { return m_fieldDefs; }
    int FieldCount() const noexcept { return int(m_fields.size()); }
    TField* Fields(int index) const {
        if (index < 0 || index >= FieldCount()) RaiseFieldIndexOutOfRange(index);
        return m_fields[std::size_t(index)].get();
    }
    TField* FindField(const QString& name) const;   // ignoring case
    TField* FieldByName(const QString& name) const; // raises "Поле '%s' не найдено"
    // A persistent field, created while the dataset is closed. A data field binds at Open to
    // the field definition of its name; calculated and lookup fields are the dataset's own.
    TField* CreateField(const QString& name, TFieldType type, int size = -1,
                        TFieldKind kind = TFieldKind::fkData);
    // Removes every field, persistent ones included (closed datasets only).
    void DestroyFields();
    // Values of the fields named "A;B" of the current record: one value or an array.
    Variant FieldValues(const QString& names) const;
    void SetFieldValues(const QString& names, const Variant& values);

    // Opening and closing.
    bool Active() const noexcept { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const noexcept { return m_state; }
    bool Destroying() const noexcept { return m_destroying; }

    // Navigation. RecNo is 1-based and -1 while inserting or without records.
    bool IsEmpty() const;
    virtual int RecordCount() const;
    int RecNo() const;
    void SetRecNo(int recNo);
    bool Bof() const noexcept { return m_bof; }
    bool Eof() const noexcept { return m_eof; }
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    TBookmark Bookmark() const;
    void GotoBookmark(const TBookmark& bookmark); // raises "Запись не найдена" when invalid
    bool BookmarkValid(const TBookmark& bookmark) const;
    // -1, 0 or 1 by the records' positions; an empty bookmark ranks below any other.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // Editing.
    bool CanModify() const;
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    void Cancel();
    void Delete();
    // Posts a modified record being edited, cancels an unmodified one.
    void CheckBrowseMode();
    // Asks the data sources to write pending control edits into the record.
    void UpdateRecord();
    void ClearFields();
    bool Modified() const noexcept { return m_modified; }
    void InsertRecord(const std::vector<Variant>& values);
    void AppendRecord(const std::vector<Variant>& values);
    void Refresh();
    // Re-reads the records and keeps the cursor on the current one where it can.
    void Resync();

    // Search. KeyFields "A;B"; KeyValues one value or an array of one per key field.
    bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options = 0);
    // The value(s) of ResultFields of the first record with those keys, Null when none.
    Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields);

    // Filtering.
    const QString& Filter() const noexcept { return m_filterText; }
    void SetFilter(const QString& text); // parsed at once; EFilterError for a bad text
    bool Filtered() const noexcept { return m_filtered; }
    void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const noexcept { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);
    bool AutoCalcFields() const noexcept { return m_autoCalcFields; }
    void SetAutoCalcFields(bool v) { m_autoCalcFields = v; }

    // Change notification of the data sources bound to this dataset.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const noexcept { return m_disableCount > 0; }

    // The value of a field in the record at position `recIndex` (0-based) without moving the
    // cursor (what grids read); calculated and lookup fields are computed for that record.
    Variant FieldValueAt(int recIndex, const TField* field);
    // The stored value of a data field in the record at a position, where the dataset keeps it in
    // place (read without a buffer; Empty stands for Null); false when it must be read with
    // FieldValueAt (other kinds of fields, the record being edited, datasets that keep no values
    // in place).
    bool StoredValueAt(int recIndex, const TField* field, Variant& value);

    // How the visible records changed, for views that keep something per record. Every change
    // counts the view version one up: a record left its position, a record came to a position,
    // or the records (and their values) were all read again. A posted edit is a record that left
    // and came back. A view that knows the records at one version follows them to the current
    // one through the changes since; only the last ViewLogCapacity changes are kept, and a view
    // further behind reads the records again.
    struct TViewChange {
        enum TKind : std::uint8_t { vcRemoved, vcInserted, vcReset };
        TKind Kind = vcReset;
        int Position = -1; // among the visible records at the moment of the change
    };
    static constexpr int ViewLogCapacity = 256;
    std::uint64_t ViewVersion() const noexcept { return m_viewVersion; }
    // The changes after `version`, oldest first; false when they are no longer kept.
    bool ViewChangesSince(std::uint64_t version, std::vector<TViewChange>& changes) const;
    // Where the record being inserted will stand among the visible records until it is posted
    // (the end for an appended one); -1 when no record is being inserted.
    int PendingInsertPosition() const noexcept {
        return m_state == TDataSetState::dsInsert ? m_insertPos : -1;
    }

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent BeforeScroll, AfterScroll, OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
    // Throws when the dataset's owner refuses to delete its records at all (a role's limits):
    // asked before a user is asked to confirm a delete that would be refused anyway.
    TDataSetNotifyEvent OnCheckDelete;
    void CheckDeleteAllowed() {
        if (OnCheckDelete) OnCheckDelete(*this);
    }
    TFilterRecordEvent OnFilterRecord;

    // Field access used by TField.
    Variant GetFieldValue(const TField* field);
    void SetFieldValue(TField* field, const Variant& value);
    virtual Variant GetOldValue(const TField* field);
    virtual Variant GetNewValue(const TField* field);
    virtual void SetNewValue(TField* field, const Variant& value);
    virtual Variant GetCurValue(const TField* field);

    // The data source of the master this dataset follows, if any (cycle checks of master links).
    virtual TDataSource* MasterDataSource() const { return nullptr; }

    // Data sources (TDataSource registers itself) and their notification.
    void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
    const std::vector<TDataSource*>& DataSources() const noexcept { return m_dataSources; }

protected:
    // Hooks of descendants.
    virtual void InternalInitFieldDefs() {}
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Every visible-before-filtering record in order.
    virtual TRecordList InternalRecords() = 0;
    // The stored value of column `column` (0-based field definition) of a record.
    virtual Variant InternalGetValue(TRecordRef record, int column) = 0;
    virtual Variant InternalGetOldValue(TRecordRef record, int column) {
        return InternalGetValue(record, column);
    }
    // The stored values InternalGetValue answers (one per column), where the descendant keeps
    // them in place for as long as the record is there: the current record is then read without
    // a copy kept in its buffer; empty when it keeps none.
    virtual TRowValues InternalValuesInPlace(TRecordRef record) {
        (void)record;
        return {};
    }
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    // Stores the record being edited (EditingRecord, BufferValue, BufferAssigned) and answers its
    // handle; InsertBefore tells where a new record goes.
    virtual TRecordRef InternalPost() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    virtual bool GetCanModify() const { return !m_readOnly; }
    virtual TBookmark InternalBookmark(TRecordRef record) const;
    virtual bool InternalBookmarkRecord(const TBookmark& bookmark, TRecordRef& record) const;
    // Where a new or changed record belongs among the visible records; `hint` is the position
    // of the cursor when it was inserted, or the end. Sorted datasets search their order.
    virtual int ViewPosition(TRecordRef record, int hint);
    // Asked at the end of the records: fetch more of them; true when some came.
    virtual bool FetchMore() { return false; }
    // Makes the dataset that a dataset field shows.
    virtual std::unique_ptr<TDataSet> CreateNestedDataSet(TDataSetField* field);
    // Checks run before a record is stored (required fields here).
    virtual void CheckRecordBeforePost();
    // A dataset that shows a dataset field: the parent moved to another record or changed state.
    virtual void NestedParentChanged() {}
    // Runs after BeforeClose and before the dataset closes; an error keeps it open.
    virtual void FlushBeforeClose() {}
    // The dataset field this dataset shows is being destroyed.
    virtual void DataSetFieldDestroyed() {}
    // From here on the dataset closes without firing events (destructors of descendants).
    void BeginDestroy() noexcept { m_destroying = true; }
    // Closes without firing events.
    void CloseQuietly();
    // Whether opening the dataset, walking its records and closing it could be seen from outside:
    // false when no event of opening, scrolling, closing or calculated fields is set (a read that
    // fails half way closes a dataset whose open would otherwise have failed before any close
    // event), no filter applies, no data source listens and every field is a stored data field.
    bool RecordWalkObserved() const;

    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    virtual void DoBeforeOpen() {
        if (BeforeOpen) BeforeOpen(*this);
    }
    virtual void DoAfterOpen();
    virtual void DoBeforeClose() {
        if (BeforeClose) BeforeClose(*this);
    }
    virtual void DoAfterClose() {
        if (AfterClose) AfterClose(*this);
    }
    virtual void DoBeforeInsert() {
        if (BeforeInsert) BeforeInsert(*this);
    }
    virtual void DoAfterInsert() {
        if (AfterInsert) AfterInsert(*this);
    }
    virtual void DoBeforeEdit() {
        if (BeforeEdit) BeforeEdit(*this);
    }
    virtual void DoAfterEdit() {
        if (AfterEdit) AfterEdit(*this);
    }
    virtual void DoBeforePost() {
        if (BeforePost) BeforePost(*this);
    }
    virtual void DoAfterPost() {
        if (AfterPost) AfterPost(*this);
    }
    virtual void DoBeforeCancel() {
        if (BeforeCancel) BeforeCancel(*this);
    }
    virtual void DoAfterCancel() {
        if (AfterCancel) AfterCancel(*this);
    }
    virtual void DoBeforeDelete() {
        if (BeforeDelete) BeforeDelete(*this);
    }
    virtual void DoAfterDelete() {
        if (AfterDelete) AfterDelete(*this);
    }
    virtual void DoBeforeRefresh() {
        if (BeforeRefresh) BeforeRefresh(*this);
    }
    virtual void DoAfterRefresh() {
        if (AfterRefresh) AfterRefresh(*this);
    }
    virtual void DoBeforeScroll() {
        if (BeforeScroll) BeforeScroll(*this);
    }
    virtual void DoAfterScroll() {
        if (AfterScroll) AfterScroll(*this);
    }
    virtual void DoOnNewRecord() {
        if (OnNewRecord) OnNewRecord(*this);
    }
    virtual void DoOnCalcFields() {
        if (OnCalcFields) OnCalcFields(*this);
    }

    // The record being edited: its handle (false for a new one), a column's value, whether a
    // field of the column was assigned during this edit, and where a new record goes.
    bool EditingRecord(TRecordRef& record) const;
    Variant BufferValue(int column) const;
    bool BufferAssigned(int column) const;
    int InsertPosition() const noexcept { return m_insertPos; }
    // The current record's handle; false without one.
    bool CurrentRecord(TRecordRef& record) const;
    // The visible records (after filtering) in order.
    const TRecordList& VisibleRecords() const noexcept { return m_view; }
    // Rebuilds the visible records from InternalRecords and the filter, keeping the cursor on
    // the same record when it is still visible.
    void RebuildView();
    // Incremental upkeep after a record changed: removes it (when it may be visible) and, when
    // it passes the filter, places it at ViewPosition. Returns its new position or -1.
    int PlaceRecord(TRecordRef record, int hint, bool inView = true);
    void RemoveFromView(TRecordRef record);
    bool RecordPassesFilter(TRecordRef record);
    // Field of a stored column (nullptr when no field shows it).
    TField* FieldOfColumn(int column) const;
    // Makes one field per definition that has none (Open does this when no data field is
    // persistent).
    void CreateDefaultFields();
    // Binds the data fields to the definitions; raises for a missing or mistyped column.
    void BindFields();
    void SetState(TDataSetState state);
    void CheckActive() const;
    void CheckInactive() const;
    void CheckEditing() const;
    // Invalidates cached values of the current record (they are read again on next access).
    void ReloadCurrent();
    void MoveToRecord(TRecordRef record);
    QString ErrorPrefix() const;

private:
    [[noreturn]] void RaiseFieldIndexOutOfRange(int index) const;
    struct Buffer;
    Buffer& ActiveBuffer();
    const Buffer& ActiveBufferConst() const;
    void LoadBuffer(Buffer& buffer, int viewIndex);
    void Calculate(Buffer& buffer);
    Variant ReadBuffer(Buffer& buffer, const TField* field);
    // The value of a field of the current record where the descendant keeps it in place (a data
    // field of a browsed record), read without its buffer: what the field's Value answers, Empty
    // standing for Null; none when the field must be read otherwise.
    std::optional<TStoredValue> CurrentValueInPlace(const TField* field);
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& handler);
    void BeginInsertAppend(bool append);
    void CancelInternal();
    void ApplyFilterText();
    void NotifyNestedDataSets();
    // Each data source still bound when its turn comes (one may unbind another).
    void NotifyDataSources(TDataEvent event, TField* field, int info);
    void SetCursor(int index);
    // Numbers the fields in their order and notes the dataset fields among them: run whenever
    // the fields change. SetFields replaces them.
    void IndexFields();
    void SetFields(std::vector<std::unique_ptr<TField>> fields);
    int IndexInView(TRecordRef record) const;
    std::vector<int> ResolveFields(const QString& names) const;
    bool RecordMatches(Buffer& buffer, const std::vector<int>& fields, const std::vector<Variant>& values,
                       TLocateOptions options);

    friend class TDataSource;
    friend class TDataLink;
    friend class TField;
    friend class TDataSetField;
    friend class TDataSetProvider;

    QString m_name;
    QString m_errorCaption;
    TFieldDefs m_fieldDefs;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<int> m_columnFields;             // field index per stored column, -1 for none
    std::vector<TDataSetField*> m_dataSetFields; // the fields whose values are nested datasets
    TDataSetState m_state = TDataSetState::dsInactive;
    TRecordList m_view;
    // The last changes of m_view (a ring of ViewLogCapacity) and their count.
    std::vector<TViewChange> m_viewLog;
    std::uint64_t m_viewVersion = 0;
    void LogViewChange(TViewChange::TKind kind, int position);
    int m_cursor = -1;
    bool m_bof = true;
    bool m_eof = true;
    std::unique_ptr<Buffer> m_current;
    Buffer* m_active = nullptr;
    bool m_modified = false;
    int m_insertPos = -1;
    bool m_readOnly = false;
    QString m_filterText;
    TFilterExpression m_filterExpr;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    bool m_autoCalcFields = true;
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;
    bool m_destroying = false;
    std::vector<TDataSource*> m_dataSources;
};
