// The browser form's commands over every journal (post, unpost, post again), owners and their
// pickers, and the notification of a new owner.

#include "formrun/MDBrowserJournals.h"

#include "formrun/frmMDBrowser.h"

#include "FormRunLog.h"
#include "formrun/QzDBItemGrid.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QScopeGuard>

namespace {

// Runs commands over the whole list of journals and hands journals to another owner. The bulk
// commands first gather IDs from m_mdDocs and change the journals afterwards, so the walk that
// picks them is finished before the work starts. A scope guard then resets the post status and
// reopens the list however the loop ends, before the count is told. Assigning an owner goes from
// PickOwner, which takes its users from OwnerUsers, to a server procedure, then to the reopened
// list and the notification in DoCheckNotify.
const QString NullJournal = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
constexpr int UsersSecurityType = 3;

// Gives an empty name when there is no session.
QString SessionUser() {
    const TIntrConnectionBroker* session = GetBrokerEntry();
    return session ? session->GetNames(0) : QString();
}

QString IDOf(const TDataSet& docs) {
    const TField* id = docs.FindField(QStringLiteral("ID"));
    return id ? id->AsString() : QString();
}

// A missing POSTSTATUS field, or any value other than 1, counts as not posted.
bool Posted(const TDataSet& docs) {
    const TField* status = docs.FindField(QStringLiteral("POSTSTATUS"));
    return status && status->AsInteger() == 1;
}

// A parent counts only when PARENT_ID is neither empty nor the zero GUID; RepostAllDocs leaves
// such journals out.
bool Derived(const TDataSet& docs) {
    const TField* parent = docs.FindField(QStringLiteral("PARENT_ID"));
    return parent && !parent->AsString().isEmpty() && parent->AsString() != NullJournal;
}

} // namespace

// The argument is the state the journals are in now, not the one they are to reach: dpsNotPosted
// posts the unposted journals, dpsPosted unposts the posted ones.
void TMDBrowserJournals::ChangeDocsPostStatus(TDocPostStatus status) {
    if (!ShowNewRows()) return; // the edits stay, and so does the journal shown
    // The journals to change, newest first, as the list stood.
    QStringList ids;
    for (m_mdDocs->First(); !m_mdDocs->Eof(); m_mdDocs->Next())
        if (Posted(*m_mdDocs) == (status == dpsPosted)) ids << IDOf(*m_mdDocs);
    int done = 0;
    {
        // Runs on a normal end, on a break and on an exception alike, so the form is not left with
        // dpsPosted set or with a stale list.
        const auto after = qScopeGuard([this] {
            SetPostStatus(dpsNotPosted);
            ReopenJournals();
        });
        for (const QString& id : ids) {
            // The cursor is placed by ID for each journal, because the list may have changed since
            // the IDs were taken; a journal no longer in it is passed over and not counted.
            if (!m_mdDocs->Locate(QStringLiteral("ID"), Variant(id), loCaseInsensitive)) continue;
            SetPostStatus(status);
            // A refusal passes the journal over; an error stops the walk.
            const TJournalPostOutcome outcome = PostJournalRow(true);
            // With five journals, where the third is refused and the fourth fails, done ends at 2
            // and the fifth is not tried.
            if (outcome == jpoFailed) break;
            if (outcome == jpoDone) ++done;
        }
    }
    TellDone((status == dpsNotPosted ? RSJournalsPostDone : RSJournalsUnpostDone).arg(done));
    ReopenMaster();
    m_browser.Saving().CheckDisableGridEdit();
}

void TMDBrowserJournals::RepostAllDocs() {
    if (!SaveBeforeJournalCommand(false)) return;
    // Reposting needs both rights, as each journal is unposted and posted; they are checked before
    // any journal is touched.
    if (!(Node().UserRights() & urtPost)) {
        ErrorMsg(RSJournalPostDenied);
        return;
    }
    if (!(Node().UserRights() & urtUndoPost)) {
        ErrorMsg(RSJournalUnpostDenied);
        return;
    }
    QStringList ids; // the oldest first
    // Prepending turns the newest-first list round: rows 30, 20, 10 give the IDs 10, 20, 30.
    for (m_mdDocs->First(); !m_mdDocs->Eof(); m_mdDocs->Next())
        if (Posted(*m_mdDocs) && !Derived(*m_mdDocs)) ids.prepend(IDOf(*m_mdDocs));
    int done = 0;
    QProgressDialog progress(QStringLiteral("Обновление учтенных журналов..."), QStringLiteral("Отмена"), 0,
                             int(ids.size()), &m_browser);
    progress.setObjectName(QStringLiteral("frmProgress"));
    progress.setMinimumDuration(500);
    {
        const auto after = qScopeGuard([this] {
            SetPostStatus(dpsNotPosted);
            ReopenJournals();
        });
        // Each journal is unposted and posted again in one transaction.
        for (int i = 0; i < ids.size() && !progress.wasCanceled(); ++i) {
            progress.setValue(i);
            auto call = JournalCall();
            call->CreateParam(TFieldType::ftString, QStringLiteral("ID"), TParamType::ptInput)
                ->SetAsString(ids[i]);
            // A failure ends the walk, as does a cancel, which is looked at between journals; the
            // journals already reposted stay so and are counted.
            if (!ExecJournalProc(MDRepostJournalProcName, *call)) break;
            ++done;
        }
        // Reaching the maximum also closes the progress window after an early break, before the
        // guard reopens the list.
        progress.setValue(int(ids.size()));
    }
    TellDone(RSJournalsRepostDone.arg(done));
    ReopenMaster();
    if (JournalOpen()) UpdateDocHeader();
}

