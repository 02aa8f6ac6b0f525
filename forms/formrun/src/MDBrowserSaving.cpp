// The browser form: the master's events, the edit check and the saving road.

#include "formrun/MDBrowserSaving.h"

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

// POSTID and OWNER are looked up twice under the same names: as parameters of the master's query
// in MasterBeforeOpen and as fields of a new row in MasterBeforePost. A query or row that lacks
// one of them is passed over without an error.
const QString PostIDName = QStringLiteral("POSTID");
const QString OwnerName = QStringLiteral("OWNER");
const QString CheckEditIDParam = QStringLiteral("pID");

// A row in edit or insert is not posted yet, so HasPendingChanges tests for it beside the change
// count, and DropChanges has to cancel it before it cancels the updates.
bool InEdit(const TDataSet& dataSet) {
    return dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert;
}

// The values are compared with the button index that OnButtonClick passes, so their order must
// follow the order of the buttons on the panel: 0 is OK, 1 Cancel, 2 Apply.
enum TModalButton { mbOk, mbCancel, mbApply };

} // namespace

// Nothing is hooked here. BindMasterEvents attaches the handlers, and ChainApplyEvents later wraps
// the two apply events once the items have set theirs.
TMDBrowserSaving::TMDBrowserSaving(TfrmMDBrowser& browser) : m_browser(browser) {}

TMDBrowserSaving::~TMDBrowserSaving() = default;

// The hooked handlers capture this object, so they have to be let go before it is destroyed, or
// the master would call into a dead object.
void TMDBrowserSaving::ReleaseMasterEvents() noexcept {
    m_masterHooks.Release();
}

