// The browser form's dictionaries of lookup columns (picking, clearing, adding rows from the
// dictionary window), the buttons of custom-editor and file-name columns, and the window's script
// method "CallLookupDict".

#include "formrun/MDBrowserDicts.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "Guarded.h"
#include "formrun/FormRunUtils.h"
#include "formrun/MDGridColumns.h"
#include "formrun/frmMDBrowserLookup.h"

#include <corelib/StringLists.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {

const QString RSNoDictionary =
    QStringLiteral("Справочник для данного поля не найден.\r\nПроверьте настройки.");
const QString RSFileNotOpened = QStringLiteral("Не удалось открыть файл \"%1\".");

// The item of a dataset picks from a dictionary while it lives: typed-value checks stay out.
class TSelectFromDictScope {
public:
    // A null item is accepted, for a dataset that belongs to no item of the form; both ends of the
    // scope then do nothing.
    explicit TSelectFromDictScope(TMDBrowserItem* item) : m_item(item) {
        if (m_item) m_item->SetSelectFromDict(true);
    }
    ~TSelectFromDictScope() {
        if (m_item) m_item->SetSelectFromDict(false);
    }
    // A copy would clear the flag at its own end, while the first scope was still running.
    TSelectFromDictScope(const TSelectFromDictScope&) = delete;
    TSelectFromDictScope& operator=(const TSelectFromDictScope&) = delete;

private:
    TMDBrowserItem* m_item;
};

// The mode a button runs in: a column that takes no typed values only shows its details.
int EffectiveMode(const TMDColumnItem& column, int mode) {
    // For a column with AllowEdit off, a request to pick (0) or to clear (1) becomes 2, so the
    // callers skip their read-only checks and reach the details branch.
    return column.EditControl() == ectInput || !column.AllowEdit() ? 2 : mode;
}

// The field of the row that holds the key: a view column names it in its SQL expression.
QString KeyFieldName(const TMDColumnItem& column) {
    return column.ColumnType() == ctView ? column.GetStrProp(csSQLExpression) : column.Name();
}

// A large integer field gets the key as a 64-bit number. A null or empty key takes the plain
// branch, so that "no key" is never converted into a number.
void SetKey(TField& target, const Variant& value) {
    if (target.DataType() == TFieldType::ftLargeint && !value.IsEmptyOrNull())
        target.SetValue(Variant(static_cast<long long>(value.ToInt64())));
    else
        target.SetValue(value);
}

bool Editing(const TDataSet& dataSet) {
    return dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert;
}

} // namespace

TMDBrowserDicts::TMDBrowserDicts(TfrmMDBrowser& browser) : m_browser(browser) {}

TMDBrowserDicts::~TMDBrowserDicts() = default;

// Takes the rows away from the window if it exists; it is not built just for this.
void TMDBrowserDicts::ReleaseLookupRows() {
    if (m_lookup) m_lookup->SetLookupDataSet(nullptr);
}

TfrmMDBrowserLookup* TMDBrowserDicts::frmLookup() {
    if (!m_lookup) {
        // One window serves all picks, so what the last pick left in it (filter text, rows,
        // caption, modes) has to be set anew by the next. The callbacks capture this object, which
        // must therefore live as long as they can be called.
        m_lookup = new TfrmMDBrowserLookup(&m_browser);
        m_lookup->hide();
        m_lookup->OnAddRecord = [this] { AddLookupRecord(); };
        m_lookup->OnAddAll = [this] { AddAllLookupRecords(); };
    }
    return m_lookup;
}

// The field is held through a guard, so one freed while the window was open comes back as null
// instead of a dangling pointer.
TField* TMDBrowserDicts::LookupField() const {
    return Guarded<TField>(m_lookupField);
}

// Buttons send either a grid column or the field itself. Any other sender gives null, which both
// button handlers take as nothing to do.
TField* TMDBrowserDicts::FieldFromObject(TObject* sender) const {
    if (TMDGridColumnSender* column = TMDGridColumnSender::Of(sender)) return column->Field();
    return dynamic_cast<TField*>(sender);
}

void TMDBrowserDicts::DoDictLookup(TObject* sender, int index) {
    TField* field = FieldFromObject(sender);
    if (!field) return;
    try {
        // A dataset of another class becomes null in the cast and is refused by the callee. An
        // abort ends quietly, and any other library exception is logged and shown here.
        CallLookupDictByField(dynamic_cast<TQzADOClientDataSet*>(field->DataSet()), field, index);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "dictionary of" << field->FieldName() << "failed:" << e.Message();
        ErrorMsg(e.Message());
    }
}

