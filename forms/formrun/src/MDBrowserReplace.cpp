// The browser form: find and replace over the rows of one item, and the filling of new rows
// (ApplyFieldsValues).

#include "formrun/MDBrowserImport.h"

#include "formrun/frmMDBrowser.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "formrun/MDItemGrid.h"
#include "formrun/frmMDBrowserLookup.h"
#include "formrun/frmMDReplaceValues.h"

#include <catalog/MDColumns.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzProgressFrm.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <dataset/FilterExpression.h>

#include <QCoreApplication>
#include <QScopeGuard>

namespace {

// The fields an import never copies from its source.
bool IsOwnRowField(const QString& name) {
    return name == u"POSTID" || name == u"OWNER" || name == u"PARTITION";
}

// A row as it was before the run changed it, to put back when the run fails.
struct TRowBefore {
    TBookmark Bookmark;
    std::vector<Variant> Values;
};

std::vector<Variant> DataValues(const TDataSet& dataSet) {
    std::vector<Variant> values;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* field = dataSet.Fields(i);
        values.push_back(field->FieldKind() == TFieldKind::fkData ? field->Value() : Variant());
    }
    return values;
}

void PutBack(TDataSet& dataSet, const std::vector<TRowBefore>& rows) {
    if (dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert)
        dataSet.Cancel();
    // The form's own post checks would take a row set back to what the server holds for no change
    // at all and keep the run's values: the values go back as they were, unchecked.
    auto beforePost = std::move(dataSet.BeforePost);
    dataSet.BeforePost = nullptr;
    const auto restoreEvent = qScopeGuard([&] { dataSet.BeforePost = std::move(beforePost); });
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!dataSet.BookmarkValid(row->Bookmark)) continue;
        dataSet.GotoBookmark(row->Bookmark);
        // Only the fields the run changed are written back.
        const std::vector<Variant> now = DataValues(dataSet);
        bool editing = false;
        for (int i = 0; i < dataSet.FieldCount() && i < int(row->Values.size()); ++i) {
            TField* field = dataSet.Fields(i);
            const Variant& before = row->Values[size_t(i)];
            if (field->FieldKind() != TFieldKind::fkData || field->ReadOnly()) continue;
            if (now[size_t(i)].IsNull() == before.IsNull() && (before.IsNull() || now[size_t(i)] == before))
                continue;
            if (!editing) dataSet.Edit();
            editing = true;
            field->SetValue(before);
        }
        if (editing) dataSet.Post();
    }
}

} // namespace

void TMDBrowserImport::ApplyFieldsValues(TQzADOClientDataSet& dataSet) {
    switch (ApplyFieldsMode) {
    case afmNone:
        return;
    case afmExternalRows: {
        TDataSet* source = m_importSource;
        if (!source) return;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            TField* field = dataSet.Fields(i);
            if (field->FieldKind() != TFieldKind::fkData || IsOwnRowField(field->FieldName())) continue;
            if (const TField* from = source->FindField(field->FieldName())) field->SetValue(from->Value());
        }
        return;
    }
    case afmFromBuffer: {
        const QString row = QString::number(dataSet.RecNo());
        ApplyReplaceValues(m_replaceValues, dataSet, m_browser.Items(), row);
        return;
    }
    }
}

