/*
 * Shows the records of a dataset as cells of a Qt item model and writes edited cells back. The
 * data link turns dataset events into calls to DataSetOpened, DataSetChanged and
 * CurrentRecordChanged, while RecordOfIndex, IsInsertingIndex and CurrentIndex tie rows to
 * records. A read goes from data() through IndexValue to DisplayText; a write goes from setData()
 * to SetFieldValue, which moves to the record before touching the field. Columns, their resolved
 * fields and their lookup caches are parallel lists with the same numbering, so they have to
 * change together.
 */
#include "widgets/CustomDataSetModel.h"

#include "widgets/DataEditors.h"

#include "NumberFields.h"
#include "RecordColumn.h"
#include "WidgetsLog.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSource.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <QDateTime>
#include <algorithm>

// ---- columns ---------------------------------------------------------------------------------

TDataSet* TDataColumn::Lookup() const {
    // The pointer is read from the guard on each call and can be null, so a caller has to test it,
    // as LookupTexts does.
    return LookupDataSet ? static_cast<TDataSet*>(LookupDataSet->object.load()) : nullptr;
}

// Null drops the guard, after which Lookup returns null.
void TDataColumn::SetLookupDataSet(TDataSet* dataSet) {
    LookupDataSet = dataSet ? dataSet->Guard() : nullptr;
}

// ---- the data link ---------------------------------------------------------------------------

class TCustomDataSetModel::Link : public TDataLink {
public:
    explicit Link(TCustomDataSetModel& model) : m_model(model) {}

protected:
    void ActiveChanged() override {
        // Lives until the handler returns, so the model's whole update runs within its scope; the
        // other handlers do the same.
        const TFollowing following(m_model);
        m_model.DataSetOpened();
    }
    void LayoutChanged() override {
        const TFollowing following(m_model);
        m_model.DataSetOpened();
    }
    void DataSetChanged() override {
        const TFollowing following(m_model);
        m_model.DataSetChanged();
    }
    void DataSetScrolled(int) override {
        const TFollowing following(m_model);
        m_model.DataSetChanged();
    }
    void EditingChanged() override {
        const TFollowing following(m_model);
        // A record that leaves its edit without being posted was cancelled ("Отменить
        // изменения", Esc): what an open editor holds goes with it, or it would come back into
        // the record when the editor closes.
        const bool editing = Active() && (DataSet()->State() == TDataSetState::dsEdit ||
                                          DataSet()->State() == TDataSetState::dsInsert);
        // A cancel gets here with m_leavingUnposted set, because CheckBrowseMode found no
        // UpdateData before it. After a post the flag is false and the editor keeps its value.
        if (!editing && m_leavingUnposted && m_model.DropPendingEdit) m_model.DropPendingEdit();
        // Cleared on each change of the editing state, so one cancel cannot make a later change
        // drop an editor's value.
        m_leavingUnposted = false;
        if (Active()) m_model.DataSetChanged();
    }
    // A post asks for the record's values first; a cancel (a delete) leaves without asking.
    void CheckBrowseMode() override {
        m_leavingUnposted = !m_valuesAsked;
        // One UpdateData vouches for one leave only; the next has to ask again.
        m_valuesAsked = false;
    }
    void RecordChanged(TField*) override {
        const TFollowing following(m_model);
        m_model.CurrentRecordChanged();
    }
    // The dataset is about to post: an open editor's value goes into the record first; one the
    // field refused (and the model reported) stops the post.
    void UpdateData() override {
        // Change catches EAbort apart from other errors and stays silent, so the refusal is not
        // reported twice.
        if (m_model.WritePendingEdit && !m_model.WritePendingEdit()) throw EAbort(QString());
        m_valuesAsked = true;
    }

private:
    TCustomDataSetModel& m_model;
    // Set by UpdateData, read and cleared by CheckBrowseMode.
    bool m_valuesAsked = false;
    // Set by CheckBrowseMode, read and cleared by EditingChanged.
    bool m_leavingUnposted = false;
};

TCustomDataSetModel::TCustomDataSetModel(QObject* parent)
    : QAbstractItemModel(parent), m_link(std::make_unique<Link>(*this)) {}

