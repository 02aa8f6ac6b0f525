// The browser form's journals: which journal the form shows, the journal list and header, and
// opening, creating, filling, posting, cancelling and deleting a journal. The rows and journals
// change on the server only, each command in one FormSvc call; the master's edits are saved
// before a command and a refused command leaves the rows as they were.

#include "formrun/MDBrowserJournals.h"

#include "formrun/frmMDBrowser.h"

#include "BusyCursor.h"
#include "FormRunLog.h"
#include "formrun/QzDBItemGrid.h"

#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleIntf.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>
#include <dataset/Fields.h>
#include <widgets/DataSetModel.h>

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands for "no journal": ShowNewRows sets it as the form's journal ID, and JournalOpen treats it
// like an empty ID.
const QString NullJournal = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
const QString PostIDName = QStringLiteral("POSTID");
const QString OwnerName = QStringLiteral("OWNER");

QString SessionUser() {
    const TIntrConnectionBroker* session = GetBrokerEntry();
    return session ? session->GetNames(0) : QString();
}

// Missing parameters, a missing name and a null value all give empty text, which InitJournals
// takes as "not given" before it falls back to its own default.
QString RunParamText(const TQzParams* params, const char* name) {
    const TQzParam* param = params ? params->FindParam(QString::fromLatin1(name)) : nullptr;
    return param && !param->Value().IsEmptyOrNull() ? param->AsString() : QString();
}

// Made as input and output because some values are read back after the call: CreateNewJournal
// reads ID and CreateDoc reads POST from the same parameters they sent.
void SetText(TParams& params, const char* name, const QString& value) {
    TParam* param = params.FindParam(QString::fromLatin1(name));
    if (!param)
        param =
            params.CreateParam(TFieldType::ftString, QString::fromLatin1(name), TParamType::ptInputOutput);
    param->SetAsString(value);
}

QString FieldText(const TDataSet& dataSet, const char* name) {
    const TField* field = dataSet.FindField(QString::fromLatin1(name));
    return field ? field->AsString() : QString();
}

// A row without the field counts as not posted, as does any value other than 1.
bool RowPosted(const TDataSet& docs) {
    const TField* status = docs.FindField(QStringLiteral("POSTSTATUS"));
    return status && status->AsInteger() == 1;
}

// A journal is derived when PARENT_ID names another one; empty text and NullJournal both mean it
// has no parent.
bool RowDerived(const TDataSet& docs) {
    const QString parent = FieldText(docs, "PARENT_ID");
    return !parent.isEmpty() && parent != NullJournal;
}

} // namespace

TMDBrowserJournals::TMDBrowserJournals(TfrmMDBrowser& browser) : m_browser(browser) {}

TMDBrowserJournals::~TMDBrowserJournals() = default;

TQzADOClientDataSet& TMDBrowserJournals::Master() const {
    return m_browser.cdsMDBrowser();
}

// Dereferences the node without a test, so callers must know there is one; RunJournalCommand
// checks that before it starts a command.
TMDTableNode& TMDBrowserJournals::Node() const {
    return *m_browser.GetTableNode();
}

// ---- state ----------------------------------------------------------------------------------

QString TMDBrowserJournals::GetPostIDStr() const {
    return m_browser.Items().PostIDStr();
}

void TMDBrowserJournals::SetPostIDStr(const QString& id) {
    m_browser.Items().SetPostID(id);
    // The run parameter follows the ID when the form was started with one; it is not created here.
    if (TQzParams* run = m_browser.RunParams())
        if (TQzParam* param = run->FindParam(QStringLiteral("_PostID_"))) param->SetAsString(id);
}

TDocPostStatus TMDBrowserJournals::GetPostStatus() const {
    return m_browser.Items().PostStatus();
}

void TMDBrowserJournals::SetPostStatus(TDocPostStatus status) {
    m_browser.Items().SetPostStatus(status);
}

bool TMDBrowserJournals::JournalOpen() const {
    const QString id = GetPostIDStr();
    return !id.isEmpty() && id != NullJournal;
}

void TMDBrowserJournals::SetDocStatus(const QString& status) {
    if (m_docStatus != status) m_docStatus = status;
}

