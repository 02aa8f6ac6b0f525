// The browser form: the master's events, the edit check and the saving road.

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "formrun/DocFormView.h"
#include "formrun/QzDBItemGrid.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>

namespace {

const QString PostIDName = QStringLiteral("POSTID");
const QString OwnerName = QStringLiteral("OWNER");
const QString CheckEditIDParam = QStringLiteral("pID");

bool InEdit(const TDataSet& dataSet) {
    return dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert;
}

enum TModalButton { mbOk, mbCancel, mbApply };

} // namespace

void TfrmMDBrowser::BindMasterEvents() {
    m_masterHooks.Bind(m_master.get());
    m_masterHooks.Set(&TDataSet::BeforeOpen, [this](TDataSet&) { MasterBeforeOpen(); })
        .Set(&TDataSet::AfterOpen, [this](TDataSet&) { MasterAfterOpen(); })
        .Set(&TDataSet::BeforeInsert, [this](TDataSet& dataSet) { MasterBeforeInsert(dataSet); })
        .Set(&TDataSet::AfterInsert, [this](TDataSet& dataSet) { MasterAfterInsert(dataSet); })
        .Set(&TDataSet::BeforeEdit, [this](TDataSet& dataSet) { MasterBeforeEdit(dataSet); })
        .Set(&TDataSet::BeforeDelete, [this](TDataSet& dataSet) { MasterBeforeDelete(dataSet); })
        .Set(&TDataSet::OnCheckDelete,
             [this](TDataSet&) {
                 if (m_items->Count() > 0) m_items->GetItem(0)->RefuseUnlessAllowed(urtDelete);
             })
        .Set(&TDataSet::BeforePost, [this](TDataSet& dataSet) { MasterBeforePost(dataSet); })
        .Set(&TDataSet::OnCalcFields, [this](TDataSet& dataSet) {
            if (m_items->Count() > 0) m_items->GetItem(0)->DoCalcFields(dataSet);
        });
    m_modalButtons->OnButtonClick = [this](QObject*, int index) {
        switch (index) {
        case mbOk:
            ModalOk();
            break;
        case mbCancel:
            ModalCancel();
            break;
        case mbApply:
            ModalApply();
            break;
        default:
            break;
        }
    };
    // The buttons close the window themselves only once the data is dealt with.
    for (int i = 0; i < m_modalButtons->Buttons().Count(); ++i)
        m_modalButtons->Buttons().Items(i)->SetModalResult(mrNone);
}

void TfrmMDBrowser::ChainApplyEvents() {
    m_itemsBeforeApply = std::move(m_master->BeforeApplyUpdates);
    m_itemsAfterApply = std::move(m_master->AfterApplyUpdates);
    m_masterHooks
        .Set(&TQzADOClientDataSet::BeforeApplyUpdates,
             [this](TQzADOClientDataSet&, Variant& ownerData) { MasterBeforeApplyUpdates(ownerData); })
        .Set(&TQzADOClientDataSet::AfterApplyUpdates,
             [this](TQzADOClientDataSet&, Variant& ownerData) { MasterAfterApplyUpdates(ownerData); });
}

void TfrmMDBrowser::MasterBeforeOpen() {
    if (TParam* postID = m_master->Params().FindParam(PostIDName)) postID->SetAsString(m_items->PostIDStr());
    if (TParam* owner = m_master->Params().FindParam(OwnerName)) {
        const TIntrConnectionBroker* session = GetBrokerEntry();
        const bool noJournal = m_items->PostIDStr() == GUIDToString(GUID_NULL);
        owner->SetAsString(noJournal && session ? session->GetNames(0) : QStringLiteral("%"));
    }
    if (m_items->Count() > 0) m_items->GetItem(0)->DoBeforeOpen(*m_master);
}

void TfrmMDBrowser::UpdateBrowserOptions() {
    // A posted journal shows its rows read-only.
    const bool readOnly = !IsAllowed(urtEdit) || BrowserReadOnly ||
                          (m_master->ProviderOptions() & poReadOnly) != 0 ||
                          (m_journals->JournalOpen() && m_journals->GetPostStatus() == dpsPosted);
    m_items->SetReadOnly(readOnly);
    m_master->SetReadOnly(readOnly);
    CheckDisableGridEdit();
}