// Defined here because unique_ptr needs the complete Link type to delete it, and Link is complete
// only in this file.
TCustomDataSetModel::~TCustomDataSetModel() = default;

TDataSource* TCustomDataSetModel::DataSource() const {
    return m_link->DataSource();
}

// DataSetOpened also runs for a null source or a closed dataset; DataSet() is null then, and the
// model has to cope with that.
void TCustomDataSetModel::SetDataSource(TDataSource* source) {
    if (source == m_link->DataSource()) return;
    m_link->SetDataSource(source);
    DataSetOpened();
}

// A closed dataset counts as none: the rest of the model tests this one pointer and not the link's
// state.
TDataSet* TCustomDataSetModel::DataSet() const {
    return m_link->Active() ? m_link->DataSet() : nullptr;
}

// ---- columns ---------------------------------------------------------------------------------

void TCustomDataSetModel::SetColumns(std::vector<TDataColumn> columns,
                                     std::vector<TDataSummaryItem> summaries) {
    // Set before the columns, because SetColumns ends in DataSetOpened, which then already finds
    // the new summaries.
    m_summaries = std::move(summaries);
    SetColumns(std::move(columns));
}

void TCustomDataSetModel::SetColumns(std::vector<TDataColumn> columns) {
    m_columns = std::move(columns);
    m_columnFields.clear();
    for (const TDataColumn& column : m_columns)
        m_columnFields << column.FieldName;
    // One empty cache per column: the old ones belong to the previous numbering, and LookupTexts
    // uses the same number for both lists.
    m_lookups.assign(m_columns.size(), LookupCache());
    DataSetOpened();
}

// Only the field names are given; the other column settings keep their defaults and the summaries
// stay as they were.
void TCustomDataSetModel::SetColumnFields(const QStringList& names) {
    std::vector<TDataColumn> columns;
    for (const QString& name : names) {
        TDataColumn column;
        column.FieldName = name;
        columns.push_back(std::move(column));
    }
    SetColumns(std::move(columns));
}

// Replaces a pick list's stored values and their descriptions without reopening the rows. An
// unknown column or unchanged lists do nothing.
void TCustomDataSetModel::SetColumnNames(int column, const QStringList& values, const QStringList& descriptions) {
    if (column < 0 || std::size_t(column) >= m_columns.size()) return;
    TDataColumn& definition = m_columns[std::size_t(column)];
    if (definition.Values == values && definition.Descriptions == descriptions) return;
    definition.Values = values;
    definition.Descriptions = descriptions;
    if (const int rows = rowCount(); rows > 0) Q_EMIT dataChanged(index(0, column), index(rows - 1, column));
}