// ---- owners ---------------------------------------------------------------------------------

TDataSet& TMDBrowserJournals::OwnerUsers() {
    // The browser's own user dataset, when switched on, takes the place of the server's list and
    // is opened on first use.
    if (m_browser.OwnUsers) {
        if (!m_browser.m_ownUsers->Active()) m_browser.m_ownUsers->Open();
        return *m_browser.m_ownUsers;
    }
    if (!m_users) m_users = std::make_unique<TClientDataSet>();
    if (!m_usersRead) {
        // The server's users: what every user may see of them (names and hints).
        const TIntrConnectionBroker* session = GetBrokerEntry();
        const auto server = session ? session->GetAppServer().ToInterface<IDispatch>() : nullptr;
        if (!server) throw Exception(QStringLiteral("Нет соединения с сервером приложений"));
        const Variant packet = CallMemberOf<QzSession::GetSecurityData>(
            *server, TDispArg(Variant(UsersSecurityType)), TDispArg(Variant(0)));
        if (packet.IsEmptyOrNull()) throw Exception(QStringLiteral("Список пользователей недоступен"));
        m_users->SetData(packet);
        m_users->SetIndexFieldNames(QStringLiteral("name"));
        // Set only after the packet is loaded and sorted, so a call that threw above is tried
        // again next time.
        m_usersRead = true;
    }
    return *m_users;
}

// The cursor of the users dataset carries the choice: it is put on the name in the edit before the
// dialog and read back afterwards. Errors from OwnerUsers are shown here and come back as false,
// the same as a cancelled dialog.
bool TMDBrowserJournals::PickOwner(QLineEdit& edit) {
    try {
        TDataSet& users = OwnerUsers();
        if (!users.Locate(QStringLiteral("name"), Variant(edit.text()), loCaseInsensitive)) users.First();
        TfrmSvrUsers list(edit.window(), users);
        if (!RunMDJournalDialog(list, JournalDialogRunner) || users.IsEmpty()) return false;
        edit.setText(users.FieldByName(QStringLiteral("name"))->AsString());
        return true;
    } catch (const Exception& e) {
        qCWarning(lcFormRun) << "users of" << m_browser.windowTitle() << "not read:" << e.Message();
        ErrorMsg(e.Message());
        return false;
    }
}

void TMDBrowserJournals::AssignToUser() {
    if (!Master().Active()) return;
    if (!SaveBeforeJournalCommand(false)) return;
    // This edit is not shown; it only carries the name into PickOwner and the chosen one out.
    QLineEdit user;
    user.setText(SessionUser());
    if (!PickOwner(user)) return;
    bool selected = false;
    auto call = JournalCall();
    const auto text = [&call](const char* name, const QString& value) {
        call->CreateParam(TFieldType::ftString, QString::fromLatin1(name), TParamType::ptInput)
            ->SetAsString(value);
    };
    text("USER", user.text());
    text("ID", GetPostIDStr());
    // Must come before the SELECTED parameter, since ChosenKeys reports through its argument
    // whether the keys come from selected rows.
    text("KEYS", ChosenKeys(selected));
    text("SELECTED", selected ? QStringLiteral("1") : QStringLiteral("0"));
    if (!ExecJournalProc(MDAssignOwnerProcName, *call)) return;
    if (selected) m_browser.m_itemGrid->ClearSelection();
    ReopenJournals();
    if (JournalOpen() && !LocateCurrentDoc()) {
        // The journal went to another user: the form shows new rows.
        ShowNewRows();
    } else {
        ReopenMaster();
        UpdateDocHeader();
    }
    DoCheckNotify(user.text());
}

// Nothing is sent when the new owner is the session's own user, compared without regard to case.
void TMDBrowserJournals::DoCheckNotify(const QString& owner) {
    if (!m_browser.PostNotify || owner.compare(SessionUser(), Qt::CaseInsensitive) == 0) return;
    TQzParams& params = Master().Params();
    // The parameter is created once and reused, so a second assignment replaces the name instead
    // of adding another parameter.
    TParam* notify = params.FindParam(QStringLiteral("_NotifyUser_"));
    if (!notify)
        notify =
            params.CreateParam(TFieldType::ftString, QStringLiteral("_NotifyUser_"), TParamType::ptInput);
    notify->SetAsString(owner);
    // The form's script decides what the new owner is sent (its action events).
    try {
        // The script may stop the action with EAbort, which is only logged because the owner has
        // already been changed; other exceptions go on to the caller.
        m_browser.DoGetHandler()->DoActionExecute(actSendAsAttachment);
    } catch (const EAbort&) {
        qCInfo(lcFormRun) << "notification of" << owner << "stopped";
    }
}