// ---- opening --------------------------------------------------------------------------------

void TMDBrowserJournals::InitJournals() {
    const bool postings = (Node().UseOptions() & usePostings) != 0;
    // Built once and afterwards only shown or hidden, so that a second call does not put another
    // panel into the layout.
    if (!m_journalPanel) {
        m_journalPanel = new TMDJournalPanel(&m_browser);
        if (auto* box = qobject_cast<QVBoxLayout*>(m_browser.layout())) box->insertWidget(0, m_journalPanel);
        // The browser is the context object, so Qt drops the connection when the browser is
        // destroyed and the lambda cannot run on a dead form.
        QObject::connect(m_journalPanel->DocNoButton(), &QToolButton::clicked, &m_browser,
                         [this] { RunJournalCommand(jcOpenJournal); });
    }
    m_journalPanel->setVisible(postings);
    // Without postings no journal list is made here. While m_mdDocs is null, ReopenJournals,
    // LocateCurrentDoc and RunJournalCommand do nothing.
    if (!postings) return;

    TQzParams& params = Master().Params();
    // Created only when missing, so a value already given to the master is kept; otherwise the
    // form starts on rows outside a journal.
    if (!params.FindParam(PostIDName))
        params.CreateParam(TFieldType::ftString, PostIDName, TParamType::ptInput)->SetAsString(NullJournal);
    if (!params.FindParam(OwnerName))
        params.CreateParam(TFieldType::ftString, OwnerName, TParamType::ptInput)->SetAsString(SessionUser());
    m_browser.DoGetHandler()->SetFileLoadMode(flmAppendFromFile);

    m_mdDocs = std::make_unique<TQzADOClientDataSet>();
    m_mdDocs->SetName(QStringLiteral("cdsMDDocs"));
    m_mdDocs->SetRemoteServer(&m_browser.ConnectionBroker());
    // The list is read from the provider named like the node's own with an underscore in front:
    // for a node with provider Orders it is _Orders.
    m_mdDocs->SetProviderName(QStringLiteral("_") + Node().GetValidProviderName());
    TQzCDSFields fields = m_mdDocs->SysFields();
    fields.SetIDFieldName(QStringLiteral("ID"));
    fields.SetGUIDKey(true);
    m_mdDocs->SetSysFields(fields);
    // A node or owner given at the start of the form takes precedence over the form's own node and
    // the session user.
    const QString runNode = RunParamText(m_browser.RunParams(), "MDNode");
    const QString docOwner = RunParamText(m_browser.RunParams(), "_DOCOWNER_");
    m_mdDocs->Params()
        .CreateParam(TFieldType::ftString, QStringLiteral("ID"), TParamType::ptInput)
        ->SetAsString(runNode.isEmpty() ? Node().GetID() : runNode);
    m_mdDocs->Params()
        .CreateParam(TFieldType::ftString, OwnerName, TParamType::ptInput)
        ->SetAsString(docOwner.isEmpty() ? SessionUser() : docOwner);
    m_users = std::make_unique<TClientDataSet>();
    // Set before the list is read, so the header already shows the state of new rows if reading
    // fails.
    ClearDocHeader();
    // A failed read is logged and shown but not passed on, so the form still opens. The list then
    // stays closed, which is why LocateCurrentDoc tests Active.
    try {
        ReopenJournals();
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "journals of" << m_browser.windowTitle() << "not read:" << e.Message();
        ErrorMsg(e.Message());
    }
}

// Closes and opens the list to read it from the server again. The current row is lost:
// DocsAfterOpen goes to the first one, so a caller that needs a certain journal must remember its
// ID and locate it afterwards.
void TMDBrowserJournals::ReopenJournals() {
    if (!m_mdDocs) return;
    {
        const TBusyCursor cursor(Qt::BusyCursor);
        m_mdDocs->Close();
        m_mdDocs->Open();
    }
    DocsAfterOpen();
}

void TMDBrowserJournals::DocsAfterOpen() {
    // The newest first.
    m_mdDocs->SetSort(QStringLiteral("POSTDATE DESC"));
    m_mdDocs->First();
}