bool TMDBrowserImport::ReplaceItemValues(TMDBrowserItem& item, TMDApplyFieldsMode mode,
                                         const QString& caption, const QString& condition,
                                         bool selectedRows) {
    TQzADOClientDataSet* dataSet = item.DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->ReadOnly()) return false;
    // The rows are chosen as the user sees them: a new record among them would move them as it is
    // posted or dropped on the way, and the values would land in other records.
    if (dataSet->State() == TDataSetState::dsInsert) throw EMDReplaceError(RSMDBrowserNewRecordPending);
    if (!YesNoMsg(RSMDBrowserApplyNewValues)) return false;
    if (dataSet->State() == TDataSetState::dsEdit) {
        // A record left in edit is the user's own change, posted before the rows are chosen; one
        // that moves as it is posted takes the selected rows' places with it.
        const int editedAt = dataSet->RecNo();
        dataSet->Post();
        if (selectedRows && dataSet->RecNo() != editedAt) throw EMDReplaceError(RSMDBrowserEditedRecordMoved);
    }

    // The condition is parsed before anything changes: a faulty one changes no row.
    QString fullCondition = condition.trimmed();
    if (item.Filtered() && !item.Filter().trimmed().isEmpty())
        fullCondition = fullCondition.isEmpty()
                            ? item.Filter()
                            : QStringLiteral("(%1) and (%2)").arg(item.Filter(), fullCondition);
    TFilterExpression expression = TFilterExpression::Parse(fullCondition);
    expression.Bind([dataSet](const QString& name) { return GetDatasetVarID(name, dataSet, false, false); });

    std::vector<TBookmark> rows;
    if (selectedRows)
        if (TMDItemGrid* grid = item.Grid()) rows = grid->SelectedRows();

    dataSet->DisableControls();
    ApplyFieldsMode = mode;
    TQzProgressForm progress(&m_browser);
    progress.SetProgressType(ptSimpleProgress);
    progress.SetCaption(caption);
    const bool wasFiltered = dataSet->Filtered();
    const QString sort = dataSet->Sort();
    const TBookmark current = dataSet->Bookmark();
    std::vector<TRowBefore> changed;
    const int pendingBefore = dataSet->GetChangeCount();
    const auto restore = qScopeGuard([&] {
        progress.Stop();
        ApplyFieldsMode = afmNone;
        if (dataSet->Sort() != sort) dataSet->SetSort(sort);
        if (dataSet->Filtered() != wasFiltered) dataSet->SetFiltered(wasFiltered);
        if (dataSet->BookmarkValid(current)) dataSet->GotoBookmark(current);
        dataSet->EnableControls();
    });

    int count = 0;
    int total = 0;
    const auto changeRow = [&] {
        changed.push_back({dataSet->Bookmark(), DataValues(*dataSet)});
        dataSet->Edit();
        ApplyFieldsValues(*dataSet);
        item.EvaluateCalcFields();
        dataSet->Post();
    };
    const auto counted = [&] {
        ++count;
        if (count % ReplaceProgressStep != 0) return;
        progress.Progress().SetPosition(count);
        progress.Progress().SetCaption(RSMDBrowserProcessedRows.arg(count).arg(total));
        if (OnReplaceProgress) OnReplaceProgress(progress.Progress().Caption());
        QCoreApplication::processEvents();
    };
    try {
        if (!rows.empty()) {
            total = int(rows.size());
            progress.Progress().SetMax(total);
            progress.Progress().SetPosition(0);
            progress.Start();
            for (const TBookmark& bookmark : rows) {
                if (!dataSet->BookmarkValid(bookmark)) continue;
                dataSet->GotoBookmark(bookmark);
                changeRow();
                counted();
            }
        } else {
            dataSet->SetFiltered(false);
            if (!sort.isEmpty()) dataSet->SetSort(QString());
            total = dataSet->RecordCount();
            progress.Progress().SetMax(total);
            progress.Progress().SetPosition(0);
            progress.Start();
            // The rows are visited in order; a changed row keeps its place, since the sort is off.
            for (dataSet->First(); !dataSet->Eof() && !progress.Cancel(); dataSet->Next()) {
                if (expression.Evaluate([dataSet](int id) { return GetDatasetVarValue(id, dataSet); }))
                    changeRow();
                counted();
            }
        }
    } catch (...) {
        // One replace is one change: the rows changed before the failure take their values back
        // (with nothing pending before the run, nothing is pending after it).
        try {
            if (pendingBefore == 0) {
                if (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)
                    dataSet->Cancel();
                dataSet->CancelUpdates();
            } else {
                PutBack(*dataSet, changed);
            }
        } catch (const Exception& e) {
            qCWarning(lcFormRun) << "rows of" << item.Caption()
                                 << "not put back after a failed replace:" << e.Message();
        }
        throw;
    }
    return true;
}

