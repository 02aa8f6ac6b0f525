#include "GridPaste.h"

#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <variant/Exceptions.h>
#include <widgets/CustomDataSetModel.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QPointer>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcGridPaste, "vorna.cockpit.paste")


bool RowHidden(const QAbstractItemView& view, int row, const QModelIndex& parent) {
    if (const auto* table = qobject_cast<const QTableView*>(&view)) return table->isRowHidden(row);
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->isRowHidden(row, parent);
    return false;
}

QString ColumnCaption(const QAbstractItemModel& model, int column) {
    const QString caption = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return caption.isEmpty() ? QString::number(column + 1) : caption;
}

// One refusal, told once, with the place it concerns.
void TellRefused(const QString& reason) {
    qCInfo(lcGridPaste, "%s", qUtf8Printable(reason));
    ErrorMsg(PasteRefusedTitle + u'\n' + reason);
}

QString CellRefusal(int blockRow, const QString& column, const QString& reason) {
    return QStringLiteral("Строка %1 вставляемого текста, колонка «%2»: %3").arg(blockRow + 1).arg(column, reason);
}

// Where each cell of the block goes: the model's rows from the start on and the view's columns
// from the start's on. Empty with the reason when the block does not fit.
struct TPastePlan {
    std::vector<int> Rows;    // a model row per block row
    std::vector<int> Columns; // a model column per block column (the widest row's)
    QModelIndex Parent;
    QString Refusal;
};

TPastePlan PlanPaste(const QAbstractItemView& view, const QModelIndex& start, const QList<QStringList>& block) {
    TPastePlan plan;
    const QAbstractItemModel& model = *view.model();
    const QModelIndex parent = start.parent();
    plan.Parent = parent;
    const std::vector<int> shown = ShownColumns(view, model.columnCount(parent));
    const auto first = std::find(shown.begin(), shown.end(), start.column());
    const std::vector<int> columns(first, shown.end());
    for (int r = 0; r < block.size(); ++r) {
        if (block[r].size() > int(columns.size())) {
            plan.Refusal = QStringLiteral("Строка %1 вставляемого текста: колонок в ней %2, а в таблице от колонки "
                                          "«%3» до последней их %4.")
                               .arg(r + 1)
                               .arg(block[r].size())
                               .arg(ColumnCaption(model, start.column()))
                               .arg(columns.size());
            return plan;
        }
        if (block[r].size() > int(plan.Columns.size()))
            plan.Columns.assign(columns.begin(), columns.begin() + block[r].size());
    }
    const int rowCount = model.rowCount(parent);
    for (int row = start.row(); row < rowCount && plan.Rows.size() < std::size_t(block.size()); ++row)
        if (!RowHidden(view, row, parent)) plan.Rows.push_back(row);
    if (plan.Rows.size() < std::size_t(block.size()))
        plan.Refusal = QStringLiteral("Строк во вставляемом тексте %1, а в таблице от текущей строки до последней "
                                      "их %2.")
                           .arg(block.size())
                           .arg(plan.Rows.size());
    return plan;
}

// A column that shows its values by names takes a name back as the value it stands for: a block
// copied from the grid pastes as it was copied.
TDataEditValue PastedValue(const TCustomDataSetModel& model, int column, const QString& text) {
    const TDataColumn& definition = model.Column(column);
    const qsizetype named = definition.Descriptions.indexOf(text);
    if (named >= 0 && named < definition.Values.size()) return TDataEditValue::OfText(definition.Values[named]);
    return TDataEditValue::OfText(text);
}

// Keeps what the dataset model would tell the user while the paste tries its cells.
class TRefusalCatcher : public IDataEditFeedback {
public:
    explicit TRefusalCatcher(TCustomDataSetModel& model) : m_model(model), m_own(model.EditFeedback()) {
        m_model.SetEditFeedback(this);
    }
    ~TRefusalCatcher() override { m_model.SetEditFeedback(m_own); }
    TRefusalCatcher(const TRefusalCatcher&) = delete;
    TRefusalCatcher& operator=(const TRefusalCatcher&) = delete;

    void EditError(const QString& message) override { m_message = message; }
    bool ConfirmDelete(int) override { return false; }
    // The last refusal's text, forgotten once read.
    QString Take() {
        QString message = m_message.isEmpty() ? QStringLiteral("значение не принято") : m_message;
        m_message.clear();
        return message;
    }

private:
    TCustomDataSetModel& m_model;
    IDataEditFeedback* m_own;
    QString m_message;
};

// A cell the paste wrote: its record, its field, what it held and what it holds now.
struct TWrittenCell {
    int Column = 0;
    Variant Before;
    Variant After;
};
struct TWrittenRecord {
    TBookmark Record;
    std::vector<TWrittenCell> Cells;
};