// Also moves the list to the journal the form shows, and callers rely on that: after true,
// FieldText, RowPosted and RowDerived read that journal's row. It is false when the list is
// closed, no journal is open or the journal is not on the list.
bool TMDBrowserJournals::LocateCurrentDoc() {
    return m_mdDocs && m_mdDocs->Active() && JournalOpen() &&
           m_mdDocs->Locate(QStringLiteral("ID"), Variant(GetPostIDStr()), loCaseInsensitive);
}

// Pending changes are dropped without a question, so callers save or ask before they come here.
void TMDBrowserJournals::ReopenMaster() {
    m_browser.Items().DisableControls(false);
    // A scope guard, so the controls come back and the columns are checked even when Open throws.
    const auto enable = qScopeGuard([this] {
        m_browser.Items().EnableControls(false);
        m_browser.Saving().CheckGridColumns();
    });
    const TBusyCursor cursor(Qt::BusyCursor);
    m_browser.Saving().DropChanges();
    Master().Close();
    Master().Open();
}

// ---- the header -----------------------------------------------------------------------------

void TMDBrowserJournals::UpdateDocHeader() {
    // A journal that is no longer on the list gives the same header as rows outside a journal.
    if (!LocateCurrentDoc()) {
        ClearDocHeader();
        return;
    }
    const bool posted = RowPosted(*m_mdDocs);
    // One action both posts and undoes, so its caption has to follow the row. PostJournalRow
    // decides by GetPostStatus instead, so the status must be set from the same row, as
    // OpenCurrentMDDoc and PostCurrentDoc do.
    m_browser.Actions().JournalAction(jcPost)->setText(posted ? QStringLiteral("Отменить учет")
                                                              : QStringLiteral("Учет"));
    SetDocStatus(posted ? RSJournalPosted : RSJournalNotPosted);
    m_docName = FieldText(*m_mdDocs, "DOCNAME");
    if (m_journalPanel)
        m_journalPanel->Show(FieldText(*m_mdDocs, "DOCNO"), m_docName,
                             RSJournalHint.arg(m_docName, FieldText(*m_mdDocs, "POSTDATE"), m_docStatus));
}

// Changes the header alone. The journal ID and the post status are left as they are; ShowNewRows
// resets them along with it.
void TMDBrowserJournals::ClearDocHeader() {
    SetDocStatus(RSJournalNewRows);
    m_docName.clear();
    m_browser.Actions().JournalAction(jcPost)->setText(QStringLiteral("Учет"));
    if (m_journalPanel) m_journalPanel->Show(QString(), m_docStatus, m_docStatus);
}

// ---- commands -------------------------------------------------------------------------------

void TMDBrowserJournals::TellDone(const QString& text) {
    if (TQzFormEventHandler* handler = m_browser.DoGetHandler()) handler->SetStatusText(text);
}

// Reads the current row of the list, so it must be called while the list stands on the journal
// meant. A blank number gives way to the name: with number "  " and name "Stock" the title is
// «Stock».
QString TMDBrowserJournals::JournalTitle() const {
    const QString docNo = FieldText(*m_mdDocs, "DOCNO").trimmed();
    return QStringLiteral("«%1»").arg(docNo.isEmpty() ? FieldText(*m_mdDocs, "DOCNAME").trimmed() : docNo);
}