void TMDBrowserImport::FindAndReplace() {
    TQzADOClientDataSet* dataSet = m_browser.GetCurrentADODataSet();
    if (!dataSet) return;
    try {
        if (!dataSet->Active()) {
            const TBusyCursor busy;
            dataSet->Open();
        }
        TfrmMDReplaceValues dialog(m_browser);
        dialog.ChooseDataSet(m_browser.Items().ItemByDataSet(dataSet));
        dialog.exec();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

bool TMDBrowserImport::PickReplaceDictionaryValue(TMDBrowserItem& item, const TMDColumnItem& column,
                                                  TMDReplaceValue& value) {
    TQzADOClientDataSet* dataSet = item.DataSet();
    if (!dataSet || !m_browser.ConnectionBroker().GetConnected()) return false;
    TMDTableNode* node = column.GetLookupNode();
    if (!node) {
        ErrorMsg(RSMDBrowserNoDictionary.arg(column.Caption()));
        return false;
    }
    // The dictionary's rows are those a lookup column of the form already reads from its node.
    const QString provider = node->GetValidProviderName();
    TColumnEditorRec* rec = nullptr;
    for (const auto& editor : m_browser.Items().ColumnEditors()) {
        const TQzADOClientDataSet* rows =
            editor->Shared && editor->Shares() ? editor->Shares() : editor->LookupDataSet.get();
        if (editor->LookupDataSet && rows && rows->ProviderName() == provider) {
            rec = editor.get();
            break;
        }
    }
    if (!rec) return false;
    TQzADOClientDataSet& lookup = *rec->LookupDataSet;
    TQzADOClientDataSet* rows = rec->Shared && rec->Shares() ? rec->Shares() : &lookup;
    try {
        const QString bindMap = column.GetStrProp(csLookupBindMap);
        if (!bindMap.trimmed().isEmpty() &&
            FormRunUtils::ApplyBindMapToParams(rows->Params(), dataSet, bindMap) && rows->Active())
            rows->Close();
        if (!rows->Active()) {
            const TBusyCursor busy;
            rows->Open();
        }
        if (rows != &lookup && lookup.CloneSource() != rows)
            lookup.CloneCursor(*rows, TADOLockType::ltReadOnly);
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "dictionary of" << column.Caption() << "not opened:" << e.Message();
        return false;
    }
    m_browser.Items().ProcessFilter(column.GetStrProp(csLookupFilter), *dataSet, lookup);
    const QString keyName = column.GetStrProp(csLookupKeyField);
    if (value.Value.isEmpty() || !lookup.FindField(keyName) || !lookup.Locate(keyName, Variant(value.Value)))
        lookup.First();

    TfrmMDBrowserLookup* form = m_browser.Dicts().frmLookup();
    m_browser.Dicts().PrepareDictionaryGrid(column.LookupNodeID(), lookup,
                                            column.GetStrProp(csLookupGroupFields), false);
    form->SetCaption(column.Caption());
    form->DblClickMode = dcmSelectValue;
    form->BaseFilter = lookup.Filtered() ? lookup.Filter() : QString();
    form->UpdateButtons();
    form->ShowQueryPanel(rec->ForceQuery, m_browser.FindTableNode(column.LookupNodeID()),
                         lookup.ProviderName());
    const QPointer<TfrmMDBrowser> alive(&m_browser);
    if (form->ShowModal() != mrOk || !alive || !lookup.Active() || lookup.IsEmpty()) return false;
    const TField* key = lookup.FindField(keyName);
    if (!key || key->AsString().isEmpty()) return false;
    const TField* shown = lookup.FindField(column.GetStrProp(csLookupResultField));
    value.FromDictionary = true;
    value.DbField = column.GetStrProp(csSQLExpression);
    value.Value = key->AsString();
    value.DisplayText = shown ? shown->AsString() : value.Value;
    return true;
}