// What the last paste into a view wrote, kept by the view while that paste can be undone.
class TPasteUndo : public QObject {
public:
    TPasteUndo(QAbstractItemView& view, TCustomDataSetModel& model, std::vector<TWrittenRecord> records)
        : QObject(&view), m_model(&model), m_records(std::move(records)) {
        setObjectName(QStringLiteral("PasteUndo"));
    }

    // The view shows the same dataset, still holding every record the paste wrote.
    bool Available(const QAbstractItemView& view) const {
        TDataSet* ds = m_model ? m_model->DataSet() : nullptr;
        if (!ds || view.model() != m_model || m_model->Editing()) return false;
        return std::all_of(m_records.begin(), m_records.end(),
                           [ds](const TWrittenRecord& record) { return ds->BookmarkValid(record.Record); });
    }

    // Every cell still holds what was pasted (the dataset is moved to each record).
    bool StillPasted() const {
        TDataSet& ds = *m_model->DataSet();
        for (const TWrittenRecord& record : m_records) {
            ds.GotoBookmark(record.Record);
            for (const TWrittenCell& cell : record.Cells) {
                const TField* field = m_model->ColumnField(cell.Column);
                if (!field || !(field->Value() == cell.After)) return false;
            }
        }
        return true;
    }

    TCustomDataSetModel* Model() const { return m_model; }
    const std::vector<TWrittenRecord>& Records() const { return m_records; }

private:
    QPointer<TCustomDataSetModel> m_model;
    std::vector<TWrittenRecord> m_records;
};

TPasteUndo* PasteUndoOf(const QAbstractItemView& view) {
    return view.findChild<TPasteUndo*>(QStringLiteral("PasteUndo"), Qt::FindDirectChildrenOnly);
}

// Puts the cells back as they were, last record first; the reason of a refusal, empty when all
// went back.
QString PutBack(TCustomDataSetModel& model, const std::vector<TWrittenRecord>& records) {
    TDataSet& ds = *model.DataSet();
    TRefusalCatcher catcher(model);
    QString firstRefusal;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        QString refusal;
        try {
            model.Cancel();
            ds.GotoBookmark(record->Record);
            for (const TWrittenCell& cell : record->Cells) {
                const QModelIndex index = model.CurrentIndex(cell.Column);
                if (!model.SetFieldValue(index, TDataEditValue::Of(cell.Before))) refusal = catcher.Take();
            }
            if (refusal.isEmpty() && !model.Post()) refusal = catcher.Take();
        } catch (const Exception& e) {
            refusal = e.Message();
        }
        if (!refusal.isEmpty()) {
            model.Cancel();
            qCWarning(lcGridPaste, "pasted cells not put back: %s", qUtf8Printable(refusal));
            if (firstRefusal.isEmpty()) firstRefusal = refusal;
        }
    }
    return firstRefusal;
}

// The new record takes the one row of the block where it stands: its cells are written, and it
// stays new (not posted) for the user to finish and save. A refused cell puts back those written.
bool PasteIntoNewRecord(QAbstractItemView& view, TCustomDataSetModel& model, const TPastePlan& plan,
                        const QStringList& cells) {
    TRefusalCatcher catcher(model);
    struct TBefore {
        TField* Field;
        Variant Value;
    };
    std::vector<TBefore> written;
    QString refusal;
    for (int c = 0; c < cells.size() && refusal.isEmpty(); ++c) {
        const int column = plan.Columns[std::size_t(c)];
        const QModelIndex index = model.CurrentIndex(column);
        TField* field = model.ColumnField(column);
        try {
            if (!field || !model.IsInsertingIndex(index)) {
                refusal =
                    CellRefusal(0, ColumnCaption(model, column), QStringLiteral("новая запись недоступна."));
            } else if (!model.CanModify(index)) {
                refusal = CellRefusal(0, ColumnCaption(model, column),
                                      QStringLiteral("колонка только для чтения."));
            } else {
                const Variant before = field->Value();
                if (model.SetFieldValue(index, PastedValue(model, column, cells[c])))
                    written.push_back({field, before});
                else
                    refusal = CellRefusal(0, ColumnCaption(model, column), catcher.Take());
            }
        } catch (const Exception& e) {
            refusal = CellRefusal(0, ColumnCaption(model, column), e.Message());
        }
    }
    if (refusal.isEmpty()) {
        // What "Отменить" of an earlier paste would put back may be this record's neighbour now.
        delete PasteUndoOf(view);
        return true;
    }
    for (auto cell = written.rbegin(); cell != written.rend(); ++cell) {
        try {
            cell->Field->SetValue(cell->Value);
        } catch (const Exception& e) {
            qCWarning(lcGridPaste, "new record's cell not put back: %s", qUtf8Printable(e.Message()));
        }
    }
    TellRefused(refusal);
    return false;
}

