// The tree browser's column editors: the dictionary lookup and the buttons of custom-editor,
// file-name and details columns.

#include "FormKitLog.h"
#include "formkit/MDLookupDialog.h"
#include "formkit/frmMDTreeBrowser.h"

#include <catalog/MDColumns.h>
#include <catalog/MDLinkedItems.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <formrun/FormRunUtils.h>
#include <formrun/MDGridColumns.h>
#include <widgets/DataEditors.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>

namespace {

// Where a button click came from: a column of the tree or of a grid, or (no sender) the focused
// editor of the record form view.
struct TEditedField {
    TDataSet* DataSet = nullptr;
    TField* Field = nullptr;
    bool ReadOnly = false;
};

// With neither a column sender nor a focused editor both pointers stay nullptr, which the callers
// test before using them.
TEditedField FieldOfSender(TObject* sender) {
    TEditedField edited;
    if (TMDGridColumnSender* column = TMDGridColumnSender::Of(sender)) {
        edited.DataSet = column->DataSet();
        edited.Field = column->Field();
        edited.ReadOnly = column->ReadOnly();
        return edited;
    }
    // The focus may sit on a widget inside the editor, so the search climbs the parents until it
    // meets a TDataEditor with a field.
    for (QWidget* at = QApplication::focusWidget(); at; at = at->parentWidget())
        if (auto* editor = qobject_cast<TDataEditor*>(at); editor && editor->Field()) {
            edited.Field = editor->Field();
            edited.DataSet = edited.Field->DataSet();
            edited.ReadOnly = editor->ReadOnly();
            break;
        }
    return edited;
}

// The mode a button gives: its number for an editable column that is not plain input, else
// view (2).
int EffectiveMode(const TMDColumnItem& column, int button) {
    // For example, button 1 on an editable lookup column stays 1 and clears the value, while with
    // AllowEdit off the same button becomes 2 and merely shows.
    return column.EditControl() != ectInput && column.AllowEdit() ? button : 2;
}

} // namespace

