/*
 * Shows the users table in a read-only grid and lets the administrator add, edit, delete, save and
 * reload its records. Edits go through a modal dialog into the client dataset's change log, and
 * nothing reaches the server until SaveUsers sends the table and merges that log. The dataset is
 * shared profile data, so its cursor and pending changes do not belong to this window alone.
 * ActionsChange follows each change of data or current row, and from it come the enabled commands,
 * the pending note, the caption mark and the italic rows. Reloading replaces the table, so pending
 * changes have to be settled first.
 */
#include "serveradmin/frmUsersUnit.h"

#include "AdminGridColumn.h"

#include "serveradmin/dmProfile.h"

#include <catalogui/fmUserDialog.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleActions.h>
#include <corelib/GuidForms.h>
#include <corelib/SimpleCrypt.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/SecurityDefs.h>
#include <srvcore/ServerIntf.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString WindowCaption = QStringLiteral("Пользователи");
// After the window's caption while changes are not on the server.
const QString PendingMark = QStringLiteral(" (изменения не сохранены)");
const QString SSaveChanges = QStringLiteral("Сохранить произведенные изменения?");
// %1: the users whose changes the window holds.
const QString SPendingNote = QStringLiteral("Не сохранено на сервере (выделено курсивом): %1. Сохраните "
                                            "командой «Сохранить изменения».");
const QString SPendingAfterConnect =
    QStringLiteral("Изменения пользователей не были сохранены на сервере: %1.\nСохранить их сейчас?");
// The note names this many users, then how many more there are.
constexpr int NamedPendingUsers = 5;

// Record, refresh and save commands are left out of this set; OnBeforeActionExecute routes them to
// the window's own actions.
constexpr TQzDSOItemHandledActions UsersActions =
    HandledAction(haNavigation) | HandledAction(haFilter) | HandledAction(haSort) | HandledAction(haClear);

// The table is owned by the profile data. This window must detach from it when it closes, because
// the dataset lives on.
TQzClientDataSet& Users() {
    return *ProfileData().cdsUsers();
}

QString FieldText(TDataSet& table, const char* name) {
    TField* field = table.FieldByName(QLatin1String(name));
    return field->IsNull() ? QString() : field->AsString();
}

// Null reads as 0, which SetPositive turns back into null, so an unset date or time passes through
// the dialog and is still unset afterwards.
double FieldNumber(TDataSet& table, const char* name) {
    TField* field = table.FieldByName(QLatin1String(name));
    return field->IsNull() ? 0 : field->AsFloat();
}

void SetPositive(TDataSet& table, const char* name, double value, bool dateTime) {
    TField* field = table.FieldByName(QLatin1String(name));
    if (value <= 0)
        field->Clear();
    else if (dateTime)
        field->SetAsDateTime(value);
    else
        field->SetAsFloat(value);
}

// Up to five users are named in full. With seven, the first five are joined by commas and " и еще
// 2" follows.
QString PendingText(const QStringList& users) {
    if (users.size() <= NamedPendingUsers) return users.join(QStringLiteral(", "));
    return users.mid(0, NamedPendingUsers).join(QStringLiteral(", ")) +
           QStringLiteral(" и еще %1").arg(users.size() - NamedPendingUsers);
}

} // namespace