void TCustomDataSetModel::SetColumnCaptions(const QStringList& captions) {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].Caption = captions.value(qsizetype(i));
    if (!m_columns.empty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void TCustomDataSetModel::ResolveFields() {
    // Every entry is reset first, so no pointer to a field of the previous dataset survives when
    // there is none now. An entry stays null for a column without a field name.
    m_fields.assign(m_columns.size(), nullptr);
    TDataSet* ds = DataSet();
    if (!ds) return;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (!m_columns[i].FieldName.isEmpty()) m_fields[i] = ds->FindField(m_columns[i].FieldName);
}

// Null covers a column out of range, one without a field and a model without an active dataset;
// callers treat these alike.
TField* TCustomDataSetModel::ColumnField(int column) const {
    return column >= 0 && std::size_t(column) < m_fields.size() ? m_fields[std::size_t(column)] : nullptr;
}

// Ignores case and returns the first match when two columns show the same field, or -1 when none
// does.
int TCustomDataSetModel::ColumnOfField(const QString& name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].FieldName.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

TDataColumnKind TCustomDataSetModel::ColumnKind(int column) const {
    if (column < 0 || std::size_t(column) >= m_columns.size()) return dckText;
    const TDataColumnKind kind = m_columns[std::size_t(column)].Kind;
    // An explicit kind wins; only dckAuto is derived from the field, which may be null here.
    return kind != dckAuto ? kind : TDataEditorFactory::KindOf(ColumnField(column));
}

// Maps the stored text of each lookup key to the text shown for it. The reference points into the
// column's cache, so it should not be kept past the next call for that column or a change of
// columns.
const QHash<QString, QString>& TCustomDataSetModel::LookupTexts(int column) const {
    static const QHash<QString, QString> none;
    if (column < 0 || std::size_t(column) >= m_lookups.size()) return none;
    const TDataColumn& definition = m_columns[std::size_t(column)];
    LookupCache& cache = m_lookups[std::size_t(column)];
    TDataSet* lookup = definition.Lookup();
    if (!lookup || !lookup->Active()) {
        // Forgets the dataset and version too, so a lookup that opens again is read afresh.
        cache = LookupCache();
        return cache.Texts;
    }
    // The map is rebuilt only when the column points to another dataset or the lookup's
    // ViewVersion has moved; otherwise painting a cell costs one hash search.
    if (cache.DataSet == lookup && cache.Version == lookup->ViewVersion()) return cache.Texts;
    cache.DataSet = lookup;
    cache.Version = lookup->ViewVersion();
    cache.Texts.clear();
    const TField* key = lookup->FindField(definition.LookupKeyField);
    const TField* list = lookup->FindField(definition.LookupListField);
    // The version is already recorded, so a missing key or list field leaves an empty map that is
    // not retried until the version changes.
    if (!key || !list) return cache.Texts;
    // When two records share a key, insert replaces the earlier text and the last record wins.
    for (int r = 0; r < lookup->RecordCount(); ++r)
        cache.Texts.insert(StoredValueText(lookup->FieldValueAt(r, key)),
                           list->DisplayTextOf(lookup->FieldValueAt(r, list)));
    return cache.Texts;
}

// True when the cell shows a name in place of the stored value. data() uses it to keep such
// columns left-aligned even over a number field.
bool TCustomDataSetModel::ShowsNames(int column) const {
    const TDataColumnKind kind = ColumnKind(column);
    return kind == dckPickList || kind == dckLookup ||
           (kind == dckButton && !m_columns[std::size_t(column)].Values.isEmpty());
}

QString TCustomDataSetModel::DisplayText(int column, const Variant& value) const {
    const TField* field = ColumnField(column);
    // Past this test the column number is known to be valid, since ColumnField returns null
    // outside the range.
    if (!field || value.IsEmptyOrNull()) return QString();
    const TDataColumn& definition = m_columns[std::size_t(column)];
    switch (ColumnKind(column)) {
    case dckCheck:
    case dckImage:
        // These cells are drawn through the check state and decoration roles, so they carry no
        // text.
        return QString();
    case dckPickList:
    case dckButton: {
        const QString text = StoredValueText(value);
        // The position in Values picks the description. With Values "0", "1" and Descriptions
        // "No", "Yes", a stored 1 is found at 1 and shows "Yes"; with only "No" given, it shows
        // "1".
        const qsizetype at = definition.Values.indexOf(text);
        return definition.ShowDescriptions && at >= 0 && at < definition.Descriptions.size()
                   ? definition.Descriptions[at]
                   : text;
    }
    case dckLookup:
        // A key absent from the lookup, or a closed lookup, shows the stored key itself.
        return LookupTexts(column).value(StoredValueText(value), StoredValueText(value));
    case dckMemo: {
        const QString text = value.IsByteArray() ? QString::fromUtf8(value.Bytes()) : StoredValueText(value);
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        // Only the first line is shown, and trimming also removes the carriage return:
        // "Total\r\nPaid" is cut at 6 and becomes "Total…". Text without a line break is returned
        // unchanged.
        return end < 0 ? text : text.left(end).trimmed() + QStringLiteral("…");
    }
    default:
        break;
    }
    // A display format applies to number fields only. If formatting throws, the error is logged
    // and the field's own display text is used.
    if (!definition.DisplayFormat.isEmpty() && IsNumberFieldType(field->DataType())) {
        try {
            return FormatFloat(definition.DisplayFormat, value.ToDouble());
        } catch (const Exception& e) {
            qCWarning(lcWidgets, "%s", qUtf8Printable(e.Message()));
        }
    }
    return field->DisplayTextOf(value);
}

// Decodes a picture and fits it into 64 by 16 pixels with its proportions kept: 640 by 480 becomes
// 21 by 16. Empty or undecodable content gives a null image, which data() turns into no
// decoration.
QImage TCustomDataSetModel::Thumbnail(const Variant& value) const {
    if (!value.IsByteArray() && !value.IsString()) return QImage();
    // A picture held as a string is taken as one byte per character.
    const QByteArray bytes = value.IsByteArray() ? value.Bytes() : value.ToString().toLatin1();
    if (bytes.isEmpty()) return QImage();
    const size_t key = qHash(bytes);
    if (const QImage* cached = m_thumbnails.object(key)) return *cached;
    QImage image;
    if (!image.loadFromData(bytes)) return QImage();
    auto* thumbnail = new QImage(image.scaled(64, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Copied before the insert, because the cache takes over the pointer and may delete the object
    // at once.
    const QImage result = *thumbnail;
    m_thumbnails.insert(key, thumbnail);
    return result;
}

// ---- summaries -------------------------------------------------------------------------------

void TCustomDataSetModel::SetSummaryItems(std::vector<TDataSummaryItem> items) {
    m_summaries = std::move(items);
    // The columns are untouched here, so this notification replaces the DataSetOpened that
    // SetColumns would run.
    SummariesChanged();
}

QString TCustomDataSetModel::SummaryText(int item, const Variant& value) const {
    if (item < 0 || std::size_t(item) >= m_summaries.size() || value.IsEmptyOrNull()) return QString();
    const TDataSummaryItem& summary = m_summaries[std::size_t(item)];
    try {
        // An explicit format wins over whatever the summary kind would choose below.
        if (!summary.Format.isEmpty()) return FormatFloat(summary.Format, value.ToDouble());
        TDataSet* ds = DataSet();
        const TField* field = ds ? ds->FindField(summary.FieldName) : nullptr;
        switch (summary.Kind) {
        case dskCount:
            return IntToStr(value.ToInt64());
        case dskMin:
        case dskMax:
            // The value is first converted to the field's type, so a minimum or maximum reads like
            // the cells of its column.
            if (field) return field->DisplayTextOf(field->ConvertValue(value));
            break;
        case dskSum:
        case dskAverage:
            // A sum over an integer field is shown whole, while its average keeps two decimals: 5
            // over two records is 5 as a sum and 2.50 as an average.
            if (field && IsIntegerFieldType(field->DataType()) && summary.Kind == dskSum)
                return IntToStr(qint64(value.ToDouble()));
            return FormatFloat(QStringLiteral("0.00"), value.ToDouble());
        case dskNone:
            return QString();
        }
        // Reached by a minimum or maximum whose field cannot be found, through the break above.
        return FloatToStr(value.ToDouble());
    } catch (const Exception& e) {
        qCWarning(lcWidgets, "%s", qUtf8Printable(e.Message()));
        return QString();
    }
}

// ---- editing ---------------------------------------------------------------------------------

void TCustomDataSetModel::SetReadOnly(bool readOnly) {
    if (m_readOnly == readOnly) return;
    m_readOnly = readOnly;
    // The empty role list means that every role may have changed, so views ask for the cells
    // again.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

// Decides whether an editor may open, not whether the value may change; CanModify decides that. A
// read-only column therefore passes here and its editor opens for viewing.
bool TCustomDataSetModel::CanEdit(const QModelIndex& index) const {
    if (m_readOnly || !index.isValid() || IsGroupIndex(index)) return false;
    const int column = index.column();
    if (column < 0 || std::size_t(column) >= m_columns.size()) return false;
    const TDataColumn& definition = m_columns[std::size_t(column)];
    if (definition.DisableEditor || !ColumnField(column)) return false;
    // A dataset no one may change opens only the editors whose buttons still do something.
    const TDataSet* ds = DataSet();
    if (!ds || (!ds->CanModify() && definition.Buttons.empty())) return false;
    // The row has to stand for an existing record or for the one being inserted.
    return RecordOfIndex(index) >= 0 || IsInsertingIndex(index);
}

// Stricter than CanEdit. AutoEdit matters only while the dataset browses; once it is in edit or
// insert, the source's setting no longer blocks the change.
bool TCustomDataSetModel::CanModify(const QModelIndex& index) const {
    if (!CanEdit(index) || m_columns[std::size_t(index.column())].ReadOnly) return false;
    const TField* field = ColumnField(index.column());
    const TDataSet* ds = DataSet();
    // A source that does not put its dataset into edit by itself leaves browsed records alone.
    const bool editable = ds && (ds->State() != TDataSetState::dsBrowse || DataSource()->AutoEdit());
    // Only plain data fields can be written: other field kinds, nested datasets and auto-increment
    // numbers are refused.
    return editable && ds->CanModify() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
           field->DataType() != TFieldType::ftDataSet && field->DataType() != TFieldType::ftAutoInc;
}

bool TCustomDataSetModel::Editing() const {
    const TDataSet* ds = DataSet();
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

void TCustomDataSetModel::ReportError(const QString& message) const {
    if (m_feedback)
        m_feedback->EditError(message);
    else
        qCWarning(lcWidgets, "%s", qUtf8Printable(message));
}

// Runs an action on the dataset and returns true only if it finished. Nothing is rolled back: when
// SetText throws after Edit, the dataset stays in edit. EAbort is caught first so that it does not
// reach the reporting branch.
bool TCustomDataSetModel::Change(const std::function<void()>& change) const {
    try {
        change();
        return true;
    } catch (const EAbort&) {
        // Whoever aborted has told the user why.
        return false;
    } catch (const Exception& e) {
        ReportError(e.Message());
        return false;
    }
}

// Moves the dataset to the row's record. True also covers the cases with nothing to move to, such
// as the row being inserted.
bool TCustomDataSetModel::MakeCurrent(const QModelIndex& index) {
    TDataSet* ds = DataSet();
    if (!ds || !index.isValid() || IsInsertingIndex(index)) return true;
    const int record = RecordOfIndex(index);
    // Records count from 0 and RecNo from 1, so record 4 is current when RecNo is 5. In insert
    // state RecNo is not relied on and the move is made anyway.
    if (record < 0 || (ds->RecNo() == record + 1 && ds->State() != TDataSetState::dsInsert)) return true;
    return Change([&] { ds->SetRecNo(record + 1); });
}

bool TCustomDataSetModel::SetFieldValue(const QModelIndex& index, const TDataEditValue& value) {
    TDataSet* ds = DataSet();
    TField* field = ColumnField(index.column());
    if (!ds || !field || !CanModify(index)) return false;
    // The field writes into the current record, so a failed move has to stop here or the value
    // would land in another row.
    if (!MakeCurrent(index)) return false;
    return Change([&] {
        // A text too long is refused before the record goes into edit for it.
        if (value.IsText) CheckTextFits(*field, m_columns[std::size_t(index.column())].MaxLength, value.Text);
        // A dataset already in edit or insert keeps its state and its other pending values.
        if (ds->State() == TDataSetState::dsBrowse) ds->Edit();
        if (value.IsText)
            field->SetText(value.Text);
        else
            field->SetValue(value.Value);
    });
}

// True means no edit is left pending, so a dataset that was not being edited counts as success.
bool TCustomDataSetModel::Post() {
    TDataSet* ds = DataSet();
    if (!Editing()) return true;
    return Change([&] {
        // An untouched record is cancelled, so opening and leaving an edit or insert writes
        // nothing.
        if (ds->Modified())
            ds->Post();
        else
            ds->Cancel();
    });
}

void TCustomDataSetModel::Cancel() {
    // Editing() is true only with an active dataset, so the pointer is not null here.
    if (Editing()) DataSet()->Cancel();
}

bool TCustomDataSetModel::Insert(bool append) {
    TDataSet* ds = DataSet();
    if (!ds || m_readOnly) return false;
    return Change([&] {
        if (append)
            ds->Append();
        else
            ds->Insert();
    });
}

// Deletes records given by position, in any order. With six records, 5, 2, 5, -1 becomes 2, 5;
// record 5 goes first, then 2. False means nothing was left to delete, the user declined or an
// error stopped the work.
bool TCustomDataSetModel::DeleteRecords(std::vector<int> records) {
    TDataSet* ds = DataSet();
    if (!ds || m_readOnly) return false;
    const int count = ds->RecordCount();
    records.erase(
        std::remove_if(records.begin(), records.end(), [count](int r) { return r < 0 || r >= count; }),
        records.end());
    std::sort(records.begin(), records.end());
    // A repeated position would otherwise delete the record that moved into the freed place, and
    // the question would name too high a count.
    records.erase(std::unique(records.begin(), records.end()), records.end());
    if (records.empty()) return false;
    if (!ds->CanModify()) {
        ReportError(QStringLiteral("Набор данных доступен только для чтения"));
        return false;
    }
    // Asked before the confirmation, so the user is not questioned about a deletion that is
    // refused anyway.
    if (!Change([ds] { ds->CheckDeleteAllowed(); })) return false;
    // Without a feedback object no one can confirm, so nothing is deleted.
    if (!m_feedback || !m_feedback->ConfirmDelete(int(records.size()))) return false;
    return Change([&] {
        // A pending edit is given up only after the confirmation; declining leaves it alone.
        if (Editing()) ds->Cancel();
        // From the last: the positions of the records before it stay as they were.
        ds->DisableControls();
        // The destructor turns the controls on again even when a deletion throws.
        struct Enable {
            TDataSet* ds;
            ~Enable() { ds->EnableControls(); }
        } enable{ds};
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            ds->SetRecNo(*it + 1);
            // A failure ends the loop; records already deleted stay deleted and Change returns
            // false.
            ds->Delete();
        }
    });
}

// ---- values ----------------------------------------------------------------------------------

Variant TCustomDataSetModel::RecordValue(int record, const TField* field) const {
    TDataSet* ds = DataSet();
    if (!ds || !field || record < 0 || record >= ds->RecordCount()) return Variant::Null();
    try {
        return ds->FieldValueAt(record, field);
    } catch (const Exception& e) {
        // Logged and not reported, because views read values while painting and would raise the
        // message again and again.
        qCWarning(lcWidgets, "%s", qUtf8Printable(e.Message()));
        return Variant::Null();
    }
}

// The row being inserted and the record in edit are read from the field, which holds their pending
// values; other rows come from the stored records. With RecNo 3 in edit, only record 2 takes the
// field's value.
Variant TCustomDataSetModel::IndexValue(const QModelIndex& index) const {
    TField* field = ColumnField(index.column());
    TDataSet* ds = DataSet();
    if (!field || !ds || IsGroupIndex(index)) return Variant::Null();
    if (IsInsertingIndex(index)) return field->Value();
    const int record = RecordOfIndex(index);
    if (record >= 0 && ds->State() == TDataSetState::dsEdit && ds->RecNo() == record + 1)
        return field->Value();
    return RecordValue(record, field);
}

void TCustomDataSetModel::CurrentRecordChanged() {
    // Without a current row there is nothing to repaint.
    const QModelIndex current = CurrentIndex(0);
    if (current.isValid()) RowChanged(current);
}

void TCustomDataSetModel::RowChanged(const QModelIndex& first) {
    if (!first.isValid() || m_columns.empty()) return;
    Q_EMIT dataChanged(first.siblingAtColumn(0), first.siblingAtColumn(int(m_columns.size()) - 1));
}

// Called by data() only for indexes that IsGroupIndex accepts, and the version below accepts none.
QVariant TCustomDataSetModel::GroupData(const QModelIndex&, int) const {
    return {};
}

bool TCustomDataSetModel::IsGroupIndex(const QModelIndex&) const {
    return false;
}

// ---- the item model --------------------------------------------------------------------------

int TCustomDataSetModel::columnCount(const QModelIndex& parent) const {
    // Following Qt's convention, only indexes in column 0 can have children, so others report no
    // columns.
    return parent.isValid() && parent.column() != 0 ? 0 : int(m_columns.size());
}

QVariant TCustomDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (IsGroupIndex(index)) return GroupData(index, role);
    const int column = index.column();
    TField* field = ColumnField(column);
    if (!field) return {};
    const TDataColumnKind kind = ColumnKind(column);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Both roles give display text; an editor that needs the raw value takes it from
        // IndexValue.
        return DisplayText(column, IndexValue(index));
    case Qt::CheckStateRole: {
        if (kind != dckCheck) return {};
        const TDataColumn& definition = m_columns[std::size_t(column)];
        const QString text = StoredValueText(IndexValue(index));
        // Compared as stored text; a value equal to neither setting shows as partially checked.
        return text == definition.ValueChecked     ? Qt::Checked
               : text == definition.ValueUnchecked ? Qt::Unchecked
                                                   : Qt::PartiallyChecked;
    }
    case Qt::DecorationRole:
        if (kind != dckImage) return {};
        if (const QImage image = Thumbnail(IndexValue(index)); !image.isNull()) return image;
        return {};
    case Qt::TextAlignmentRole:
        if (kind == dckCheck) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(IsNumberFieldType(field->DataType()) && !ShowsNames(column)
                                                     ? Qt::AlignRight | Qt::AlignVCenter
                                                     : Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

// A check box can be toggled only under CanModify, since a click writes at once, while opening an
// editor needs just CanEdit.
Qt::ItemFlags TCustomDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (CanEdit(index)) result |= Qt::ItemIsEditable;
    if (ColumnKind(index.column()) == dckCheck && CanModify(index)) result |= Qt::ItemIsUserCheckable;
    return result;
}

bool TCustomDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    if (role == Qt::CheckStateRole) {
        if (ColumnKind(index.column()) != dckCheck) return false;
        const TDataColumn& definition = m_columns[std::size_t(index.column())];
        // Any state other than checked, partially checked included, writes the unchecked value.
        const bool on = value.value<Qt::CheckState>() == Qt::Checked;
        return SetFieldValue(
            index, TDataEditValue::OfText(on ? definition.ValueChecked : definition.ValueUnchecked));
    }
    if (role != Qt::EditRole) return false;
    // The delegate's own value type comes first, as it already says whether it holds typed text or
    // a ready value. Other types are sorted by their meta type below.
    if (value.canConvert<TDataEditValue>() && value.userType() == qMetaTypeId<TDataEditValue>())
        return SetFieldValue(index, value.value<TDataEditValue>());
    switch (value.typeId()) {
    case QMetaType::QString:
        return SetFieldValue(index, TDataEditValue::OfText(value.toString()));
    case QMetaType::Bool:
        return SetFieldValue(index, TDataEditValue::Of(Variant(value.toBool())));
    case QMetaType::Int:
        return SetFieldValue(index, TDataEditValue::Of(Variant(value.toInt())));
    case QMetaType::LongLong:
        return SetFieldValue(index, TDataEditValue::Of(Variant(value.toLongLong())));
    case QMetaType::Double:
        return SetFieldValue(index, TDataEditValue::Of(Variant(value.toDouble())));
    case QMetaType::QDate:
        // A date without a time is stored as midnight of that day.
        return SetFieldValue(index, TDataEditValue::Of(Variant::FromDate(
                                        QDateTimeToDateTime(QDateTime(value.toDate(), QTime(0, 0))))));
    case QMetaType::QDateTime:
        return SetFieldValue(index,
                             TDataEditValue::Of(Variant::FromDate(QDateTimeToDateTime(value.toDateTime()))));
    case QMetaType::QByteArray:
        return SetFieldValue(index, TDataEditValue::Of(Variant::FromBytes(value.toByteArray())));
    default:
        // An invalid QVariant ends up here, counts as null and clears the field; other types go in
        // as text.
        if (value.isNull()) return SetFieldValue(index, TDataEditValue::Of(Variant::Null()));
        return SetFieldValue(index, TDataEditValue::OfText(value.toString()));
    }
}

QVariant TCustomDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        std::size_t(section) >= m_columns.size())
        return {};
    if (!m_columns[std::size_t(section)].Caption.isEmpty()) return m_columns[std::size_t(section)].Caption;
    const TField* field = ColumnField(section);
    // The order is caption, then the field's label, then the bare field name when the field is not
    // resolved.
    return field ? field->DisplayLabel() : m_columns[std::size_t(section)].FieldName;
}