bool TMDBrowserDicts::CallLookupDict(TQzADOClientDataSet* dataSet, const QString& fieldName) {
    // A null dataset or an unknown field name arrives as a null field and yields false; mode 0
    // asks for a pick.
    return CallLookupDictByField(dataSet, dataSet ? dataSet->FindField(fieldName) : nullptr, 0);
}

// Mode 0 picks from the window, 1 clears and 2 opens the column's details. True comes back after a
// clear or a pick, and the row is not posted here, so the user can still cancel it. Refusal, a
// closed window and the details mode all give false.
bool TMDBrowserDicts::CallLookupDictByField(TQzADOClientDataSet* dataSet, TField* field, int mode) {
    TfrmMDBrowserLookup* form = frmLookup();
    {
        // Blocked signals keep the edit's listeners from reacting to the removal of the last
        // pick's text.
        const QSignalBlocker quiet(form->edtFilter());
        form->edtFilter()->clear();
    }
    if (!field || !dataSet || !dataSet->Active()) return false;
    // An empty dataset has no row to write to, unless a new one is just being inserted.
    if (dataSet->IsEmpty() && dataSet->State() != TDataSetState::dsInsert) return false;
    TColumnEditorRec* rec = m_browser.m_items->FindCustomEditor(field);
    if (!rec || !rec->LookupDataSet || !rec->Column) {
        ErrorMsg(RSNoDictionary);
        return false;
    }
    // Remembered beyond this call's checks because the window's add buttons reach
    // DoAddValueFromDict without any arguments and take the record from here.
    m_lookupRec = rec;
    const TMDColumnItem& column = *rec->Column;
    const int effective = EffectiveMode(column, mode);
    if (effective != 2 && (dataSet->ReadOnly() || field->ReadOnly())) return false;
    TField* key = dataSet->FindField(KeyFieldName(column));
    TMDBrowserItem* item = m_browser.m_items->ItemByDataSet(dataSet);

    if (effective == 1) {
        const TSelectFromDictScope picking(item);
        dataSet->Edit();
        if (key) key->Clear();
        // For a view column the key and the shown text are two fields, and both must go. For other
        // columns KeyFieldName returns the column's own name, so the comparison avoids a second
        // clear.
        if (TField* shown = dataSet->FindField(column.Name()); shown && shown != key) shown->Clear();
        return true;
    }
    if (effective == 2) {
        if (column.Details() && column.Details()->ID() != GUID_NULL)
            m_browser.LinkedPages().DoCallLinkedItem(*column.Details(), field);
        return false;
    }

    TQzADOClientDataSet& lookup = *rec->LookupDataSet;
    // Comes before the filter and the search, so that both work on the rows as they are after a
    // reopening.
    m_browser.m_items->CheckReopenLookupDataSet(*rec);
    const QString lookupKey = column.GetStrProp(csLookupKeyField);
    if (lookup.Active()) {
        // Filtering first means the key is searched among the rows offered. With no key, or one
        // not found there, the window opens on the first row.
        m_browser.m_items->ProcessFilter(column.GetStrProp(csLookupFilter), *dataSet, lookup);
        const TField* keyOfDict = lookup.FindField(lookupKey);
        if (!keyOfDict || !key || key->IsNull() || !lookup.Locate(lookupKey, Variant(key->AsString())))
            lookup.First();
    }

    // The grid is built once per dictionary; one reached through a custom editor every time.
    PrepareDictionaryGrid(rec->LookupNodeID, lookup, column.GetStrProp(csLookupGroupFields),
                          rec->ViaCustomEditor);
    form->SetCaption(rec->Caption);

    TLookupDblClickMode dblClickMode = dcmSelectValue;
    bool allow = true;
    // Set before the script and the window run, since the add buttons find their target field
    // through it.
    m_lookupField = field->Guard();
    // The script may change the last two arguments: what a double click does, and whether the pick
    // goes ahead. A refusal is acted on only after the window has been set up, just before
    // ShowModal.
    m_browser.m_items->ScriptHandler().DoCallLookupDict(field, &lookup, dblClickMode, allow);
    form->DblClickMode = dblClickMode;
    // Read after the script call, so a filter the script has put on the dictionary becomes part of
    // the base filter.
    form->BaseFilter = lookup.Filtered() ? lookup.Filter() : QString();
    form->UpdateButtons();
    form->ShowQueryPanel(rec->ForceQuery, m_browser.FindTableNode(rec->LookupNodeID), lookup.ProviderName());
    if (!allow) return false;

    // The modal loop can outlive the browser form. The pointer is tested first in the condition
    // below, before the dictionary rows or any member of this object is touched.
    const QPointer<TfrmMDBrowser> alive(&m_browser);
    const int result = form->ShowModal();
    if (!alive || result != mrOk || !lookup.Active() || lookup.IsEmpty()) return false;
    // The row may have gone while the window was open (its dataset closed or freed).
    if (LookupField() != field) return false;
    // Asked before Edit, so a row the script refuses leaves the dataset out of edit state.
    if (!m_browser.m_items->ScriptHandler().DoValidateLookupDict(field, &lookup, dblClickMode)) return false;
    const TSelectFromDictScope picking(item);
    dataSet->Edit();
    if (!rec->ViaCustomEditor && key)
        if (const TField* source = lookup.FindField(lookupKey)) SetKey(*key, source->Value());
    m_browser.m_items->AssignFromDict(*field, rec);
    return true;
}