// Bind comes first because the Set calls that follow, those in ChainApplyEvents too, name an event
// but no data set. Most handlers do the form's own part and then pass the event on to item 0, the
// master's item; with no items that part is skipped.
void TMDBrowserSaving::BindMasterEvents() {
    m_masterHooks.Bind(&m_browser.cdsMDBrowser());
    m_masterHooks.Set(&TDataSet::BeforeOpen, [this](TDataSet&) { MasterBeforeOpen(); })
        .Set(&TDataSet::AfterOpen, [this](TDataSet&) { MasterAfterOpen(); })
        .Set(&TDataSet::BeforeInsert, [this](TDataSet& dataSet) { MasterBeforeInsert(dataSet); })
        .Set(&TDataSet::AfterInsert, [this](TDataSet& dataSet) { MasterAfterInsert(dataSet); })
        .Set(&TDataSet::BeforeEdit, [this](TDataSet& dataSet) { MasterBeforeEdit(dataSet); })
        .Set(&TDataSet::BeforeDelete, [this](TDataSet& dataSet) { MasterBeforeDelete(dataSet); })
        .Set(&TDataSet::OnCheckDelete,
             [this](TDataSet&) {
                 // The right is tested here as well as in MasterBeforeDelete, so a delete is
                 // refused at the check, before the deletion itself starts.
                 if (m_browser.Items().Count() > 0)
                     m_browser.Items().GetItem(0)->RefuseUnlessAllowed(urtDelete);
             })
        .Set(&TDataSet::BeforePost, [this](TDataSet& dataSet) { MasterBeforePost(dataSet); })
        .Set(&TDataSet::OnCalcFields, [this](TDataSet& dataSet) {
            if (m_browser.Items().Count() > 0) m_browser.Items().GetItem(0)->DoCalcFields(dataSet);
        });
    // The three buttons lead to methods that decide themselves whether the window closes. An index
    // outside the enum does nothing.
    m_browser.ModalButtons()->OnButtonClick = [this](QObject*, int index) {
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
    for (int i = 0; i < m_browser.ModalButtons()->Buttons().Count(); ++i)
        m_browser.ModalButtons()->Buttons().Items(i)->SetModalResult(mrNone);
}

// Takes over the apply handlers already on the master and puts wrappers in their place that call
// the saved ones. It therefore has to run after the items have set their handlers, and once: a
// second call would save the wrappers as the items' handlers, and they would then call themselves
// without end.
void TMDBrowserSaving::ChainApplyEvents() {
    m_itemsBeforeApply = std::move(m_browser.cdsMDBrowser().BeforeApplyUpdates);
    m_itemsAfterApply = std::move(m_browser.cdsMDBrowser().AfterApplyUpdates);
    m_masterHooks
        .Set(&TQzADOClientDataSet::BeforeApplyUpdates,
             [this](TQzADOClientDataSet&, Variant& ownerData) { MasterBeforeApplyUpdates(ownerData); })
        .Set(&TQzADOClientDataSet::AfterApplyUpdates,
             [this](TQzADOClientDataSet&, Variant& ownerData) { MasterAfterApplyUpdates(ownerData); });
}

// Fills the query's parameters just before the rows are read, so a reopened master follows the
// current journal. The item's own handler runs last and finds both values already set.
void TMDBrowserSaving::MasterBeforeOpen() {
    if (TParam* postID = m_browser.cdsMDBrowser().Params().FindParam(PostIDName))
        postID->SetAsString(m_browser.Items().PostIDStr());
    if (TParam* owner = m_browser.cdsMDBrowser().Params().FindParam(OwnerName)) {
        const TIntrConnectionBroker* session = GetBrokerEntry();
        // A null GUID as the journal id means no journal is chosen. Then OWNER takes the session's
        // first name, which narrows the rows to that owner; with a real journal id, or without a
        // session, it becomes "%", which in a LIKE comparison matches any owner.
        const bool noJournal = m_browser.Items().PostIDStr() == GUIDToString(GUID_NULL);
        owner->SetAsString(noJournal && session ? session->GetNames(0) : QStringLiteral("%"));
    }
    if (m_browser.Items().Count() > 0) m_browser.Items().GetItem(0)->DoBeforeOpen(m_browser.cdsMDBrowser());
}

// Any one reason is enough to make the rows read-only. The post status is asked for only when a
// journal is open, since the test before it ends the expression otherwise. CheckDisableGridEdit
// has to follow SetReadOnly because it reads the master's flag back.
void TMDBrowserSaving::UpdateBrowserOptions() {
    // A posted journal shows its rows read-only.
    const bool readOnly =
        !m_browser.IsAllowed(urtEdit) || m_browser.BrowserReadOnly ||
        (m_browser.cdsMDBrowser().ProviderOptions() & poReadOnly) != 0 ||
        (m_browser.m_journals->JournalOpen() && m_browser.m_journals->GetPostStatus() == dpsPosted);
    m_browser.Items().SetReadOnly(readOnly);
    m_browser.cdsMDBrowser().SetReadOnly(readOnly);
    CheckDisableGridEdit();
}

// Runs after each opening of the master, so it repeats what depends on the rows just read, while
// the columns and the linked items are set up once and guarded by flags.
void TMDBrowserSaving::MasterAfterOpen() {
    TMDBrowserItem* item = m_browser.Items().Count() > 0 ? m_browser.Items().GetItem(0) : nullptr;
    UpdateBrowserOptions();
    if (item) {
        item->DoAfterOpen(m_browser.cdsMDBrowser());
        m_browser.Items().CheckDataSetFields(&m_browser.cdsMDBrowser(), m_browser.GetTableNode());
        item->SetupConstraints();
    }
    CheckGridColumns();
    // The record form's editors were bound to the fields of the rows read before.
    if (m_browser.RecordForm().Recreated()) m_browser.RecordForm().ReCreateFormView();
    CheckDisableGridEdit();
    // A reopened master keeps the links made the first time; without the flag SetupLinkedItems
    // would run again on every refresh that reopens the data.
    if (!m_browser.m_linksProcessed) {
        m_browser.SetupLinkedItems();
        m_browser.m_linksProcessed = true;
    }
    m_browser.Actions().UpdatePopupMenu();
}

// Builds the grid's columns at the first call that finds the master open with its controls
// enabled. A call that comes too early returns without setting the flag, so a later one can still
// do the work.
void TMDBrowserSaving::CheckGridColumns() {
    // The grid sees the rows once the master's controls show them again.
    if (m_columnsBuilt || !m_browser.cdsMDBrowser().Active() || m_browser.cdsMDBrowser().ControlsDisabled())
        return;
    m_browser.UpdateFields(m_browser.GetTableNode()->ID(), &m_browser.cdsMDBrowser(),
                           m_browser.dgrMDBrowser(), false);
    // Set after UpdateFields, so an exception there leaves the build to be tried again, and before
    // the settings are loaded, so a nested call returns at once.
    m_columnsBuilt = true;
    if (TMDBrowserItem* item = m_browser.Items().Count() > 0 ? m_browser.Items().GetItem(0) : nullptr) {
        // The master opened before its grid had columns: the stored layout (the columns the
        // user hid, their order and widths) goes onto the columns just built.
        item->SettingsLoaded = false;
        item->CheckLoadSettings();
        item->RefreshGridColors();
    }
    CheckDisableGridEdit();
}

// The changed detail rows are put aside before the linked items are switched off, while their data
// is still there to be kept. The item's handler comes last.
void TMDBrowserSaving::MasterBeforeInsert(TDataSet& dataSet) {
    m_browser.Items().SetAsideDetailChanges();
    m_browser.Items().SetLinkedItemsActive(false);
    if (m_browser.Items().Count() > 0) m_browser.Items().GetItem(0)->DoBeforeInsert(dataSet);
}

void TMDBrowserSaving::MasterAfterInsert(TDataSet& dataSet) {
    if (m_browser.Items().Count() > 0) m_browser.Items().GetItem(0)->DoAfterInsert(dataSet);
}

// The user's right is tested before CheckEdit, which costs a query. An exception from either one
// leaves this handler and keeps the row from going into edit.
void TMDBrowserSaving::MasterBeforeEdit(TDataSet&) {
    if (m_browser.Items().Count() > 0) m_browser.Items().GetItem(0)->RefuseUnlessAllowed(urtEdit);
    CheckEdit();
}

// A delete passes the same edit check as a change, so a row that CheckEdit refuses can be neither
// edited nor deleted.
void TMDBrowserSaving::MasterBeforeDelete(TDataSet&) {
    if (m_browser.Items().Count() > 0) m_browser.Items().GetItem(0)->RefuseUnlessAllowed(urtDelete);
    CheckEdit();
    m_browser.Items().CheckDetailsScriptChanged();
}

// The stamps go only onto a row being inserted; posting a changed row leaves its journal and owner
// as they were. The item's handler runs after them and sees the filled fields.
void TMDBrowserSaving::MasterBeforePost(TDataSet& dataSet) {
    if (dataSet.State() == TDataSetState::dsInsert) {
        if (TField* postID = dataSet.FindField(PostIDName))
            postID->SetAsString(m_browser.Items().PostIDStr());
        // A new row of a journal keeping document is its maker's (the server holds to it).
        const TIntrConnectionBroker* session = GetBrokerEntry();
        // Unlike POSTID, which is overwritten, OWNER is filled only while it is null, so an owner
        // entered earlier stays. It also needs a session and a table node with usePostings set.
        if (TField* owner = dataSet.FindField(OwnerName);
            owner && owner->IsNull() && session && (m_browser.GetTableNode()->UseOptions() & usePostings))
            owner->SetAsString(session->GetNames(0));
    }
    if (m_browser.Items().Count() > 0) m_browser.Items().GetItem(0)->DoBeforePost(dataSet);
}

// Three steps in a fixed order: the details are checked, the linked items may veto, and then the
// items' own handler prepares the data. A veto leaves by exception, so that handler does not run
// for a stopped save.
void TMDBrowserSaving::MasterBeforeApplyUpdates(Variant& ownerData) {
    m_browser.Items().CheckDetailsScriptChanged();
    // The console's save heard its listeners already; a listener's own save hears none.
    if (m_browser.MasterTag == 0 && !m_browser.LinkedPages().SaveListened &&
        !m_browser.LinkedPages().RunningListeners()) {
        // Starts as true, so a save that no listener objects to goes on. The EAbort thrown on a
        // refusal is caught in SaveData, which logs it and returns false without a dialog.
        bool allow = true;
        m_browser.LinkedPages().CheckLinkedActions(actSaveData, allow);
        // A service item that stops the save keeps every edit for the user to change or send.
        if (!allow) throw EAbort(QStringLiteral("Сохранение остановлено"));
    }
    if (m_itemsBeforeApply) m_itemsBeforeApply(m_browser.cdsMDBrowser(), ownerData);
}

// The items' handler runs before the refresh, so it works on the rows that were just sent and not
// on newly fetched ones.
void TMDBrowserSaving::MasterAfterApplyUpdates(Variant& ownerData) {
    if (m_itemsAfterApply) m_itemsAfterApply(m_browser.cdsMDBrowser(), ownerData);
    if (m_browser.GetTableNode() && (m_browser.GetTableNode()->TableOptions() & tnoRefreshAfterSave))
        m_browser.cdsMDBrowser().RefreshFromServer();
}

// Asks the check query whether the current row may change, and throws when it may not. It returns
// normally when the check is switched off or a row came back, so callers need no result to test.
void TMDBrowserSaving::CheckEdit() {
    if (!m_browser.CheckEditMode) return;
    // Closed first so that Open below runs the query again with the new id and does not keep the
    // answer for the row checked before.
    m_browser.cdsCheckEdit().Close();
    const QString idName = m_browser.cdsMDBrowser().IDFieldName();
    const TField* id = idName.isEmpty() ? nullptr : m_browser.cdsMDBrowser().FindField(idName);
    TParam* param = m_browser.cdsCheckEdit().Params().FindParam(CheckEditIDParam);
    // The parameter is created when the query does not declare it; later calls find it and only
    // change its value.
    if (!param)
        param = m_browser.cdsCheckEdit().Params().CreateParam(TFieldType::ftString, CheckEditIDParam,
                                                              TParamType::ptInput);
    // A master without an id field, or with an id name that matches none of its fields, sends an
    // empty string, and the query still decides.
    param->SetAsString(id ? id->AsString() : QString());
    m_browser.cdsCheckEdit().Open();
    // The answer is kept in a local because the query is closed before the result is used, so it
    // does not stay open when the exception is thrown.
    const bool allowed = !m_browser.cdsCheckEdit().IsEmpty();
    m_browser.cdsCheckEdit().Close();
    // The check provider answers with a row when the row may change; silence otherwise.
    if (!allowed) throw EAbort(QString());
}

// Editing in the grid needs both the form's switch and a writable master: DisableGridEdit set or a
// read-only master turns it off. UpdateBrowserOptions, MasterAfterOpen and CheckGridColumns call
// this whenever one of these or the grid may have changed.
void TMDBrowserSaving::CheckDisableGridEdit() {
    if (m_browser.Items().Count() == 0 || !m_browser.Items().GetItem(0)->Grid()) return;
    m_browser.dgrMDBrowser()->SetEditingEnabled(
        !(m_browser.DisableGridEdit || m_browser.cdsMDBrowser().ReadOnly()));
}

// True when a detail has changed, the current master row is still in edit, or posted rows wait to
// be sent. A closed master counts as unchanged. The cell editor is closed first, so the state is
// not read while a cell is still being typed in.
bool TMDBrowserSaving::HasPendingChanges() {
    if (!m_browser.cdsMDBrowser().Active()) return false;
    m_browser.m_itemGrid->CloseEditor();
    // Kept in a variable so that the call is made every time; inside the || below its place would
    // decide whether it runs at all.
    const bool details = m_browser.Items().CheckDetailsScriptChanged();
    return details || InEdit(m_browser.cdsMDBrowser()) || m_browser.cdsMDBrowser().GetChangeCount() > 0;
}

// Returns true only when nothing is left unsaved. The save goes through the form's action handler,
// and the apply events above run on that road; every failure ends here as false, so callers can
// simply stay open.
bool TMDBrowserSaving::SaveData() {
    // A value the form view's field refuses was shown on it; the record stays in edit.
    if (m_browser.FormView() && !m_browser.FormView()->CommitEdits()) return false;
    try {
        Variant none;
        m_browser.DoGetHandler()->DoActionExecute(actSaveData, none);
    } catch (const EAbort& e) {
        // This handler stands before the general one so that a deliberate stop, such as a
        // listener's veto, is logged but shows no error dialog.
        qCInfo(lcFormRun) << "save of" << m_browser.windowTitle() << "stopped:" << e.Message();
        return false;
    } catch (const Exception& e) {
        // The server's reason; the edits stay for the user to correct and send again.
        qCWarning(lcFormRun) << "save of" << m_browser.windowTitle() << "refused:" << e.Message();
        ErrorMsg(RSMDBrowserSaveRefused + e.Message());
        return false;
    }
    // The action may return without an exception and still leave changes behind, so success is
    // judged by the data and not by the call.
    if (!HasPendingChanges()) return true;
    ErrorMsg(RSDataNotSaved);
    return false;
}

// True means the caller may go on, with the changes saved, dropped or absent. Yes gives the result
// of SaveData, No drops the edits, and Cancel or any other answer returns false and touches
// nothing.
bool TMDBrowserSaving::CheckSaveChanges(bool withCancel) {
    if (m_browser.FormView() && !m_browser.FormView()->CommitEdits()) return false;
    if (!HasPendingChanges()) return true;
    // The two-button question gives a bool, so it is turned into mrYes or mrNo and the tests below
    // serve both dialogs.
    const int answer = withCancel ? YesNoCancelMsg(RSMDBrowserSaveChanges)
                                  : (YesNoMsg(RSMDBrowserSaveChanges) ? int(mrYes) : int(mrNo));
    if (answer == mrYes) return SaveData();
    if (answer != mrNo) return false;
    DropChanges();
    return true;
}

// The row in edit is cancelled first, then the posted rows not yet sent are undone, and the
// details go last. A closed master skips the first two steps, but the details are still closed.
void TMDBrowserSaving::DropChanges() {
    if (InEdit(m_browser.cdsMDBrowser())) m_browser.cdsMDBrowser().Cancel();
    if (m_browser.cdsMDBrowser().Active()) m_browser.cdsMDBrowser().CancelUpdates();
    // The details' rows, those set aside under other master records too.
    m_browser.Items().CloseData();
}

// A failed save leaves the window open with its edits. A window not shown modally has no caller
// waiting for a result, so it is closed directly.
void TMDBrowserSaving::ModalOk() {
    if (!SaveData()) return;
    if (m_browser.IsShownModal())
        m_browser.SetModalResult(mrOk);
    else
        m_browser.close();
}

// Drops the edits without asking. With the master closed as well, HasPendingChanges returns false,
// so a later CheckSaveChanges has no reason to put its question.
void TMDBrowserSaving::ModalCancel() {
    DropChanges();
    m_browser.cdsMDBrowser().Close();
    if (m_browser.IsShownModal())
        m_browser.SetModalResult(mrCancel);
    else
        m_browser.close();
}

// The result is not needed: the window stays open either way, and SaveData has shown its own
// message on an error.
void TMDBrowserSaving::ModalApply() {
    SaveData();
}
