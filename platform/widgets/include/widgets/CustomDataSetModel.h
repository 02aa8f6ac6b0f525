#pragma once
// What the item models over a dataset share (the table model DataSetModel.h and the tree model
// DataSetTreeModel.h): the data source they follow, their columns (DataColumn.h) and how a
// column shows a value, the summaries over the records, and editing through the dataset.
//
// Editing writes through the dataset as a data-aware control does: a value goes to the record
// of its row (the dataset moves there, which posts a record left in edit), the dataset goes into
// edit, the field takes the value as text (parsed as the field parses typed text) or as a value.
// A value the field refuses (its type, its size, its range), a post the dataset refuses
// (required fields, constraints, a handler's veto) and a delete it refuses are reported through
// the edit feedback and change nothing: the record stays in edit as it was.
//
// The record being edited is shown with its new values; a record being inserted is a row of
// its own (IsInsertingIndex) until it is posted or cancelled.

#include "widgets/DataColumn.h"
#include "widgets/DataEditing.h"

#include <variant/Variant.h>

#include <QAbstractItemModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TField;

class TCustomDataSetModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TCustomDataSetModel(QObject* parent = nullptr);
    ~TCustomDataSetModel() override;

    // The data source shown; the model lets go of it when it is destroyed.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The data source's dataset when it is open, else nullptr.
    TDataSet* DataSet() const;

    // Columns.
    const std::vector<TDataColumn>& Columns() const noexcept { return m_columns; }
    void SetColumns(std::vector<TDataColumn> columns);
    // The columns and the summary items at once (the records are read once).
    void SetColumns(std::vector<TDataColumn> columns, std::vector<TDataSummaryItem> summaries);
    const TDataColumn& Column(int column) const { return m_columns.at(std::size_t(column)); }
    // A column's values and their descriptions anew (a key column's names read again): its cells
    // show them at once, the columns otherwise as they are.
    void SetColumnNames(int column, const QStringList& values, const QStringList& descriptions);
    // The field of each column by name; a name the dataset lacks shows an empty column.
    const QStringList& ColumnFields() const noexcept { return m_columnFields; }
    // Plain columns of these fields.
    void SetColumnFields(const QStringList& names);
    // Header captions of the columns; an empty or missing caption shows the field's display label.
    void SetColumnCaptions(const QStringList& captions);
    TField* ColumnField(int column) const;
    // The column of a field name ignoring case; -1 when none.
    int ColumnOfField(const QString& name) const;
    // The kind a column shows and edits its values with: its own, or the one its field's type
    // suggests for dckAuto.
    TDataColumnKind ColumnKind(int column) const;
    // The text a column shows for a value: a pick list's description (also of a button column
    // with values), a lookup's list text, the first line of a memo, nothing for check boxes and
    // pictures, else the field's display text.
    QString DisplayText(int column, const Variant& value) const;
    // Whether a column shows its values by names (left-aligned then, numbers or not).
    bool ShowsNames(int column) const;

    // Summaries over the records shown.
    const std::vector<TDataSummaryItem>& SummaryItems() const noexcept { return m_summaries; }
    void SetSummaryItems(std::vector<TDataSummaryItem> items);
    // The value of a summary over every record shown (filtered out ones do not count; records
    // of collapsed groups do).
    virtual Variant SummaryValue(int item) const = 0;
    // A summary value as shown: the item's picture, else "0.00" for sums and averages of money
    // and fractions, the field's display text for least and greatest, the number for counts.
    QString SummaryText(int item, const Variant& value) const;

    // Editing. The view's own switch: a read-only model opens no editors.
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // Not owned; nullptr: refusals go to the log and nothing is deleted.
    IDataEditFeedback* EditFeedback() const noexcept { return m_feedback; }
    void SetEditFeedback(IDataEditFeedback* feedback) { m_feedback = feedback; }
    // An editor may open on the index: a record row of a column with an editor, in an open
    // dataset that may be changed (or in a column with buttons), the model not read-only.
    bool CanEdit(const QModelIndex& index) const;
    // And its value may change: the column, the field and the dataset are not read-only, and the
    // dataset is in edit or its data source puts it there (AutoEdit).
    bool CanModify(const QModelIndex& index) const;
    // Writes a value into the index's field (see above); false when it was refused.
    bool SetFieldValue(const QModelIndex& index, const TDataEditValue& value);
    // The dataset is editing or inserting a record.
    bool Editing() const;
    // Posts the record being edited or inserted, or lets it go when nothing in it changed; false
    // when the dataset refused it (the record stays in edit). True when there was nothing to post.
    bool Post();
    // Puts the record being edited back as it was, or drops the record being inserted.
    void Cancel();
    // Begins a new record before the current one, or at the end; false when refused.
    bool Insert(bool append);
    // Deletes the records (positions among the dataset's records) after asking the feedback;
    // false when nothing was deleted.
    bool DeleteRecords(std::vector<int> records);
    // Moves the dataset to the record of an index (posting a record left in edit); false when
    // the dataset refused to move.
    bool MakeCurrent(const QModelIndex& index);
    // Asked before the dataset posts, to write what a view's open editor holds (set by the view);
    // false when the field refused it, which stops the post.
    std::function<bool()> WritePendingEdit;
    // Told when the dataset's record was cancelled, to drop what a view's open editor holds.
    std::function<void()> DropPendingEdit;

    // Rows and records.
    // The record of an index as its 0-based position among the dataset's visible records; -1
    // for group rows, the record being inserted and indexes outside the model.
    virtual int RecordOfIndex(const QModelIndex& index) const = 0;
    virtual bool IsInsertingIndex(const QModelIndex& index) const = 0;
    // The index of the dataset's current record (or of the record being inserted) in a column;
    // invalid when it is not shown.
    virtual QModelIndex CurrentIndex(int column) const = 0;
    // The value of an index's field: of the record being edited or inserted as it stands, of any
    // other record as stored. Null for group rows.
    Variant IndexValue(const QModelIndex& index) const;

    // The model is following a change of its dataset: a view whose current index moves meanwhile
    // was moved by the change, not by the user.
    bool Following() const noexcept { return m_following > 0; }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    // Marks a stretch of following the dataset (see Following).
    class TFollowing {
    public:
        explicit TFollowing(const TCustomDataSetModel& model) : m_model(model) { ++m_model.m_following; }
        ~TFollowing() { --m_model.m_following; }
        TFollowing(const TFollowing&) = delete;
        TFollowing& operator=(const TFollowing&) = delete;

    private:
        const TCustomDataSetModel& m_model;
    };

    // What the data link reports, for the models to follow.
    virtual void DataSetOpened() = 0;    // opened, closed, fields changed, columns changed
    virtual void DataSetChanged() = 0;   // records, cursor or state changed
    virtual void CurrentRecordChanged(); // a value of the current record changed
    // Summary items changed.
    virtual void SummariesChanged() = 0;
    // Data of a row that is no record (group rows); record rows answer through data().
    virtual QVariant GroupData(const QModelIndex& index, int role) const;
    virtual bool IsGroupIndex(const QModelIndex& index) const;

    // The fields of the columns, looked up again when the dataset's fields change.
    void ResolveFields();
    void ReportError(const QString& message) const;
    // Runs a change of the dataset: true when it went through, false when it was refused (and
    // reported) or aborted.
    bool Change(const std::function<void()>& change) const;
    // The value of a field in the record at a position (Null outside the dataset).
    Variant RecordValue(int record, const TField* field) const;
    // The columns of record rows changed for these indexes' rows (all columns).
    void RowChanged(const QModelIndex& first);

private:
    class Link;
    friend class Link;
    const QHash<QString, QString>& LookupTexts(int column) const;
    QImage Thumbnail(const Variant& value) const;

    std::unique_ptr<Link> m_link;
    std::vector<TDataColumn> m_columns;
    QStringList m_columnFields;
    std::vector<TField*> m_fields; // per column, nullptr when the dataset lacks it
    std::vector<TDataSummaryItem> m_summaries;
    bool m_readOnly = false;
    mutable int m_following = 0;
    IDataEditFeedback* m_feedback = nullptr;
    struct LookupCache {
        const TDataSet* DataSet = nullptr;
        std::uint64_t Version = ~std::uint64_t(0);
        QHash<QString, QString> Texts;
    };
    mutable std::vector<LookupCache> m_lookups;
    mutable QCache<size_t, QImage> m_thumbnails{64};
};