void TMDBrowserDicts::PrepareDictionaryGrid(const TGUID& nodeID, TQzADOClientDataSet& rows,
                                            const QString& groupFields, bool rebuild) {
    TfrmMDBrowserLookup* form = frmLookup();
    {
        const QSignalBlocker quiet(form->edtFilter());
        form->edtFilter()->clear();
    }
    form->SetLookupDataSet(&rows);
    TQzDBGrid* grid = form->grLookup();
    // Groups, columns and bands of the last dictionary are dropped before the new node's fields
    // are laid out. For the same node without a forced rebuild the existing layout is kept.
    if (rebuild || DictNodeID != nodeID) {
        grid->SetGroupFields({});
        grid->SetColumns({}, {});
        grid->SetBands({TQzDBGridBand{}});
        grid->SetShowBands(false);
        m_browser.UpdateFields(nodeID, &rows, grid, true);
        // When the node's fields gave the grid no columns at all, the names of the dictionary are
        // shown by way of the column being picked for.
        if (grid->ColumnCount() == 0 && m_lookupRec && m_lookupRec->Column)
            ShowDictionaryNames(*grid, rows, *m_lookupRec->Column);
        form->FillFields();
        if (!groupFields.trimmed().isEmpty()) {
            // Names without a grid column are left out: with columns A and B, the text "A,C"
            // groups by A alone.
            QStringList fields;
            for (const QString& name : CommaTextItems(groupFields))
                if (grid->ColumnOfField(name.trimmed()) >= 0) fields << name.trimmed();
            grid->SetGroupFields(fields);
        }
        // Noted last, so that a layout for a new node that fails halfway is not taken for finished
        // and is built again by the next call.
        DictNodeID = nodeID;
    }
    // Widths are fitted on each call, because the rows can differ even where the columns stay.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        ApplyBestFit(grid, i);
}

void TMDBrowserDicts::AddLookupRecord() {
    TField* field = LookupField();
    TQzADOClientDataSet* lookup = m_lookup ? m_lookup->LookupDataSet() : nullptr;
    if (!field || !field->DataSet() || !lookup) return;
    try {
        // The script decides on each single row added. The pick passes its double-click mode here,
        // while this button passes dcmAddRecord, so the script can tell the two apart.
        if (!m_browser.m_items->ScriptHandler().DoValidateLookupDict(field, lookup, dcmAddRecord)) return;
        DoAddValueFromDict();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "row from the dictionary not added:" << e.Message();
        ErrorMsg(e.Message());
    }
}

void TMDBrowserDicts::AddAllLookupRecords() {
    TQzADOClientDataSet* lookup = m_lookup ? m_lookup->LookupDataSet() : nullptr;
    if (!lookup || !lookup->Active() || !LookupField()) return;
    // The loop moves the cursor of the rows the window shows, so their controls are held off, and
    // the guard switches them on again even if a row fails. Rows posted before a failure stay in
    // the target.
    lookup->DisableControls();
    const auto enable = qScopeGuard([lookup] { lookup->EnableControls(); });
    try {
        // The rows stay unsaved in the target until the user saves them all in one apply.
        for (lookup->First(); !lookup->Eof(); lookup->Next())
            DoAddValueFromDict();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "rows from the dictionary not all added:" << e.Message();
        ErrorMsg(e.Message());
    }
}