// The order matters here: ActionsChange finds the actions by name and writes to the note and the
// grid, so all of them must exist before the scroll hook and the connection watch can call into
// the window.
TfrmUsers::TfrmUsers(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_source(std::make_unique<TDataSource>()), m_grid(new TQzDBGrid(this)),
      m_pendingNote(new QLabel(this)), m_eventHandler(new TQzFormEventHandler(this)) {
    setObjectName(QStringLiteral("frmUsers"));
    setWindowTitle(WindowCaption);
    resize(480, 360);
    // The dialog is called through a replaceable function. It fills params in place, and a false
    // result means that the user cancelled.
    ShowDialog = [](TUserParams& params, bool isAdmin) { return ShowUserDialog(params, isAdmin); };

    m_source->SetDataSet(&Users());
    m_grid->setObjectName(QStringLiteral("QzDBGrid1"));
    m_grid->SetDataSource(m_source.get());
    // With editing in cells off, records change through EditPost, which applies the rules for
    // empty dates, blank passwords and the administrator.
    m_grid->SetEditingEnabled(false);
    m_grid->AddColumn(AdminGridColumn(QStringLiteral("NAME"), "Имя", 160));
    m_grid->AddColumn(AdminGridColumn(QStringLiteral("HINT"), "Примечание", 260));
    m_grid->OnDrawCell = [this](TQzDBGrid&, TQzDrawCellArgs& args) { MarkPendingRow(args); };
    m_pendingNote->setObjectName(QStringLiteral("laPending"));
    m_pendingNote->setWordWrap(true);
    m_pendingNote->hide();

    // The object names given here are the keys that Action() searches for, and the handlers below
    // repeat them as plain strings. A renamed action has to be renamed in all those places.
    connect(AddAction(QStringLiteral("actNewUser"), QStringLiteral("Новая запись...")), &QAction::triggered,
            this, [this] { NewUser(); });
    connect(AddAction(QStringLiteral("actEditUser"), QStringLiteral("Редактировать запись...")),
            &QAction::triggered, this, [this] { EditUser(); });
    connect(AddAction(QStringLiteral("actDeleteUser"), QStringLiteral("Удалить запись")), &QAction::triggered,
            this, [this] { DeleteUser(); });
    connect(AddAction(QStringLiteral("actSave"), QStringLiteral("Сохранить изменения")), &QAction::triggered,
            this, [this] { SaveUsers(); });
    connect(AddAction(QStringLiteral("actRefreshUsers"), QStringLiteral("Обновить")), &QAction::triggered,
            this, [this] { Refresh(); });

    auto* bar = new QToolBar(QStringLiteral("Кнопки"), this);
    auto* menu = new QMenu(m_grid);
    for (const char* name : {"actNewUser", "actEditUser", "actDeleteUser"}) {
        bar->addAction(Action(QLatin1String(name)));
        menu->addAction(Action(QLatin1String(name)));
    }
    bar->addSeparator();
    bar->addAction(Action(QStringLiteral("actSave")));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint& at) { menu->popup(m_grid->viewport()->mapToGlobal(at)); });
    // A double click comes from the view and not from the QAction, so the enabled state has to be
    // checked by hand.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (Action(QStringLiteral("actEditUser"))->isEnabled()) EditUser();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(bar);
    layout->addWidget(m_pendingNote);
    layout->addWidget(m_grid, 1);
    // Wide enough for every command of the bar: none hides behind its extension button.
    resize(std::max(width(), bar->sizeHint().width() + 2 * 3), height());

    m_usersHooks.Bind(&Users());
    // The delete command depends on whether the current row is the administrator, so a move of the
    // cursor has to recompute the commands.
    m_usersHooks.Set(&TDataSet::AfterScroll, [this](TDataSet&) { ActionsChange(); });
    m_eventHandler->setObjectName(QStringLiteral("EventHandler"));
    m_eventHandler->DataSetsOrder().AddEx(&Users(), DSOOption(dsoConsoleHandled), UsersActions, QString());
    m_eventHandler->SetMasterDataSet(&Users());
    // Translates a console command into the window's action of the same meaning, so that toolbar,
    // context menu and console run one code path. Commands outside the switch keep the handler's
    // default treatment.
    m_eventHandler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&,
                                                   bool& allowDefault) {
        const char* name = nullptr;
        switch (action) {
        case actNewRecord:
            name = "actNewUser";
            break;
        case actEditRecord:
            name = "actEditUser";
            break;
        case actDelRecord:
            name = "actDeleteUser";
            break;
        case actRefresh:
            name = "actRefreshUsers";
            break;
        case actSaveData:
            name = "actSave";
            break;
        default:
            return;
        }
        QAction* own = Action(QLatin1String(name));
        if (!own->isEnabled()) return;
        // Clearing the flag before the trigger keeps the handler from also carrying out the
        // command itself after the window's action has run.
        allowDefault = false;
        own->trigger();
    };
    // The console's commands follow the window's own.
    m_eventHandler->OnUpdateActions = [this](TObject*, TConsoleActions& enabled, TConsoleActions& visible) {
        const std::pair<TConsoleAction, const char*> commands[] = {{actNewRecord, "actNewUser"},
                                                                   {actEditRecord, "actEditUser"},
                                                                   {actDelRecord, "actDeleteUser"},
                                                                   {actRefresh, "actRefreshUsers"},
                                                                   {actSaveData, "actSave"}};
        for (const auto& [console, own] : commands) {
            const bool on = Action(QLatin1String(own))->isEnabled();
            enabled.set(console, on);
            // Visibility is switched on but not off here: a disabled command keeps whatever
            // visibility it came in with.
            if (on) visible.set(console);
        }
    };

    // Puts the commands into a valid state even when there is no connection and nothing gets
    // loaded below.
    ActionsChange();
    m_connectWatch = std::make_unique<TConnectWatch>([this] { Connected(); });
    // The watch reports later connections through Connected(); a session that is already up is
    // loaded directly.
    if (IsGlobalAppServerConnected()) RefreshUsers();
}