void TfrmMDTreeBrowser::DoDictLookup(TObject* sender, int index) {
    const TEditedField edited = FieldOfSender(sender);
    if (edited.ReadOnly && index != 2) {
        // A read-only place drops the click only if it would change data. Button 0 on an editable
        // column stays 0 and returns here; on a column without AllowEdit it becomes 2, and the
        // dictionary opens for viewing.
        if (TColumnEditorRec* rec = edited.Field ? Items().FindCustomEditor(edited.Field) : nullptr;
            rec && rec->Column && EffectiveMode(*rec->Column, index) != 2)
            return;
    }
    try {
        CallLookupDictByField(edited.DataSet, edited.Field, index);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

// Returns true only when a value was cleared or chosen; viewing, cancelling and refusals give
// false. Mode 0 picks, 1 clears, and 2 shows the dictionary without writing.
bool TfrmMDTreeBrowser::CallLookupDictByField(TDataSet* dataSet, TField* field, int mode) {
    // Clearing a box that holds text makes the dialog put the dictionary's base filter back. This
    // has to precede Prepare, which would otherwise take the old search for the base filter.
    if (m_lookup) m_lookup->FilterBox()->clear();
    if (!dataSet || !field || !dataSet->Active()) return false;
    // An empty dataset has no record to write into, except while a new one is being inserted.
    if (dataSet->IsEmpty() && dataSet->State() != TDataSetState::dsInsert) return false;
    TColumnEditorRec* rec = Items().FindCustomEditor(field);
    if (!rec || !rec->Column || !rec->LookupDataSet) {
        WarningMsg(RSMDLookupNotLoaded);
        return false;
    }
    const TMDColumnItem& column = *rec->Column;
    const int effective = EffectiveMode(column, mode);
    if (effective != 2 && (dataSet->ReadOnly() || field->ReadOnly())) return false;
    TField* target = field;
    // A view column's value goes into the field its expression names, if the dataset has one of
    // that name; otherwise the column's own field is the target.
    if (column.ColumnType() == ctView)
        if (TField* view = dataSet->FindField(column.GetStrProp(csSQLExpression))) target = view;
    TMDBrowserItem* item = Items().ItemByDataSet(dataSet);
    // Marks the item for as long as a dictionary value is being written. The scope guards below
    // lower the mark again even when Post or an assignment throws.
    const auto selecting = [item](bool on) {
        if (item) item->SetSelectFromDict(on);
    };

    if (effective == 1) {
        selecting(true);
        const auto done = qScopeGuard([&] { selecting(false); });
        if (dataSet->State() == TDataSetState::dsBrowse) dataSet->Edit();
        target->Clear();
        if (target != field) field->Clear();
        // Clearing posts at once, whereas a picked value further down leaves the record in edit.
        dataSet->Post();
        return true;
    }

    Items().CheckReopenLookupDataSet(*rec);
    TDataSet* lookup = rec->LookupDataSet.get();
    if (!lookup || !lookup->Active()) return false;
    // Has to run before Prepare, which records the lookup's filter of that moment as the one to
    // return to.
    if (const QString filter = column.GetStrProp(csLookupFilter); !filter.isEmpty())
        Items().ProcessFilter(filter, *dataSet, *lookup);
    // The browser forgets the dictionary it showed last after a refresh and after a linked item
    // that refreshes: the grid is built again then.
    if (Dicts().DictNodeID == GUID_NULL) m_lookup->ResetCache();
    // The target's current text is the key on which the dialog tries to place its cursor.
    m_lookup->Prepare(*rec, target->AsString());
    Dicts().DictNodeID = m_lookup->CacheKey();
    // In view mode even an accepted dialog ends here, so nothing is written.
    if (m_lookup->Run() != QDialog::Accepted || effective != 0) return false;

    selecting(true);
    const auto done = qScopeGuard([&] { selecting(false); });
    const QString keyField = column.GetStrProp(csLookupKeyField);
    // The chosen record is simply the one the lookup's cursor stands on when the dialog closes.
    const Variant value = keyField.isEmpty() ? Variant::Null() : lookup->FieldByName(keyField)->Value();
    if (dataSet->State() == TDataSetState::dsBrowse) dataSet->Edit();
    // A filled key for a 64-bit field is passed as an integer; a null one takes the general path.
    if (target->DataType() == TFieldType::ftLargeint && !value.IsEmptyOrNull())
        target->SetAsLargeInt(value.ToInt64());
    else
        target->SetValue(value);
    // Comes after the key is set and gets the clicked field, not the target, which differs for a
    // view column.
    Items().AssignFromDict(*field, rec);
    return true;
}

void TfrmMDTreeBrowser::DoCustomEditor(TObject* sender, int index) {
    const TEditedField edited = FieldOfSender(sender);
    if (!edited.Field) return;
    TColumnEditorRec* rec = Items().FindCustomEditor(edited.Field);
    if (!rec || !rec->Column) return;
    const TMDColumnItem& column = *rec->Column;
    const int mode = EffectiveMode(column, index);
    // Viewing is let through on a read-only field; picking and clearing are not.
    if (mode != 2 && edited.ReadOnly) return;
    TDataSet* dataSet = edited.DataSet;
    TField* field = edited.Field;
    try {
        switch (mode) {
        case 0:
            if (column.EditControl() == ectGetFileName) {
                TQzFilePrompt prompt;
                prompt.FileName = field->AsString();
                // Cancelling the prompt returns before Edit, so the record's state is not changed.
                if (!QzFileDialogs().PromptOpen(prompt, this)) return;
                if (dataSet->State() == TDataSetState::dsBrowse) dataSet->Edit();
                field->SetAsString(prompt.FileName);
            } else if (const TMDCustomEditor* editor = column.CustomEditor();
                       editor && editor->ID() != GUID_NULL) {
                FormRunUtils::CallLinkedItem(this, dataSet, &Items(), *editor, field);
            }
            break;
        case 1:
            if (dataSet->State() == TDataSetState::dsBrowse) dataSet->Edit();
            field->Clear();
            dataSet->Post();
            break;
        // Mode 2 lands here: a file-name column opens its file, any other column its details node.
        default:
            if (column.EditControl() == ectGetFileName) {
                dataSet->CheckBrowseMode();
                // Only a file that is there goes to the desktop's program for it.
                const QFileInfo file(field->AsString());
                // An empty name, a missing file and a folder all fail this test and give the same
                // warning.
                if (field->AsString().isEmpty() || !file.isFile()) {
                    WarningMsg(RSMDFileNotFound.arg(field->AsString()));
                    return;
                }
                // A relative name is resolved against the working directory of the process.
                QzFileDialogs().OpenDocument(file.absoluteFilePath());
            } else if (const TMDCustomEditor* details = column.Details();
                       details && details->ID() != GUID_NULL) {
                FormRunUtils::CallLinkedItem(this, dataSet, &Items(), *details, field);
            }
            break;
        }
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}