bool PasteIntoDataSet(QAbstractItemView& view, TCustomDataSetModel& model, const TPastePlan& plan,
                      const QList<QStringList>& block) {
    TDataSet* ds = model.DataSet();
    if (!ds) return false;
    {
        // A record the user left in edit is the user's own change, posted before the paste. Should
        // the post move it among the rows (their order), the rows planned are no longer those
        // the user saw: nothing is written.
        TRefusalCatcher catcher(model);
        const int editedAt = model.Editing() ? ds->RecNo() : -1;
        if (!model.Post()) {
            TellRefused(QStringLiteral("Текущая запись не сохранена: %1").arg(catcher.Take()));
            return false;
        }
        if (editedAt >= 0 && ds->RecNo() != editedAt) {
            TellRefused(
                QStringLiteral("Текущая запись сохранена и перешла на другое место в таблице. Проверьте, "
                               "куда вставлять, и повторите вставку."));
            return false;
        }
    }
    // The records are known by bookmark: a post may move a record to another row.
    std::vector<TWrittenRecord> records;
    try {
        for (const int row : plan.Rows) {
            if (!model.MakeCurrent(model.index(row, plan.Columns.front(), plan.Parent))) {
                TellRefused(QStringLiteral("Строка %1 вставляемого текста: запись недоступна.").arg(int(records.size()) + 1));
                return false;
            }
            records.push_back({ds->Bookmark(), {}});
        }
    } catch (const Exception& e) {
        TellRefused(e.Message());
        return false;
    }

    TRefusalCatcher catcher(model);
    // Every cell is tried in its record, which is then left as it was.
    for (int r = 0; r < block.size(); ++r) {
        QString refusal;
        try {
            ds->GotoBookmark(records[std::size_t(r)].Record);
            for (int c = 0; c < block[r].size() && refusal.isEmpty(); ++c) {
                const int column = plan.Columns[std::size_t(c)];
                const QModelIndex index = model.CurrentIndex(column);
                if (!ds->CanModify())
                    refusal =
                        QStringLiteral("Строка %1 вставляемого текста: запись только для чтения.").arg(r + 1);
                else if (!model.CanModify(index))
                    refusal = CellRefusal(r, ColumnCaption(model, column), QStringLiteral("колонка только для чтения."));
                else if (!model.SetFieldValue(index, PastedValue(model, column, block[r][c])))
                    refusal = CellRefusal(r, ColumnCaption(model, column), catcher.Take());
            }
        } catch (const Exception& e) {
            refusal = CellRefusal(r, ColumnCaption(model, plan.Columns.front()), e.Message());
        }
        model.Cancel();
        if (!refusal.isEmpty()) {
            TellRefused(refusal);
            return false;
        }
    }

    // Then written and posted; a row the dataset still refuses puts back those before it.
    std::vector<TWrittenRecord> written;
    for (int r = 0; r < block.size(); ++r) {
        TWrittenRecord record{records[std::size_t(r)].Record, {}};
        QString refusal;
        try {
            ds->GotoBookmark(record.Record);
            for (int c = 0; c < block[r].size() && refusal.isEmpty(); ++c) {
                const int column = plan.Columns[std::size_t(c)];
                const QModelIndex index = model.CurrentIndex(column);
                TField* field = model.ColumnField(column);
                const Variant before = field->Value();
                if (!model.SetFieldValue(index, PastedValue(model, column, block[r][c])))
                    refusal = CellRefusal(r, ColumnCaption(model, column), catcher.Take());
                else
                    record.Cells.push_back({column, before, field->Value()});
            }
            if (refusal.isEmpty() && !model.Post())
                refusal = QStringLiteral("Строка %1 вставляемого текста: %2").arg(r + 1).arg(catcher.Take());
        } catch (const Exception& e) {
            refusal = QStringLiteral("Строка %1 вставляемого текста: %2").arg(r + 1).arg(e.Message());
        }
        if (!refusal.isEmpty()) {
            model.Cancel();
            const QString notPutBack = PutBack(model, written);
            TellRefused(notPutBack.isEmpty()
                            ? refusal
                            : QString(refusal + QStringLiteral("\nНе удалось вернуть прежние значения: ") + notPutBack));
            return false;
        }
        written.push_back(std::move(record));
    }
    delete PasteUndoOf(view);
    new TPasteUndo(view, model, std::move(written));
    return true;
}