// Callbacks that capture this are removed first, because the watch and the users table could
// otherwise call into a half-destroyed window. The grid is a child widget and is deleted by the
// QWidget base after the members are gone, so it must let go of m_source and of the draw handler
// now.
TfrmUsers::~TfrmUsers() {
    m_connectWatch.reset();
    m_usersHooks.Release();
    m_grid->OnDrawCell = nullptr;
    m_grid->SetDataSource(nullptr);
}

QAction* TfrmUsers::AddAction(const QString& name, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    addAction(action);
    return action;
}

// The result is null for an unknown name, and callers use it unchecked, so a name must match one
// given to AddAction. The search covers direct children, which is where AddAction puts the
// actions.
QAction* TfrmUsers::Action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

bool TfrmUsers::IsAdmin(const TGUID& userID) {
    return userID == ADMIN_GUID;
}

// Text that is not a GUID counts as an ordinary user and raises no error.
bool TfrmUsers::IsAdmin(const QString& userID) {
    TGUID id;
    return TryStringToGUID(userID, id) && IsAdmin(id);
}

// Asks about the current row; a closed or empty table has none and gives false.
bool TfrmUsers::IsAdmin() {
    return Users().Active() && !Users().IsEmpty() && IsAdmin(FieldText(Users(), "ID"));
}

// Replaces the table together with its change log. Connected() and Refresh() therefore ask about
// pending changes before they get here. Without a connection it returns early and leaves the table
// as it was.
void TfrmUsers::RefreshUsers() {
    if (!CheckConnected()) return;
    Users().SetIndexFieldNames(QString());
    const Variant data = LoadSecurityTable(int(TSecurityType::stUser), 0);
    // No data from the server closes the table, after which ActionsChange leaves refresh as the
    // one enabled command.
    if (data.IsEmptyOrNull()) {
        Users().Close();
    } else {
        Users().SetData(data);
        Users().SetIndexFieldNames(QStringLiteral("Name"));
        // Freshly loaded rows must count as unchanged, otherwise HasChanges() could report work
        // the user has not done.
        Users().MergeChangeLog();
    }
    ActionsChange();
}

// With nothing pending the table is simply reloaded. Otherwise a reload would wipe the user's
// edits, so the question comes first.
void TfrmUsers::Connected() {
    if (!HasChanges()) {
        RefreshUsers();
        return;
    }
    // Asked once the session is up, not inside the session's own notice of it.
    QMetaObject::invokeMethod(
        this, [this] { OfferPendingAfterConnect(); }, Qt::QueuedConnection);
}

void TfrmUsers::OfferPendingAfterConnect() {
    // Both conditions are tested again because the changes may have been saved, or the session
    // lost, while the call waited in the queue.
    if (!HasChanges() || !IsGlobalAppServerConnected()) return;
    // "Нет" keeps them pending: they are dropped only where the user says so.
    if (!YesNoMsg(SPendingAfterConnect.arg(PendingText(PendingUsers())), btYes)) return;
    try {
        // The reload depends on a successful save: when SaveUsers returns false the edits are
        // still in the change log, and loading would replace them.
        if (SaveUsers()) RefreshUsers();
    } catch (const std::exception& e) {
        // The changes stay pending; the user sees why they were not saved.
        ErrorMsg(ExceptionText(e));
    }
}

bool TfrmUsers::HasChanges() const {
    return Users().Active() && Users().ChangeCount() > 0;
}

// Walks the change log and returns one text per changed record, such as "новый «ivan»" or "удален
// «petr»".
QStringList TfrmUsers::PendingUsers() const {
    if (!HasChanges()) return {};
    // A cursor of its own over the change log: the window's cursor stays where the user left it.
    TQzClientDataSet changed;
    changed.CloneCursor(&Users(), true);
    // Deleted records are not among the visible rows; this filter brings them up so that they can
    // be named too.
    changed.SetStatusFilter(usfModified | usfInserted | usfDeleted);
    std::vector<std::pair<QString, QString>> byName;
    for (changed.First(); !changed.Eof(); changed.Next()) {
        const QString name = FieldText(changed, "Name");
        const TUpdateStatus status = changed.UpdateStatus();
        const QString kind = status == TUpdateStatus::usInserted  ? QStringLiteral("новый")
                             : status == TUpdateStatus::usDeleted ? QStringLiteral("удален")
                                                                  : QStringLiteral("изменен");
        byName.emplace_back(name, QStringLiteral("%1 «%2»").arg(kind, name));
    }
    // In the order of the names, as the grid lists them.
    std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QStringList pending;
    for (const auto& [name, text] : byName)
        pending << text;
    return pending;
}