void TfrmMDBrowser::MasterAfterOpen() {
    TMDBrowserItem* item = m_items->Count() > 0 ? m_items->GetItem(0) : nullptr;
    UpdateBrowserOptions();
    if (item) {
        item->DoAfterOpen(*m_master);
        m_items->CheckDataSetFields(m_master.get(), m_node.get());
        item->SetupConstraints();
    }
    CheckGridColumns();
    // The record form's editors were bound to the fields of the rows read before.
    if (m_formViewRecreated) ReCreateFormView();
    CheckDisableGridEdit();
    if (!m_linksProcessed) {
        SetupLinkedItems();
        m_linksProcessed = true;
    }
    UpdatePopupMenu();
}

void TfrmMDBrowser::CheckGridColumns() {
    // The grid sees the rows once the master's controls show them again.
    if (m_columnsBuilt || !m_master->Active() || m_master->ControlsDisabled()) return;
    UpdateFields(m_node->ID(), m_master.get(), m_grid, false);
    m_columnsBuilt = true;
    if (TMDBrowserItem* item = m_items->Count() > 0 ? m_items->GetItem(0) : nullptr) {
        // The master opened before its grid had columns: the stored layout (the columns the
        // user hid, their order and widths) goes onto the columns just built.
        item->SettingsLoaded = false;
        item->CheckLoadSettings();
        item->RefreshGridColors();
    }
    CheckDisableGridEdit();
}

void TfrmMDBrowser::SetupLinkedItems() {
    // The linked documents' datasets follow the master's record once their pages show.
    ProcessLinkedItems();
    ProcessListenActions();
    RecreateFormLinkedItems();
    m_items->SetReadOnly(m_master->ReadOnly());
    m_items->SetLinkedItemsActive(true);
    m_items->ShowSetAsideDetailChanges();
}

void TfrmMDBrowser::MasterBeforeInsert(TDataSet& dataSet) {
    m_items->SetAsideDetailChanges();
    m_items->SetLinkedItemsActive(false);
    if (m_items->Count() > 0) m_items->GetItem(0)->DoBeforeInsert(dataSet);
}

void TfrmMDBrowser::MasterAfterInsert(TDataSet& dataSet) {
    if (m_items->Count() > 0) m_items->GetItem(0)->DoAfterInsert(dataSet);
}

void TfrmMDBrowser::MasterBeforeEdit(TDataSet&) {
    if (m_items->Count() > 0) m_items->GetItem(0)->RefuseUnlessAllowed(urtEdit);
    CheckEdit();
}

void TfrmMDBrowser::MasterBeforeDelete(TDataSet&) {
    if (m_items->Count() > 0) m_items->GetItem(0)->RefuseUnlessAllowed(urtDelete);
    CheckEdit();
    m_items->CheckDetailsScriptChanged();
}

void TfrmMDBrowser::MasterBeforePost(TDataSet& dataSet) {
    if (dataSet.State() == TDataSetState::dsInsert) {
        if (TField* postID = dataSet.FindField(PostIDName)) postID->SetAsString(m_items->PostIDStr());
        // A new row of a journal keeping document is its maker's (the server holds to it).
        const TIntrConnectionBroker* session = GetBrokerEntry();
        if (TField* owner = dataSet.FindField(OwnerName);
            owner && owner->IsNull() && session && (m_node->UseOptions() & usePostings))
            owner->SetAsString(session->GetNames(0));
    }
    if (m_items->Count() > 0) m_items->GetItem(0)->DoBeforePost(dataSet);
}

void TfrmMDBrowser::MasterBeforeApplyUpdates(Variant& ownerData) {
    m_items->CheckDetailsScriptChanged();
    // The console's save heard its listeners already; a listener's own save hears none.
    if (MasterTag == 0 && !m_saveListened && !m_runningListeners) {
        bool allow = true;
        CheckLinkedActions(actSaveData, allow);
        // A service item that stops the save keeps every edit for the user to change or send.
        if (!allow) throw EAbort(QStringLiteral("Сохранение остановлено"));
    }
    if (m_itemsBeforeApply) m_itemsBeforeApply(*m_master, ownerData);
}