// The entry point for journal commands. What a command throws is caught here, so the commands
// themselves need no handling beyond their own clean-up. It does nothing without a table node,
// without postings or before InitJournals has made the list.
void TMDBrowserJournals::RunJournalCommand(TMDJournalCommand command) {
    if (!m_browser.GetTableNode() || !(Node().UseOptions() & usePostings) || !m_mdDocs) return;
    // The line of the last command goes with the next one.
    TellDone(QString());
    try {
        switch (command) {
        case jcNewRecords:
            ShowNewRows();
            break;
        case jcPost:
            DoPostCurrentDoc();
            break;
        case jcPostAll:
            ChangeDocsPostStatus(dpsNotPosted);
            break;
        case jcUnpostAll:
            ChangeDocsPostStatus(dpsPosted);
            break;
        case jcRepostAll:
            RepostAllDocs();
            break;
        case jcSetOwner:
            AssignToUser();
            break;
        case jcOpenJournal: {
            // The dialog opens on the journal the form shows or, when there is none, on the newest
            // one.
            if (!LocateCurrentDoc()) m_mdDocs->First();
            TfrmMDDocs list(&m_browser, *m_mdDocs, true);
            // The journal can be opened through the apply handler as well as by accepting the
            // dialog; both ways take the current row of the list.
            list.OnApply = [this] { OpenCurrentMDDoc(); };
            if (RunMDJournalDialog(list, JournalDialogRunner)) OpenCurrentMDDoc();
            break;
        }
        case jcAddToJournal:
            CreateDoc(false);
            break;
        case jcNewJournal:
            CreateNewJournal();
            break;
        case jcJournalProps:
            ShowDocProps();
            break;
        case jcDeleteJournal:
            RemoveCurrentDoc(true);
            break;
        case jcCloseJournal:
            RemoveCurrentDoc(false);
            break;
        }
    } catch (const EAbort&) {
        // An abort is a deliberate stop, so it is logged as information and no message is shown.
        qCInfo(lcFormRun) << "journal command" << command << "of" << m_browser.windowTitle() << "stopped";
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "journal command" << command << "of" << m_browser.windowTitle()
                             << "failed:" << e.Message();
        ErrorMsg(e.Message());
    }
    // Done after a failure too, since a command may have changed the journal or its status before
    // it threw.
    m_browser.Actions().UpdatePopupMenu();
    // The local copy of the shared pointer keeps the console alive for the length of the call.
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateActionsState(nullptr);
}

// With ask the decision is left to CheckSaveChanges; without it pending changes are saved straight
// away, and having none counts as success. On false the command must stop, because what follows
// would read the rows again and lose the edits.
bool TMDBrowserJournals::SaveBeforeJournalCommand(bool ask) {
    if (ask) return m_browser.Saving().CheckSaveChanges(false);
    return !m_browser.Saving().HasPendingChanges() || m_browser.Saving().SaveData();
}

std::unique_ptr<TParams> TMDBrowserJournals::JournalCall() const {
    auto params = std::make_unique<TParams>();
    SetText(*params, "NODE", Node().GetID());
    return params;
}

// A server that returns false and one that throws end the same way: the reason is logged and
// shown, and false comes back. Callers therefore show no message of their own. Output values are
// in params after the call.
bool TMDBrowserJournals::ExecJournalProc(const QString& procName, TParams& params) {
    Variant ownerData;
    bool done = false;
    try {
        const TBusyCursor cursor(Qt::BusyCursor);
        done = m_browser.ConnectionBroker().ExecAppServerProc(procName, &params, ownerData);
    } catch (const Exception& e) {
        // The text of the exception takes the place where the server would leave its reason, so
        // one path below reports both.
        ownerData = Variant(e.Message());
    }
    if (done) return true;
    QString reason = ownerData.IsEmptyOrNull() ? QString() : ownerData.ToString();
    if (reason.isEmpty()) reason = QStringLiteral("Процедура %1 не выполнена").arg(procName);
    qCWarning(lcFormRun) << procName << "of" << m_browser.windowTitle() << "refused:" << reason;
    ErrorMsg(reason);
    return false;
}