// Any other model: the cells are tried by writing them, and those written go back when one is
// refused.
bool PasteIntoModel(QAbstractItemModel& model, const TPastePlan& plan, const QList<QStringList>& block) {
    const QModelIndex& parent = plan.Parent;
    struct TCell {
        QModelIndex Index;
        QVariant Before;
    };
    for (int r = 0; r < block.size(); ++r)
        for (int c = 0; c < block[r].size(); ++c) {
            const int column = plan.Columns[std::size_t(c)];
            if (!(model.flags(model.index(plan.Rows[std::size_t(r)], column, parent)) & Qt::ItemIsEditable)) {
                TellRefused(CellRefusal(r, ColumnCaption(model, column), QStringLiteral("колонка только для чтения.")));
                return false;
            }
        }
    std::vector<TCell> written;
    for (int r = 0; r < block.size(); ++r)
        for (int c = 0; c < block[r].size(); ++c) {
            const int column = plan.Columns[std::size_t(c)];
            const QModelIndex index = model.index(plan.Rows[std::size_t(r)], column, parent);
            const QVariant before = model.data(index, Qt::EditRole);
            if (!model.setData(index, block[r][c], Qt::EditRole)) {
                for (auto cell = written.rbegin(); cell != written.rend(); ++cell)
                    model.setData(cell->Index, cell->Before, Qt::EditRole);
                TellRefused(CellRefusal(r, ColumnCaption(model, column), QStringLiteral("значение не принято.")));
                return false;
            }
            written.push_back({index, before});
        }
    return true;
}

// Why a paste into the dataset's rows cannot go in as the user sees them; empty when it can.
QString DataSetRefusal(const TCustomDataSetModel& model, const QModelIndex& start,
                       const QList<QStringList>& rows) {
    const TDataSet* ds = model.DataSet();
    if (!ds) return {};
    // The rows on the wire are the server's until it answers; a paste now would land beside them.
    if (const auto* remote = dynamic_cast<const TQzADOClientDataSet*>(ds); remote && remote->Applying())
        return QStringLiteral(
            "Изменения таблицы сейчас сохраняются. Повторите вставку, когда сохранение закончится.");
    if (!ds->CanModify()) return QStringLiteral("Таблица открыта только для чтения.");
    if (model.IsInsertingIndex(start)) {
        if (rows.size() > 1)
            return QStringLiteral(
                       "Строк во вставляемом тексте %1, а новая запись одна: в неё вставляется одна "
                       "строка.")
                .arg(rows.size());
        return {};
    }
    // The new record stands among the rows: posted or dropped it would move the others.
    if (ds->State() == TDataSetState::dsInsert)
        return QStringLiteral(
            "Новая запись не сохранена. Сохраните или отмените её, затем вставляйте в другие "
            "строки.");
    return {};
}

} // namespace

std::vector<int> ShownColumns(const QAbstractItemView& view, int columnCount) {
    const QHeaderView* header = nullptr;
    if (const auto* table = qobject_cast<const QTableView*>(&view)) header = table->horizontalHeader();
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) header = tree->header();
    std::vector<int> columns;
    if (!header) {
        for (int column = 0; column < columnCount; ++column)
            columns.push_back(column);
        return columns;
    }
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < columnCount && !header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

QList<QStringList> PastedRows(const QString& text) {
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QList<QStringList> rows;
    for (const QString& line : std::as_const(lines))
        rows << QString(line).remove(u'\r').split(u'\t');
    return rows;
}

bool PasteRows(QAbstractItemView& view, const QModelIndex& start, const QList<QStringList>& rows) {
    QAbstractItemModel* model = view.model();
    if (!model || !start.isValid() || rows.isEmpty()) return false;
    if (const auto* dataModel = qobject_cast<const TCustomDataSetModel*>(model)) {
        const QString refusal = DataSetRefusal(*dataModel, start, rows);
        if (!refusal.isEmpty()) {
            TellRefused(refusal);
            return false;
        }
    }
    const TPastePlan plan = PlanPaste(view, start, rows);
    if (!plan.Refusal.isEmpty()) {
        TellRefused(plan.Refusal);
        return false;
    }
    if (plan.Columns.empty()) return false;
    if (auto* dataModel = qobject_cast<TCustomDataSetModel*>(model)) {
        if (dataModel->IsInsertingIndex(start))
            return PasteIntoNewRecord(view, *dataModel, plan, rows.front());
        return PasteIntoDataSet(view, *dataModel, plan, rows);
    }
    return PasteIntoModel(*model, plan, rows);
}

bool CanUndoPaste(const QAbstractItemView& view) {
    const TPasteUndo* undo = PasteUndoOf(view);
    return undo && undo->Available(view);
}

void UndoPaste(QAbstractItemView& view) {
    TPasteUndo* undo = PasteUndoOf(view);
    if (!undo || !undo->Available(view)) return;
    QString refusal;
    try {
        if (!undo->StillPasted())
            refusal = QStringLiteral("значения вставленных ячеек изменены после вставки.");
        else
            refusal = PutBack(*undo->Model(), undo->Records());
    } catch (const Exception& e) {
        refusal = e.Message();
    }
    delete undo;
    if (!refusal.isEmpty()) ErrorMsg(QStringLiteral("Вставку не удалось отменить: %1").arg(refusal));
}