// Rebuilds the note, the caption mark and the set of names drawn in italics from the change log.
void TfrmUsers::ShowPendingState() {
    m_pendingNames.clear();
    QStringList pending;
    if (HasChanges()) {
        pending = PendingUsers();
        // The walk uses a clone because moving the shared cursor would fire AfterScroll, which
        // calls ActionsChange and so this method again.
        TQzClientDataSet changed;
        changed.CloneCursor(&Users(), true);
        // Deleted users have no row left in the grid, so they appear in the note but not among the
        // marked names.
        changed.SetStatusFilter(usfModified | usfInserted);
        for (changed.First(); !changed.Eof(); changed.Next())
            m_pendingNames.insert(FieldText(changed, "Name"));
    }
    m_pendingNote->setText(SPendingNote.arg(PendingText(pending)));
    m_pendingNote->setVisible(!pending.isEmpty());
    // The caption the window was opened with names the server; the mark only follows it.
    QString caption = Module() ? Module()->GetModuleCaption() : QString();
    if (caption.isEmpty()) caption = WindowCaption;
    // The caption is rebuilt from its base each time, so the mark is not appended twice.
    setWindowTitle(pending.isEmpty() ? caption : caption + PendingMark);
    // MarkPendingRow reads the names while painting, so rows already on screen change their look
    // after a repaint.
    m_grid->viewport()->update();
}

// Rows are matched by the user's name, not by ID. A negative node is no record and is left alone.
void TfrmUsers::MarkPendingRow(TQzDrawCellArgs& args) const {
    if (m_pendingNames.isEmpty() || args.Node < 0) return;
    const int nameColumn = m_grid->ColumnOfField(QStringLiteral("NAME"));
    if (nameColumn < 0 || !m_pendingNames.contains(m_grid->Model()->Value(args.Node, nameColumn).ToString()))
        return;
    args.Font.setItalic(true);
    // A selected row keeps its selection colour and shows its state by the italics alone.
    if (!args.Selected) args.FontColor = QColor(0x80, 0x00, 0x00);
}

// False means that there was no connection and the changes are still pending. A refusal by the
// server arrives as an exception, which OfferPendingAfterConnect and SettleUnsavedWork catch.
bool TfrmUsers::SaveUsers() {
    if (!CheckConnected()) return false;
    // A closed table has nothing to save, and true lets a caller that is closing or reloading go
    // on.
    if (!Users().Active()) return true;
    SendSecurityTable(int(TSecurityType::stUser), 0, Users().Data());
    // Merged only once the server took the table.
    Users().MergeChangeLog();
    ActionsChange();
    return true;
}

// Expects the table to be in insert or edit mode already, set by NewUser or EditUser, and ends
// that mode with Post. The record then waits in the change log for SaveUsers.
void TfrmUsers::EditPost(const TUserParams& params, const TGUID& userID) {
    TQzClientDataSet& users = Users();
    const bool admin = IsAdmin(userID);
    // The ID is written for a new record alone; an edited one keeps its own, whatever userID was
    // passed.
    if (users.State() == TDataSetState::dsInsert)
        users.FieldByName(QStringLiteral("ID"))->SetAsString(GUIDToString(userID));
    users.FieldByName(QStringLiteral("Name"))->SetAsString(params.Name);
    // A blank password keeps the stored one (the table carries none); a typed one goes to the
    // server scrambled, and the server hashes it.
    if (params.PasswordChanged && !params.Password.isEmpty())
        users.FieldByName(QStringLiteral("Password"))
            ->SetAsString(EncryptString(DefaultPasswordScrambleKey, params.Password));
    if (params.Hint.isEmpty())
        users.FieldByName(QStringLiteral("Hint"))->Clear();
    else
        users.FieldByName(QStringLiteral("Hint"))->SetAsString(params.Hint);
    users.FieldByName(QStringLiteral("Weight"))->SetAsInteger(params.Weight);
    SetPositive(users, "BeginTime", params.BeginTime, true);
    SetPositive(users, "EndTime", params.EndTime, true);
    SetPositive(users, "BeginDate", params.BeginDate, true);
    SetPositive(users, "EndDate", params.EndDate, true);
    // The administrator's day flags are stored as null whatever the dialog returned. EditUser
    // reads null back as 127.
    if ((params.DayFlags & AdminDayFlags) != 0 || admin)
        users.FieldByName(QStringLiteral("DayFlags"))->Clear();
    else
        users.FieldByName(QStringLiteral("DayFlags"))->SetAsInteger(params.DayFlags);
    users.Post();
}