// Gives the keys of the marked rows, or of the rows shown when none is marked, joined by line
// breaks; selected tells which of the two it was. Marks on keys 7 and 9 give 7, a line break and
// 9. A closed or empty master, or one without the key field, gives empty text.
QString TMDBrowserJournals::ChosenKeys(bool& selected) {
    selected = false;
    const QString keyName =
        Node().GetStrProp(tsKeyField).isEmpty() ? QStringLiteral("ID") : Node().GetStrProp(tsKeyField);
    TField* key = Master().FindField(keyName);
    if (!Master().Active() || Master().IsEmpty() || !key) return QString();
    const std::vector<TBookmark> marked = m_browser.m_itemGrid->SelectedRows();
    const TBookmark here = Master().Bookmark();
    Master().DisableControls();
    // The walk below moves the master's cursor, and take may throw in the middle of it. The guard
    // returns to the row the user was on, if it still exists, and switches the controls on again
    // either way.
    const auto back = qScopeGuard([this, &here] {
        if (Master().BookmarkValid(here)) Master().GotoBookmark(here);
        Master().EnableControls();
    });
    QStringList keys;
    // A row without its key would stay out of the journal unseen: the user is told which one,
    // and nothing is moved.
    const auto take = [&] {
        if (key->AsString().trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Запись %1 не имеет значения поля '%2': журнал не изменен.")
                                     .arg(Master().RecNo())
                                     .arg(key->DisplayName()));
        keys << key->AsString();
    };
    // Set from the marks themselves: if none of them leads to a row any more, the result is empty
    // and does not widen to the rows shown.
    selected = !marked.empty();
    if (selected) {
        for (const TBookmark& bookmark : marked)
            if (Master().BookmarkValid(bookmark)) {
                Master().GotoBookmark(bookmark);
                take();
            }
        return keys.join(u'\n');
    }
    // Every row shown: the dataset's filter passed, and the grid's own filter when it has one.
    const TDataSetModel* model = m_browser.dgrMDBrowser()->Model();
    const bool gridFilter =
        model && model->FilterActive() && m_browser.dgrMDBrowser()->GroupColumnCount() == 0;
    // Counts records in step with the cursor, because the model is asked by record number. If the
    // grid hides record 1 of 0 to 3, the keys of 0, 2 and 3 are taken.
    int record = 0;
    for (Master().First(); !Master().Eof(); Master().Next(), ++record)
        if (!gridFilter || model->RowOfRecord(record) >= 0) take();
    return keys.join(u'\n');
}

// Leaves the open journal and shows the rows outside one. On false, when the changes were not
// settled, the journal, the header and the rows are as before.
bool TMDBrowserJournals::ShowNewRows() {
    if (!SaveBeforeJournalCommand(true)) return false;
    ClearDocHeader();
    SetPostIDStr(NullJournal);
    SetPostStatus(dpsNotPosted);
    ReopenMaster();
    m_browser.Saving().CheckDisableGridEdit();
    return true;
}

void TMDBrowserJournals::OpenCurrentMDDoc() {
    if (!m_mdDocs || !m_mdDocs->Active() || m_mdDocs->IsEmpty()) return;
    // Must come before the ID changes: ReopenMaster drops pending edits, and a refusal here has to
    // leave the form on its old journal.
    if (!SaveBeforeJournalCommand(true)) return;
    SetPostIDStr(FieldText(*m_mdDocs, "ID"));
    SetPostStatus(RowPosted(*m_mdDocs) ? dpsPosted : dpsNotPosted);
    ReopenMaster();
    // After the ID is set, since the header is looked up by it.
    UpdateDocHeader();
    m_browser.Saving().CheckDisableGridEdit();
    m_browser.Actions().UpdatePopupMenu();
}

void TMDBrowserJournals::CreateNewJournal() {
    if (!SaveBeforeJournalCommand(false)) return;
    TfrmDocProps props(&m_browser);
    props.edOwner()->setText(SessionUser());
    props.edStatus()->setText(RSJournalNew);
    QObject::connect(props.OwnerButton(), &QToolButton::clicked, &props,
                     [this, &props] { PickOwner(*props.edOwner()); });
    if (!RunMDJournalDialog(props, JournalDialogRunner)) return;
    auto call = JournalCall();
    // Goes out empty and is read back after the call to find the new journal on the list. OLDID is
    // the journal the form shows now.
    SetText(*call, "ID", QString());
    SetText(*call, "OLDID", GetPostIDStr());
    SetText(*call, "DOCNO", props.edDocNo()->text());
    SetText(*call, "DOCNAME", props.edDocName()->text());
    SetText(*call, "OWNER", props.edOwner()->text());
    const bool made = ExecJournalProc(MDAddToJournalProcName, *call);
    // The list shows what the server holds, whatever happened.
    ReopenJournals();
    // After a refusal the list is fresh but the form stays on the journal it had.
    if (!made) return;
    if (m_mdDocs->Locate(QStringLiteral("ID"), Variant(call->FindParam(QStringLiteral("ID"))->AsString()),
                         loCaseInsensitive))
        OpenCurrentMDDoc();
}