void TfrmMDBrowser::MasterAfterApplyUpdates(Variant& ownerData) {
    if (m_itemsAfterApply) m_itemsAfterApply(*m_master, ownerData);
    if (m_node && (m_node->TableOptions() & tnoRefreshAfterSave)) m_master->RefreshFromServer();
}

void TfrmMDBrowser::CheckEdit() {
    if (!CheckEditMode) return;
    m_checkEdit->Close();
    const QString idName = m_master->IDFieldName();
    const TField* id = idName.isEmpty() ? nullptr : m_master->FindField(idName);
    TParam* param = m_checkEdit->Params().FindParam(CheckEditIDParam);
    if (!param)
        param =
            m_checkEdit->Params().CreateParam(TFieldType::ftString, CheckEditIDParam, TParamType::ptInput);
    param->SetAsString(id ? id->AsString() : QString());
    m_checkEdit->Open();
    const bool allowed = !m_checkEdit->IsEmpty();
    m_checkEdit->Close();
    // The check provider answers with a row when the row may change; silence otherwise.
    if (!allowed) throw EAbort(QString());
}

void TfrmMDBrowser::CheckDisableGridEdit() {
    if (m_items->Count() == 0 || !m_items->GetItem(0)->Grid()) return;
    m_grid->SetEditingEnabled(!(DisableGridEdit || m_master->ReadOnly()));
}

bool TfrmMDBrowser::HasPendingChanges() {
    if (!m_master->Active()) return false;
    m_itemGrid->CloseEditor();
    const bool details = m_items->CheckDetailsScriptChanged();
    return details || InEdit(*m_master) || m_master->GetChangeCount() > 0;
}

bool TfrmMDBrowser::SaveData() {
    // A value the form view's field refuses was shown on it; the record stays in edit.
    if (m_formView && !m_formView->CommitEdits()) return false;
    try {
        Variant none;
        m_eventHandler->DoActionExecute(actSaveData, none);
    } catch (const EAbort& e) {
        qCInfo(lcFormRun) << "save of" << windowTitle() << "stopped:" << e.Message();
        return false;
    } catch (const Exception& e) {
        // The server's reason; the edits stay for the user to correct and send again.
        qCWarning(lcFormRun) << "save of" << windowTitle() << "refused:" << e.Message();
        ErrorMsg(RSMDBrowserSaveRefused + e.Message());
        return false;
    }
    if (!HasPendingChanges()) return true;
    ErrorMsg(RSDataNotSaved);
    return false;
}

bool TfrmMDBrowser::CheckSaveChanges(bool withCancel) {
    if (m_formView && !m_formView->CommitEdits()) return false;
    if (!HasPendingChanges()) return true;
    const int answer = withCancel ? YesNoCancelMsg(RSMDBrowserSaveChanges)
                                  : (YesNoMsg(RSMDBrowserSaveChanges) ? int(mrYes) : int(mrNo));
    if (answer == mrYes) return SaveData();
    if (answer != mrNo) return false;
    DropChanges();
    return true;
}

void TfrmMDBrowser::DropChanges() {
    if (InEdit(*m_master)) m_master->Cancel();
    if (m_master->Active()) m_master->CancelUpdates();
    // The details' rows, those set aside under other master records too.
    m_items->CloseData();
}

bool TfrmMDBrowser::DoCloseQuery() {
    if (DocumentRunMode() == drmModal) {
        DropChanges();
        m_master->Close();
        return true;
    }
    return CheckSaveChanges(true) && TfmConsoleFormBase::DoCloseQuery();
}

void TfrmMDBrowser::ModalOk() {
    if (!SaveData()) return;
    if (IsShownModal())
        SetModalResult(mrOk);
    else
        close();
}

void TfrmMDBrowser::ModalCancel() {
    DropChanges();
    m_master->Close();
    if (IsShownModal())
        SetModalResult(mrCancel);
    else
        close();
}

void TfrmMDBrowser::ModalApply() {
    SaveData();
}