// Has no test for a closed table and relies on actNewUser being enabled while the table is open.
void TfrmUsers::NewUser() {
    TUserParams params;
    params.Weight = -1;
    params.DayFlags = 127;
    params.PasswordStored = false;
    // The record is appended after the dialog is accepted, so cancelling leaves neither an empty
    // row nor a pending change.
    if (!ShowDialog(params, false)) return;
    Users().Append();
    EditPost(params, CreateGUID());
    ActionsChange();
}

void TfrmUsers::EditUser() {
    TQzClientDataSet& users = Users();
    if (!users.Active() || users.IsEmpty()) return;
    TUserParams params;
    params.Name = FieldText(users, "Name");
    // Never prefilled: the table holds no password, and none is shown.
    params.Hint = FieldText(users, "Hint");
    params.Weight = users.FieldByName(QStringLiteral("Weight"))->IsNull()
                        ? 0
                        : users.FieldByName(QStringLiteral("Weight"))->AsInteger();
    params.BeginTime = FieldNumber(users, "BeginTime");
    params.EndTime = FieldNumber(users, "EndTime");
    params.BeginDate = FieldNumber(users, "BeginDate");
    params.EndDate = FieldNumber(users, "EndDate");
    params.DayFlags = users.FieldByName(QStringLiteral("DayFlags"))->IsNull()
                          ? 127
                          : std::uint8_t(users.FieldByName(QStringLiteral("DayFlags"))->AsInteger());
    TGUID id;
    // The fallback serves the administrator checks alone, since EditPost does not write the ID of
    // an existing record.
    if (!TryStringToGUID(FieldText(users, "ID"), id)) id = TGUID{};
    if (!ShowDialog(params, IsAdmin(id))) return;
    users.Edit();
    EditPost(params, id);
    ActionsChange();
}

void TfrmUsers::DeleteUser() {
    TQzClientDataSet& users = Users();
    // The administrator's record cannot be deleted even if the method is reached without the
    // action, which is disabled for that row.
    if (!users.Active() || users.IsEmpty() || IsAdmin()) return;
    if (YesNoMsg(QStringLiteral("Удалить запись ") + FieldText(users, "Name") + QStringLiteral(" ?"), btYes))
        users.Delete();
    ActionsChange();
}

void TfrmUsers::Refresh() {
    // "Да" reloads after a successful save and stops after a failed one, with the edits kept.
    // "Нет" goes straight to the reload, which replaces them.
    if (HasChanges() && YesNoMsg(SSaveChanges, btYes) && !SaveUsers()) return;
    RefreshUsers();
}

// True allows closing. "Да" closes if the save succeeds, "Нет" drops the changes, and cancelling
// keeps both window and changes. Exceptions from the save pass to the caller.
bool TfrmUsers::DoCloseQuery() {
    if (!HasChanges()) return true;
    switch (YesNoCancelMsg(SSaveChanges, btYes)) {
    case mrYes:
        return SaveUsers();
    case mrNo:
        // Dropped, not merged: the users table shared with the profiles window shows what the
        // server holds.
        Users().CancelUpdates();
        ActionsChange();
        return true;
    default:
        return false;
    }
}

// The same question for callers that need a plain answer: an exception from the save becomes a
// message and false.
bool TfrmUsers::SettleUnsavedWork() {
    try {
        return DoCloseQuery();
    } catch (const std::exception& e) {
        // A save the server refused keeps the changes, and the console stays as it is.
        ErrorMsg(ExceptionText(e));
        return false;
    }
}

// Call this after anything that alters the table, its change log or the current row; the commands
// and the pending marks are not updated otherwise.
void TfrmUsers::ActionsChange() {
    const bool open = Users().Active();
    const bool row = open && !Users().IsEmpty();
    Action(QStringLiteral("actNewUser"))->setEnabled(open);
    Action(QStringLiteral("actEditUser"))->setEnabled(row);
    Action(QStringLiteral("actDeleteUser"))->setEnabled(row && !IsAdmin());
    Action(QStringLiteral("actSave"))->setEnabled(HasChanges());
    // Refresh stays enabled without a connection or an open table, because RefreshUsers checks the
    // connection itself.
    Action(QStringLiteral("actRefreshUsers"))->setEnabled(true);
    ShowPendingState();
    // The local shared pointer keeps the console alive during the call, and a null one means there
    // is no console to tell.
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateActionsState(this);
}