// Puts the chosen rows into a journal picked in the dialog or, when none is picked, into a new
// one. With post the posting box is ticked and locked, which is how DoPostCurrentDoc posts rows
// that are not in a journal yet.
void TMDBrowserJournals::CreateDoc(bool post) {
    if (!SaveBeforeJournalCommand(false)) return;
    const QString old = GetPostIDStr();
    TfrmPost dialog(&m_browser);
    dialog.edOwner()->setText(SessionUser());
    dialog.cbPost()->setChecked(post);
    dialog.cbPost()->setEnabled(!post);
    QObject::connect(dialog.OwnerButton(), &QToolButton::clicked, &dialog,
                     [this, &dialog] { PickOwner(*dialog.edOwner()); });
    QObject::connect(dialog.DocNoButton(), &QToolButton::clicked, &dialog, [this, &dialog] {
        // Only journals not posted take rows.
        THookBinding<TQzADOClientDataSet> filter(*m_mdDocs);
        filter.Set(&TDataSet::OnFilterRecord,
                   [](TDataSet& docs, bool& accept) { accept = !RowPosted(docs); });
        m_mdDocs->SetFiltered(true);
        // Locals are destroyed in reverse order, so the list is unfiltered before the filter
        // binding goes. The picked journal's fields are read earlier, while the filtered row is
        // still current.
        const auto unfilter = qScopeGuard([this] { m_mdDocs->SetFiltered(false); });
        m_mdDocs->First();
        TfrmMDDocs list(&dialog, *m_mdDocs, false);
        if (!RunMDJournalDialog(list, JournalDialogRunner) || m_mdDocs->IsEmpty()) return;
        dialog.SetPickedJournal(FieldText(*m_mdDocs, "ID"), FieldText(*m_mdDocs, "DOCNO"),
                                FieldText(*m_mdDocs, "DOCNAME"), RowPosted(*m_mdDocs),
                                dialog.edOwner()->text());
    });
    const bool accepted = RunMDJournalDialog(dialog, JournalDialogRunner);
    // Runs on each way out from here, a cancelled dialog included, and leaves the list on its
    // first row.
    const auto refresh = qScopeGuard([this] { ReopenJournals(); });
    if (!accepted) return;

    const QString picked = dialog.edID()->text().trimmed();
    // Checked again after the dialog: the picked journal must still be on the list and not be
    // posted. Empty text means a new journal and skips the check.
    if (!picked.isEmpty() && (!m_mdDocs->Locate(QStringLiteral("ID"), Variant(picked), loCaseInsensitive) ||
                              RowPosted(*m_mdDocs))) {
        ErrorMsg(RSJournalCannotAdd.arg(picked));
        return;
    }
    bool selected = false;
    auto call = JournalCall();
    SetText(*call, "ID", picked);
    SetText(*call, "OLDID", old);
    SetText(*call, "DOCNO", dialog.edDocNo()->text());
    SetText(*call, "DOCNAME", dialog.edDocName()->text());
    SetText(*call, "OWNER", dialog.edOwner()->text());
    // May throw when a row has no key. That happens before the server is called, so no row has
    // been moved yet.
    SetText(*call, "KEYS", ChosenKeys(selected));
    // Only a new journal is posted in the same call: a ticked box with nothing picked sends 1, and
    // a ticked box with a picked journal sends 0.
    SetText(*call, "POST",
            picked.isEmpty() && dialog.cbPost()->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // This is the master's current row, not the marked ones; ChosenKeys has put the cursor back on
    // it.
    if (const TField* key = Master().FindField(Node().GetStrProp(tsKeyField)); key && !Master().IsEmpty())
        // The row's key as its own type, for procedures that compare it with their columns.
        call->CreateParam(key->DataType(), QStringLiteral("LINEID"), TParamType::ptInput)
            ->SetValue(key->Value());
    // The same condition as for sending POST as 1, so the right to post is not asked of a user who
    // just adds rows.
    if (dialog.cbPost()->isChecked() && picked.isEmpty() && !(Node().UserRights() & urtPost)) {
        ErrorMsg(RSJournalPostDenied);
        return;
    }
    if (!ExecJournalProc(MDAddToJournalProcName, *call)) return;
    // Read from the parameter after the call, as the server can change it. The title comes from
    // the dialog because the list has not been read again yet.
    if (call->FindParam(QStringLiteral("POST"))->AsString() == u"1")
        TellDone(RSJournalPostDone.arg(QStringLiteral("«%1»").arg(dialog.edDocNo()->text().trimmed().isEmpty()
                                                                      ? dialog.edDocName()->text().trimmed()
                                                                      : dialog.edDocNo()->text().trimmed())));
    // Marks are cleared only after success and only if the keys came from them; after a refusal
    // the user can try again with the same rows.
    if (selected) m_browser.m_itemGrid->ClearSelection();
    ReopenJournals();
    // The form goes back to the journal it showed before. If there was none, or it has left the
    // list, the rows outside a journal are shown.
    if (old != NullJournal && m_mdDocs->Locate(QStringLiteral("ID"), Variant(old), loCaseInsensitive))
        OpenCurrentMDDoc();
    else
        ShowNewRows();
    DoCheckNotify(dialog.edOwner()->text());
}

// Posts or undoes the journal on the list's current row. The direction comes from GetPostStatus,
// so the caller must have both on the same journal. jpoRefused means nothing was sent to the
// server, jpoFailed that the call was made and did not succeed; PostCurrentDoc reads the data
// again in the second case but not in the first.
TMDBrowserJournals::TJournalPostOutcome TMDBrowserJournals::PostJournalRow(bool silent) {
    const bool post = GetPostStatus() == dpsNotPosted;
    // The rights themselves decide, whatever the node's options say.
    if (post && !(Node().UserRights() & urtPost)) {
        ErrorMsg(RSJournalPostDenied);
        return jpoRefused;
    }
    // A derived journal cannot be undone by itself, whatever rights the user has.
    if (!post && (RowDerived(*m_mdDocs) || !(Node().UserRights() & urtUndoPost))) {
        if (!silent) ErrorMsg(RSJournalUnpostDenied);
        return jpoRefused;
    }
    // Undoing a posting changes the stock as much as the posting did: the user is asked first.
    if (!post && !silent &&
        !YesNoMsg(RSJournalUnpostAsk.arg(QStringLiteral("«%1»").arg(FieldText(*m_mdDocs, "DOCNO")))))
        return jpoRefused;
    auto call = JournalCall();
    SetText(*call, "ID", FieldText(*m_mdDocs, "ID"));
    call->CreateParam(TFieldType::ftInteger, QStringLiteral("POST"), TParamType::ptInput)
        ->SetAsInteger(post ? 1 : 0);
    if (const TField* key = Master().FindField(Node().GetStrProp(tsKeyField));
        key && Master().Active() && !Master().IsEmpty())
        // The row's key as its own type, for procedures that compare it with their columns.
        call->CreateParam(key->DataType(), QStringLiteral("LINEID"), TParamType::ptInput)
            ->SetValue(key->Value());
    return ExecJournalProc(MDPostJournalProcName, *call) ? jpoDone : jpoFailed;
}

// With apply the changes are saved first and the list and rows are read again afterwards; without
// it both are left to the caller, and the result just tells whether the posting was done.
bool TMDBrowserJournals::PostCurrentDoc(bool apply, bool silent, bool keepEditable) {
    if (apply && !SaveBeforeJournalCommand(false)) return false;
    const bool post = GetPostStatus() == dpsNotPosted;
    const QString title = JournalTitle();
    const TJournalPostOutcome outcome = PostJournalRow(silent);
    if (outcome == jpoDone && !silent) TellDone((post ? RSJournalPostDone : RSJournalUnpostDone).arg(title));
    // A refusal changed nothing on the server, so there is nothing to read again.
    if (!apply || outcome == jpoRefused) return outcome == jpoDone;
    // The list and the rows show what the server holds now (also after a failure).
    const QString id = FieldText(*m_mdDocs, "ID");
    ReopenJournals();
    // The status follows the server only when the row handled is the journal the form shows; the
    // list stays on the located row in both cases.
    if (m_mdDocs->Locate(QStringLiteral("ID"), Variant(id), loCaseInsensitive) && id == GetPostIDStr())
        SetPostStatus(RowPosted(*m_mdDocs) ? dpsPosted : dpsNotPosted);
    ReopenMaster();
    // Reopening may leave the master read-only. It is opened for editing again only if the caller
    // asks, the user may edit and the form itself is not read-only.
    if (keepEditable && Master().ReadOnly() && m_browser.IsAllowed(urtEdit) && !m_browser.BrowserReadOnly)
        Master().SetReadOnly(false);
    return outcome == jpoDone;
}

void TMDBrowserJournals::DoPostCurrentDoc() {
    if (JournalOpen()) {
        if (LocateCurrentDoc()) PostCurrentDoc(true, false, false);
        // Needed after a refusal or failure too, because the list may have been read again and the
        // caption of the action has to match the row.
        UpdateDocHeader();
    } else {
        CreateDoc(true);
    }
    m_browser.Saving().CheckDisableGridEdit();
}

// Shows the properties of the open journal. For a posted one the number and name are read-only,
// and accepting the dialog changes nothing.
void TMDBrowserJournals::ShowDocProps() {
    if (!LocateCurrentDoc()) return;
    const bool posted = RowPosted(*m_mdDocs);
    TfrmDocProps props(&m_browser);
    props.edDocNo()->setText(FieldText(*m_mdDocs, "DOCNO"));
    props.edDocName()->setText(FieldText(*m_mdDocs, "DOCNAME"));
    props.edDate()->setText(FieldText(*m_mdDocs, "POSTDATE"));
    props.edOwner()->setText(FieldText(*m_mdDocs, "OWNER"));
    props.edStatus()->setText(m_docStatus);
    props.edID()->setText(FieldText(*m_mdDocs, "ID"));
    props.edDocNo()->setReadOnly(posted);
    props.edDocName()->setReadOnly(posted);
    QObject::connect(props.OwnerButton(), &QToolButton::clicked, &props,
                     [this, &props] { PickOwner(*props.edOwner()); });
    if (!RunMDJournalDialog(props, JournalDialogRunner) || posted) return;
    // The number and the note; the owner changes through "Назначить владельца".
    m_mdDocs->Edit();
    m_mdDocs->FieldByName(QStringLiteral("DOCNO"))->SetAsString(props.edDocNo()->text());
    m_mdDocs->FieldByName(QStringLiteral("DOCNAME"))->SetAsString(props.edDocName()->text());
    m_mdDocs->Post();
    try {
        const TBusyCursor cursor(Qt::BusyCursor);
        // With 0 errors allowed, the first one stops the update.
        m_mdDocs->ApplyUpdates(0);
    } catch (const Exception& e) {
        // Takes the refused edit out of the list; left pending, it would be sent again with the
        // next apply and the header would show values the server does not have.
        m_mdDocs->CancelUpdates();
        qCWarning(lcFormRun) << "journal of" << m_browser.windowTitle() << "not changed:" << e.Message();
        ErrorMsg(e.Message());
    }
    UpdateDocHeader();
}

// Calls the delete procedure with deleteRows and the cancel procedure without it. Being derived
// bars just the deletion, being posted bars both. These checks come before the question and the
// saving, so a command that cannot run neither asks nor saves.
void TMDBrowserJournals::RemoveCurrentDoc(bool deleteRows) {
    if (!Master().Active() || !LocateCurrentDoc()) return;
    if (deleteRows && RowDerived(*m_mdDocs)) {
        ErrorMsg(RSJournalIsDerived);
        return;
    }
    if (RowPosted(*m_mdDocs)) {
        ErrorMsg(RSJournalIsPosted);
        return;
    }
    if (!YesNoMsg(deleteRows ? RSJournalDeleteAsk : RSJournalCancelAsk)) return;
    if (!SaveBeforeJournalCommand(false)) return;
    auto call = JournalCall();
    SetText(*call, "ID", GetPostIDStr());
    const bool done = ExecJournalProc(deleteRows ? MDDeleteJournalProcName : MDCancelJournalProcName, *call);
    ReopenJournals();
    // Only after success does the form leave the journal; after a refusal it stays open with its
    // rows and header.
    if (done) ShowNewRows();
}