void TMDBrowserDicts::DoAddValueFromDict() {
    TField* field = LookupField();
    TDataSet* target = field ? field->DataSet() : nullptr;
    TQzADOClientDataSet* lookup = m_lookup ? m_lookup->LookupDataSet() : nullptr;
    if (!field || !target || !lookup || !m_lookupRec || !m_lookupRec->Column) return;
    const TSelectFromDictScope picking(m_browser.m_items->ItemByDataSet(target));
    // A row already being edited or inserted takes the value itself. Since each call ends with
    // Post, the second and later rows of an "add all" find the target browsing and are appended.
    if (!Editing(*target)) target->Append();
    const TMDColumnItem& column = *m_lookupRec->Column;
    TField* key =
        column.ColumnType() == ctView ? target->FindField(column.GetStrProp(csSQLExpression)) : field;
    if (!m_lookupRec->ViaCustomEditor && key)
        if (const TField* source = lookup->FindField(column.GetStrProp(csLookupKeyField)))
            SetKey(*key, source->Value());
    m_browser.m_items->AssignFromDict(*field, m_lookupRec);
    target->Post();
}

void TMDBrowserDicts::DoCustomEditor(TObject* sender, int index) {
    TField* field = FieldFromObject(sender);
    TDataSet* dataSet = field ? field->DataSet() : nullptr;
    TColumnEditorRec* rec = m_browser.m_items->FindCustomEditor(field);
    if (!dataSet || !rec || !rec->Column) return;
    const TMDColumnItem& column = *rec->Column;
    const int mode = EffectiveMode(column, index);
    const TMDGridColumnSender* editor = TMDGridColumnSender::Of(sender);
    // Showing a file or the details changes nothing, so mode 2 is let through for read-only
    // columns and datasets.
    if (mode != 2 && ((editor && editor->ReadOnly()) || dataSet->ReadOnly())) return;
    try {
        switch (mode) {
        case 0:
            if (column.EditControl() == ectCustomEditor && column.CustomEditor()) {
                m_browser.LinkedPages().DoCallLinkedItem(*column.CustomEditor(), field);
            } else if (column.EditControl() == ectGetFileName) {
                TQzFilePrompt prompt;
                prompt.FileName = field->AsString();
                prompt.Filter = column.GetStrProp(csLookupFilter);
                if (!QzFileDialogs().PromptOpen(prompt, &m_browser)) return;
                // Edit waits until a file has been chosen, so a cancelled prompt leaves the row as
                // it was. The new name is not posted here, unlike the clearing below.
                dataSet->Edit();
                field->SetAsString(prompt.FileName);
            }
            break;
        case 1:
            dataSet->Edit();
            field->Clear();
            // A view column shows text that belongs to a key in another field; clearing the text
            // alone would leave the row still holding that key.
            if (column.ColumnType() == ctView)
                if (TField* key = dataSet->FindField(column.GetStrProp(csSQLExpression))) key->Clear();
            dataSet->Post();
            break;
        default:
            if (column.EditControl() == ectGetFileName) {
                // Typed input is posted before the name is read, so the file opened is the one the
                // row really holds.
                if (Editing(*dataSet)) dataSet->Post();
                const QString name = field->AsString();
                // A name that leads nowhere is named to the user rather than handed on silently.
                if (name.trimmed().isEmpty() || !QFileInfo(name).isFile())
                    ErrorMsg(RSFileNotOpened.arg(name));
                else
                    QzFileDialogs().OpenDocument(QFileInfo(name).absoluteFilePath());
            } else if (column.Details() && column.Details()->ID() != GUID_NULL) {
                m_browser.LinkedPages().DoCallLinkedItem(*column.Details(), field);
            }
            break;
        }
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "custom editor of" << field->FieldName() << "failed:" << e.Message();
        ErrorMsg(e.Message());
    }
}

void TfrmMDBrowser::RegisterBrowserScripts(TScriptPackage& package) {
    package.RegisterClass<TfrmMDBrowser>(QStringLiteral("TfrmMDBrowser"), QStringLiteral("TComponent"))
        .MethodOf<TfrmMDBrowser>(
            QStringLiteral("CallLookupDict"),
            [](TfrmMDBrowser& form, TScriptArgs& a) {
                // A null argument and a dataset of another class both become a null pointer, for
                // which the script method returns False without raising an error.
                auto* dataSet = a[0].IsEmptyOrNull()
                                    ? nullptr
                                    : dynamic_cast<TQzADOClientDataSet*>(
                                          &ScriptObjectArg<TDataSet>(a[0], QStringLiteral("TDataSet")));
                return Variant(form.Dicts().CallLookupDict(dataSet, a[1].ToString()));
            },
            2, 2);
}
