/*
 * Lets an administrator edit a tree of enterprises, their roles and the users in them, along with
 * the application catalogs prepared for a role. LoadData fills the profile tree, the tables from
 * ProfileData() and the catalog list, and SelectNode then redraws the user rows, catalog rows and
 * actions for the chosen node. Edits go into the client data sets and wait in their change logs
 * until SaveData sends them or DropChanges rolls them back. Tree items hold raw node addresses, so
 * a reload of m_profiles or a deleted node has to be followed by RebuildTree. While m_filling is
 * above zero, the selection and tick handlers ignore signals caused by refilling the widgets.
 */
#include "serveradmin/frmProfilesUnit.h"

#include "HeaderClickSort.h"
#include "RatioSplitter.h"

#include "serveradmin/dmProfile.h"

#include <catalog/QzContents.h>
#include <catalogui/ManagerUtils.h>
#include <catalogui/frmPrepareContents.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleActions.h>
#include <corelib/GuidForms.h>
#include <corelib/QzTreeProfiles.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzProgressFrm.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SecurityDefs.h>
#include <srvcore/ServerIntf.h>
#include <srvcore/SessionContract.h>
#include <variant/ExceptionText.h>

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <algorithm>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

const QString WindowCaption = QStringLiteral("Профили");
const QString SSaveChanges = QStringLiteral("Сохранить произведенные изменения?");
const QString SDeleteProfile = QStringLiteral("Удалить Профиль \"%1\"?");
const QString SReloadFromServer = QStringLiteral("Обновить данные с Сервера?");
const QString SPendingAfterConnect =
    QStringLiteral("Изменения профилей не были сохранены на сервере.\nСохранить их сейчас?");
// One data role serves three widgets: a node address in the profile tree, an index into m_userRows
// in the user list and an index into m_catalogs in the catalog list. Since the index travels with
// the item, sorting the rows does not break the link to the vectors.
constexpr int NodeRole = Qt::UserRole + 1;

TProfileData& Data() {
    return ProfileData();
}

// A null field reads as a null QString, so callers need no null check of their own.
QString FieldText(TDataSet& table, const char* name) {
    TField* field = table.FieldByName(QLatin1String(name));
    return field->IsNull() ? QString() : field->AsString();
}

// Text that does not parse as a GUID matches nothing, not even the same text.
bool SameGUIDText(const QString& a, const QString& b) {
    TGUID left;
    TGUID right;
    return TryStringToGUID(a, left) && TryStringToGUID(b, right) && left == right;
}

// Locates the record whose fields hold these GUID texts (compared as GUIDs, so that letter case
// and the field's width do not matter).
bool LocateGUIDs(TQzClientDataSet& table, const char* first, const QString& firstValue,
                 const char* second = nullptr, const QString& secondValue = QString()) {
    // A closed table counts as "not found", so callers need not test Active() first.
    if (!table.Active()) return false;
    // On success the cursor stays on the match, and callers rely on this to edit or delete that
    // record straight away. Each search starts again from the first record.
    for (table.First(); !table.Eof(); table.Next())
        if (SameGUIDText(FieldText(table, first), firstValue) &&
            (!second || SameGUIDText(FieldText(table, second), secondValue)))
            return true;
    return false;
}

// An empty answer leaves the table closed, so Active() later tells whether there is anything to
// work on.
void LoadTable(TQzClientDataSet& table, TSecurityType type, int subType) {
    const Variant data = LoadSecurityTable(int(type), subType);
    if (data.IsEmptyOrNull()) {
        table.Close();
        return;
    }
    table.SetData(data);
    // Folds the log into the base data, so that Pending counts only edits made after this load.
    table.MergeChangeLog();
}

bool Pending(const TQzClientDataSet& table) {
    return table.Active() && table.ChangeCount() > 0;
}

// Copies four properties of the root only; the nodes below it stay as they are. It runs both when
// a role's copy is created and when it is saved, so the copy follows the application catalog's
// caption, hint, help file and ID.
void CopyRootProperties(const TCustomQzContents& from, TCustomQzContents& to) {
    to.SetCaption(from.GetCaption());
    to.SetHint(from.GetHint());
    to.SetHelpFile(from.GetHelpFile());
    to.SetID(from.GetID());
}

// The two strings are both input and output: they fill the edits at the start and are written only
// after OK, so Cancel leaves the caller's values alone.
bool ShowProfileDialogBox(QWidget* parent, QString& title, QString& hint) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("sfmProfile"));
    dialog.setWindowTitle(QStringLiteral("Профиль"));
    // Wide enough for the title bar's whole caption, the console's name after the dialog's.
    dialog.setMinimumWidth(360);
    auto* titleEdit = new QLineEdit(title, &dialog);
    titleEdit->setMaxLength(32);
    auto* hintEdit = new QLineEdit(hint, &dialog);
    hintEdit->setMaxLength(128);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Заголовок:"), titleEdit);
    form->addRow(QStringLiteral("Примечание:"), hintEdit);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto titleChanged = [ok, titleEdit] { ok->setEnabled(!titleEdit->text().isEmpty()); };
    QObject::connect(titleEdit, &QLineEdit::textChanged, &dialog, titleChanged);
    // Run once by hand because textChanged does not fire for the text given at construction: a new
    // profile starts with an empty title and must start with OK disabled.
    titleChanged();
    if (dialog.exec() != QDialog::Accepted) return false;
    title = titleEdit->text();
    hint = hintEdit->text();
    return true;
}

} // namespace

TfrmProfiles::TfrmProfiles(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_profiles(std::make_unique<TQzProfilesTree>()),
      m_tree(new QTreeWidget(this)), m_pages(new QTabWidget(this)), m_contents(new QTreeWidget(this)),
      m_userLinks(new QTreeWidget(this)), m_progress(new TQzProgressForm(this)) {
    setObjectName(QStringLiteral("frmProfiles"));
    setWindowTitle(WindowCaption);
    resize(720, 440);
    // Both dialogs are called through function members, so another implementation can be put in
    // their place without touching NewProfile, EditProfile or EditContents.
    ShowProfileDialog = [this](QString& title, QString& hint) {
        return ShowProfileDialogBox(this, title, hint);
    };
    PrepareContents = [](TCustomQzContents& app, TCustomQzContents& role, const QString& caption) {
        return TfrmPrepareContents::Execute(&app, &role, caption, QString());
    };

    m_tree->setObjectName(QStringLiteral("vtProfile"));
    m_tree->setHeaderHidden(true);
    m_contents->setObjectName(QStringLiteral("vtContents"));
    m_contents->setRootIsDecorated(false);
    m_contents->setHeaderLabels({QStringLiteral("Заголовок"), QStringLiteral("Имя файла"),
                                 QStringLiteral("Чтение"), QStringLiteral("Запись")});
    m_contentsSort = new THeaderClickSort(m_contents, {0, 1});
    m_userLinks->setObjectName(QStringLiteral("vtUserLinks"));
    m_userLinks->setRootIsDecorated(false);
    m_userLinks->setHeaderLabels({QString(), QStringLiteral("Имя"), QStringLiteral("Примечание")});
    m_userLinksSort = new THeaderClickSort(m_userLinks, {1, 2});
    m_pages->addTab(m_contents, QStringLiteral("Приложения"));
    m_pages->addTab(m_userLinks, QStringLiteral("Пользователи"));

    auto* bar = new QToolBar(this);
    // The name given here becomes the object name by which Action() finds the action again, so it
    // has to match the names used in UpdateActions and in the event handler below.
    const auto add = [&](const char* name, const char* text, auto handler) {
        QAction* action = AddAction(QLatin1String(name), QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, handler);
        bar->addAction(action);
    };
    add("actSave", "Сохранить...", [this] { SaveData(); });
    add("actNewProfile", "Новый профиль...", [this] { NewProfile(); });
    add("actEditProfile", "Редактировать профиль...", [this] { EditProfile(); });
    add("actDelProfile", "Удалить профиль", [this] { DeleteProfile(); });
    add("actRefreshProfile", "Обновить...", [this] { RefreshFromServer(); });
    add("actEditContents", "Редактировать содержание...", [this] {
        if (QTreeWidgetItem* item = m_contents->currentItem()) EditContents(item->data(0, NodeRole).toInt());
    });
    add("actCurRoleUpdateContents", "Обновить содержание приложений", [this] { UpdateContents(false); });
    add("actAllRolesUpdateContents", "Обновить содержание приложений для всех профилей",
        [this] { UpdateContents(true); });

    m_splitter = new TRatioSplitter(this, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_pages);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(bar);
    layout->addWidget(m_splitter, 1);

    // RebuildTree clears the widget, which can change the current item; without the guard
    // SelectNode would run in the middle of the rebuild.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_filling) return;
        SelectNode(item ? reinterpret_cast<TQzProfileNode*>(item->data(0, NodeRole).value<quintptr>())
                        : nullptr);
    });
    // The signal also fires when RebuildUserRows sets texts and check states, so only a change of
    // column 0 outside a refill is taken as the user's tick. If the tick cannot be applied, the
    // rows are rebuilt to show the stored state again.
    connect(m_userLinks, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || column != 0) return;
        const int row = item->data(0, NodeRole).toInt();
        if (!SetUserRowChecked(row, item->checkState(0) == Qt::Checked)) RebuildUserRows();
    });
    connect(m_contents, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { EditContents(item->data(0, NodeRole).toInt()); });
    // Whether the catalog can be edited depends on the current row of this list, so the actions
    // are worked out again whenever that row changes.
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });

    auto* handler = new TQzFormEventHandler(this);
    handler->setObjectName(QStringLiteral("EventHandler"));
    handler->OnBeforeActionExecute = [this](TQzFormEventHandler&, TConsoleAction action, Variant&,
                                            bool& allowDefault) {
        // A disabled action is skipped here, yet the console's default is still suppressed below,
        // so a console command never gets past the state set by UpdateActions.
        const auto run = [this](const char* name) {
            QAction* own = Action(QLatin1String(name));
            if (own->isEnabled()) own->trigger();
        };
        switch (action) {
        case actNewRecord:
            run("actNewProfile");
            break;
        case actEditRecord:
            run(Action(QStringLiteral("actEditProfile"))->isEnabled() ? "actEditProfile" : "actEditContents");
            break;
        case actDelRecord:
            run("actDelProfile");
            break;
        case actRefresh:
            run("actRefreshProfile");
            break;
        case actSaveData:
            run("actSave");
            break;
        default:
            // Other console actions leave allowDefault untouched and take their normal course.
            return;
        }
        allowDefault = false;
    };
    m_progress->SetCaption(QStringLiteral("Обновление..."));
    // Looks actions up by name, so it can run only after the add calls above have created them.
    UpdateActions();
    // Created last because its callback may lead to LoadData, which needs the finished widgets and
    // actions.
    m_connectWatch = std::make_unique<TConnectWatch>([this] { Connected(); });
    // Covers a connection that was already up before the form was created.
    if (IsGlobalAppServerConnected()) LoadData();
}

TfrmProfiles::~TfrmProfiles() {
    // Released first, so that no connection notice reaches a form that is being taken down.
    m_connectWatch.reset();
    // Only the contents table is closed here. The user, link and role tables stay open in the
    // shared data, and a later LoadData reuses them instead of fetching them again.
    Data().cdsContents()->Close();
}

// The form is the parent, so it owns the action, and Action() can find it among the direct
// children.
QAction* TfrmProfiles::AddAction(const QString& name, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    addAction(action);
    return action;
}

// Gives null for an unknown name, and callers use the result unchecked, so a renamed action must
// be renamed at each place that asks for it.
QAction* TfrmProfiles::Action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

// ---- loading ----

void TfrmProfiles::LoadProfiles() {
    // The argument is passed by reference and serves as the output: the profiles are read back
    // from args[0] after the call.
    auto args = MemberArgs<QzSession::GetProfiles>(TDispArg::ByRef(Variant()));
    auto server = GetBrokerEntry()->GetAppServer().ToInterface<IDispatch>();
    // Without a server interface m_storedProfiles keeps its previous value.
    if (!server) return;
    DispatchMember<QzSession::GetProfiles>(*server, args);
    m_storedProfiles = args[0].value;
}

void TfrmProfiles::LoadData() {
    if (!CheckConnected()) return;
    LoadProfiles();
    // Cleared before the tree is reloaded, because the pointer refers to a node of the old tree
    // and LoadUsers below already reads the selection.
    m_selected = nullptr;
    m_profiles->LoadFromVariant(m_storedProfiles);
    LoadUsers();
    // An open role table is kept as it is, so callers that want fresh rows close it first, as
    // RefreshFromServer does. The contents table is fetched each time.
    if (!Data().cdsRoles()->Active()) LoadTable(*Data().cdsRoles(), TSecurityType::stRole, 0);
    LoadTable(*Data().cdsContents(), TSecurityType::stContents, 0);
    LoadCatalogs();
    RebuildTree();
    m_tree->expandAll();
    // Setting the current item runs SelectNode through the currentItemChanged handler. An empty
    // tree sends no such signal, so SelectNode is called directly to clear the lists and actions.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    else
        SelectNode(nullptr);
}

// Cancel, or a save that does not succeed, stops the refresh. "No" goes on, and the pending edits
// are lost as the tables are closed and reloaded.
void TfrmProfiles::RefreshFromServer() {
    if (HasChanges()) {
        const int answer = YesNoCancelMsg(SSaveChanges, btYes);
        if (answer == mrCancel || (answer == mrYes && !SaveData())) return;
    }
    // LoadData and LoadUsers skip tables that are open, so these three must be closed for their
    // rows to be fetched again.
    Data().cdsUsers()->Close();
    Data().cdsUserRoles()->Close();
    Data().cdsRoles()->Close();
    LoadData();
}

void TfrmProfiles::Connected() {
    // Reloading would overwrite pending edits, so it happens at once only when there are none;
    // otherwise the user is asked first.
    if (!HasChanges()) {
        // A new connection may lead to another server: its tables replace what was loaded.
        for (TQzClientDataSet* table : {Data().cdsUsers(), Data().cdsUserRoles(), Data().cdsRoles()})
            table->Close();
        LoadData();
        return;
    }
    // Asked once the session is up, not inside the session's own notice of it.
    QMetaObject::invokeMethod(
        this, [this] { OfferPendingAfterConnect(); }, Qt::QueuedConnection);
}

void TfrmProfiles::OfferPendingAfterConnect() {
    // Tested again because this call was queued: by the time it runs the edits may have been saved
    // or the connection lost.
    if (!HasChanges() || !IsGlobalAppServerConnected()) return;
    // "Нет" keeps them pending: they are thrown away only where the user says so.
    if (!YesNoMsg(SPendingAfterConnect, btYes)) return;
    try {
        // After a successful save nothing is pending, so the refresh goes ahead without asking a
        // second time.
        if (SaveData()) RefreshFromServer();
    } catch (const std::exception& e) {
        // The changes stay pending; the user sees why they were not saved.
        ErrorMsg(ExceptionText(e));
    }
}

// Rebuilds the tree from the last profiles received from the server and tries to keep the
// selection. The old node pointer is of no use after the reload, so the node is remembered by GUID
// and level.
void TfrmProfiles::ShowStoredProfiles() {
    TGUID selected{};
    // The level is -1 for no selection, 0 for a top node and 1 for anything below it.
    const int level = m_selected ? (m_selected->GetParent() ? 1 : 0) : -1;
    if (m_selected) selected = m_selected->GUID();
    m_selected = nullptr;
    m_profiles->LoadFromVariant(m_storedProfiles);
    RebuildTree();
    m_tree->expandAll();
    QTreeWidgetItem* again = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it && level >= 0 && !again; ++it) {
        auto* node = reinterpret_cast<TQzProfileNode*>((*it)->data(0, NodeRole).value<quintptr>());
        // The last condition drops nodes that have a grandparent. For enterprise, role, user: the
        // role has a parent but no grandparent and can match, while the user node is skipped even
        // if its GUID is equal.
        if (node && node->GUID() == selected && (node->GetParent() ? 1 : 0) == level &&
            (!node->GetParent() || !node->GetParent()->GetParent()))
            again = *it;
    }
    // A selected role that was added but never saved is not in the stored profiles, so the first
    // top node takes its place.
    if (!again && m_tree->topLevelItemCount() > 0) again = m_tree->topLevelItem(0);
    // Setting an item that is already current sends no signal, so in that case SelectNode is
    // called directly to refresh the lists.
    if (again && again != m_tree->currentItem())
        m_tree->setCurrentItem(again);
    else
        SelectNode(again ? reinterpret_cast<TQzProfileNode*>(again->data(0, NodeRole).value<quintptr>())
                         : nullptr);
}

void TfrmProfiles::LoadUsers() {
    // SelectNode calls this on each change of selection; tables that are already open are not
    // fetched again, which also keeps pending ticks.
    if (!Data().cdsUsers()->Active()) LoadTable(*Data().cdsUsers(), TSecurityType::stUser, 0);
    if (!Data().cdsUserRoles()->Active()) LoadTable(*Data().cdsUserRoles(), TSecurityType::stUser, 1);
    m_userRows.clear();
    TQzClientDataSet& users = *Data().cdsUsers();
    if (users.Active())
        for (users.First(); !users.Eof(); users.Next()) {
            const QString id = FieldText(users, "ID");
            TGUID guid;
            // The built-in administrator gets no row, so its role links cannot be changed from
            // this list.
            if (TryStringToGUID(id, guid) && guid == ADMIN_GUID) continue;
            // Name and hint are cut for display only; the ID is kept whole because the links are
            // located by it.
            m_userRows.push_back({id, FieldText(users, "Name").left(16), FieldText(users, "Hint").left(64)});
        }
    // Ticks made under another selection stay pending: they are saved or thrown away with the rest.
    RebuildUserRows();
}

void TfrmProfiles::LoadCatalogs() {
    m_catalogs.clear();
    if (!IsGlobalAppServerConnected()) return;
    TIntrConnectionBroker* broker = GetBrokerEntry();
    QStringList names;
    broker->_GetContentsList(&names, ctDefault, true);
    for (const QString& name : names) {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        try {
            // A null key means that there is no catalog to show under this name. Otherwise the key
            // is needed to construct the object that reads the stream.
            const TGUID key = broker->_GetContents(name, &stream, ctDefault, false, true);
            if (key == TGUID{}) continue;
            auto contents = std::make_unique<TQzContents>(key);
            // Writing left the position at the end of the buffer, so reading has to start again
            // from the beginning.
            stream.seek(0);
            contents->LoadFromStream(stream);
            m_catalogs.push_back({name, std::move(contents)});
        } catch (const std::exception& e) {
            // A catalog the server lists but cannot deliver is left out of the list.
            qWarning("Catalog %s left out: %s", qUtf8Printable(name), e.what());
        }
    }
    // Brings m_roleHas and the rows into step with the new list, since both use indexes into
    // m_catalogs.
    RefreshContents();
}

void TfrmProfiles::RebuildTree() {
    // A counter rather than a flag, so that a refill nested inside another does not switch the
    // handlers back on too early.
    ++m_filling;
    m_tree->clear();
    // Takes the first node of a sibling chain, adds an item for each sibling and descends into its
    // children, so the items keep the order and depth of the nodes. An empty chain ends at once.
    const std::function<void(TQzProfileNode*, QTreeWidgetItem*)> addChildren = [&](TQzProfileNode* first,
                                                                                   QTreeWidgetItem* parent) {
        for (TQzProfileNode* node = first; node; node = node->GetNextSibling()) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            item->setText(0, node->ShownText());
            item->setToolTip(0, node->Hint());
            item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
            if (!parent) {
                QFont bold = item->font(0);
                bold.setBold(true);
                item->setFont(0, bold);
            }
            addChildren(node->GetFirstChild(), item);
        }
    };
    addChildren(dynamic_cast<TQzProfileNode*>(m_profiles->GetFirst()), nullptr);
    --m_filling;
}

// ---- selection and membership ----

void TfrmProfiles::SelectNode(TQzProfileNode* node) {
    // Set before anything else, because the calls below read the selection through GetRoleNode.
    m_selected = node;
    LoadUsers();
    const bool role = GetRoleNode() != nullptr;
    m_contents->setEnabled(role);
    if (role) m_contents->setCurrentItem(nullptr);
    RefreshContents();
    UpdateActions();
}

TQzProfileNode* TfrmProfiles::SelectedNode() const {
    return m_selected;
}

// A role is a node exactly one level below the top: it has a parent, and that parent has none. A
// top node and a user node below a role both give null, which is how the role-only commands are
// kept from them.
TQzProfileNode* TfrmProfiles::GetRoleNode() const {
    if (!m_selected) return nullptr;
    if (m_selected->GetParent() && !m_selected->GetParent()->GetParent()) return m_selected;
    return nullptr;
}

// Climbs to the top, so it works from a selected role or user node as well: user, role,
// enterprise.
TQzProfileNode* TfrmProfiles::GetCurrentEnterpriseNode() const {
    if (!m_selected) return nullptr;
    TQzProfileNode* node = m_selected;
    while (node->GetParent())
        node = node->GetParent();
    return node;
}

// Searches the profile tree and not the link table, so a tick that is still pending does not count
// here until the tree has been loaded again.
bool TfrmProfiles::IsMemberOfEnterprise(const TGUID& user, TQzProfileNode* enterprise) const {
    for (TQzProfileNode* role = enterprise->GetFirstChild(); role; role = role->GetNextSibling())
        for (TQzProfileNode* member = role->GetFirstChild(); member; member = member->GetNextSibling())
            if (member->GUID() == user) return true;
    return false;
}

int TfrmProfiles::UserRowCount() const {
    return int(m_userRows.size());
}

QString TfrmProfiles::UserRowName(int row) const {
    return m_userRows.at(size_t(row)).Name;
}

// What a tick means depends on the selection. For a role it is a record in the link table, which
// includes pending ticks; for an enterprise it is membership in at least one of its roles; with
// nothing selected the box is neither on nor off. A row out of range throws from at().
Qt::CheckState TfrmProfiles::UserRowState(int row) const {
    const TUserRow& user = m_userRows.at(size_t(row));
    if (TQzProfileNode* role = GetRoleNode())
        return LocateGUIDs(*Data().cdsUserRoles(), "RUser", user.ID, "RRole", GUIDToString(role->GUID()))
                   ? Qt::Checked
                   : Qt::Unchecked;
    if (m_selected) {
        TGUID id;
        return TryStringToGUID(user.ID, id) && IsMemberOfEnterprise(id, m_selected) ? Qt::Checked
                                                                                    : Qt::Unchecked;
    }
    return Qt::PartiallyChecked;
}

// Gives false only if no role is selected or the link table is closed. If the link is already in
// the wanted state nothing is written, so ticking a linked user again adds no second record.
bool TfrmProfiles::SetUserRowChecked(int row, bool checked) {
    TQzProfileNode* role = GetRoleNode();
    TQzClientDataSet& links = *Data().cdsUserRoles();
    if (!role || !links.Active()) return false;
    const TUserRow& user = m_userRows.at(size_t(row));
    const QString roleID = GUIDToString(role->GUID());
    const bool linked = LocateGUIDs(links, "RUser", user.ID, "RRole", roleID);
    if (checked && !linked) {
        links.Append();
        links.FieldByName(QStringLiteral("RRole"))->SetAsString(roleID);
        links.FieldByName(QStringLiteral("RUser"))->SetAsString(user.ID);
        links.Post();
    } else if (!checked && linked) {
        // Deletes the record on which LocateGUIDs has just left the cursor; nothing between the
        // two may move it.
        links.Delete();
    }
    UpdateActions();
    return true;
}

void TfrmProfiles::RebuildUserRows() {
    ++m_filling;
    m_userLinks->clear();
    const bool role = GetRoleNode() != nullptr;
    for (int row = 0; row < UserRowCount(); ++row) {
        auto* item = new QTreeWidgetItem(m_userLinks);
        item->setData(0, NodeRole, row);
        item->setText(1, m_userRows[size_t(row)].Name);
        item->setText(2, m_userRows[size_t(row)].Hint);
        // Without a role the rows can be read but not ticked, because there is no role to which a
        // link could be written.
        Qt::ItemFlags flags = Qt::ItemIsSelectable;
        if (role) flags |= Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        item->setCheckState(0, UserRowState(row));
    }
    // Sorted after filling, so a refill keeps the order the user chose by clicking a header.
    m_userLinksSort->Apply();
    --m_filling;
}

// ---- roles ----

void TfrmProfiles::NewProfile() {
    // The new role goes under the enterprise of the selected node, whatever level that node is on.
    TQzProfileNode* enterprise = GetCurrentEnterpriseNode();
    TQzClientDataSet& roles = *Data().cdsRoles();
    if (!enterprise || !roles.Active()) return;
    QString title;
    QString hint;
    if (!ShowProfileDialog(title, hint)) return;
    // The record and the tree node share this GUID, by which later edits, links and contents find
    // the role.
    const TGUID id = CreateGUID();
    try {
        roles.Append();
        roles.FieldByName(QStringLiteral("ID"))->SetAsString(GUIDToString(id));
        roles.FieldByName(QStringLiteral("REnterprise"))->SetAsString(GUIDToString(enterprise->GUID()));
        roles.FieldByName(QStringLiteral("Name"))->SetAsString(title);
        roles.FieldByName(QStringLiteral("Hint"))->SetAsString(hint);
        roles.FieldByName(QStringLiteral("Flags"))->SetAsInteger(0);
        roles.Post();
    } catch (const std::exception& e) {
        // A role that does not post is not added.
        qWarning("New role not posted: %s", e.what());
        // Leaves insert mode if Post failed while the record was still open; a table already back
        // in browse mode has nothing to cancel.
        if (roles.State() != TDataSetState::dsBrowse) roles.Cancel();
        return;
    }
    // The node is added only after the record is posted, so a refused record leaves the tree
    // unchanged.
    TQzProfileNode* node = m_profiles->AddChild(enterprise, id, title, hint, 0);
    RebuildTree();
    m_tree->expandAll();
    // RebuildTree made new items, so the one for the new role is found by its node address. Making
    // it current then runs SelectNode.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, NodeRole).value<quintptr>() == reinterpret_cast<quintptr>(node))
            m_tree->setCurrentItem(*it);
}

void TfrmProfiles::EditProfile() {
    TQzProfileNode* role = GetRoleNode();
    TQzClientDataSet& roles = *Data().cdsRoles();
    if (!role) return;
    QString title = role->GetText();
    QString hint = role->Hint();
    if (!ShowProfileDialog(title, hint)) return;
    // If the table is closed or no longer holds the role, neither the record nor the tree is
    // changed.
    if (!LocateGUIDs(roles, "ID", GUIDToString(role->GUID()))) return;
    roles.Edit();
    roles.FieldByName(QStringLiteral("Name"))->SetAsString(title);
    roles.FieldByName(QStringLiteral("Hint"))->SetAsString(hint);
    roles.FieldByName(QStringLiteral("Flags"))->SetAsInteger(0);
    roles.Post();
    // The node and its item are updated in place, which keeps the selection and avoids rebuilding
    // the tree.
    role->SetText(title);
    role->SetHint(hint);
    if (QTreeWidgetItem* item = m_tree->currentItem()) {
        item->setText(0, title);
        item->setToolTip(0, hint);
    }
    UpdateActions();
}

void TfrmProfiles::DeleteProfile() {
    TQzProfileNode* role = GetRoleNode();
    if (!role || !YesNoMsg(SDeleteProfile.arg(role->GetText()), btYes)) return;
    TQzClientDataSet& roles = *Data().cdsRoles();
    const QString roleID = GUIDToString(role->GUID());
    // The tree shows a role that the table does not have, so the user is offered a reload instead
    // of a deletion.
    if (!LocateGUIDs(roles, "ID", roleID)) {
        if (YesNoMsg(SReloadFromServer, btYes)) RefreshFromServer();
        return;
    }
    roles.Delete();
    TQzClientDataSet& links = *Data().cdsUserRoles();
    // Searches from the start after each deletion, as that moves the cursor. With three links it
    // deletes three times, and the fourth search fails and ends the loop.
    while (LocateGUIDs(links, "RRole", roleID))
        links.Delete();
    // Cleared before the node is deleted, so that nothing called afterwards reads a freed node.
    m_selected = nullptr;
    m_profiles->DeleteNode(role);
    RebuildTree();
    m_tree->expandAll();
    // RebuildTree mutes the selection handler, so the lists and actions are reset explicitly.
    SelectNode(nullptr);
}

// ---- catalogs of a role ----

bool TfrmProfiles::RoleHasCatalog(int index) const {
    // An index outside the list gives false; the sign is tested before the cast to an unsigned
    // type.
    return index >= 0 && size_t(index) < m_roleHas.size() && m_roleHas[size_t(index)];
}

// File names are compared without regard to case. On success the cursor stays on the record, which
// CreateContentData then reads and DeleteContent deletes.
bool TfrmProfiles::LocateContent(const QString& roleGUID, const QString& fileName) {
    TQzClientDataSet& contents = *Data().cdsContents();
    if (!contents.Active()) return false;
    for (contents.First(); !contents.Eof(); contents.Next())
        if (SameGUIDText(FieldText(contents, "RRole"), roleGUID) &&
            FieldText(contents, "BaseFileName").compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TfrmProfiles::RefreshContents() {
    TQzProfileNode* role = GetRoleNode();
    // One flag per catalog, in the order of m_catalogs; without a selected role they are all
    // false.
    m_roleHas.assign(m_catalogs.size(), false);
    for (size_t i = 0; i < m_catalogs.size(); ++i)
        m_roleHas[i] = role && LocateContent(GUIDToString(role->GUID()), m_catalogs[i].FileName);
    ++m_filling;
    m_contents->clear();
    for (size_t i = 0; i < m_catalogs.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_contents);
        item->setData(0, NodeRole, int(i));
        item->setText(0, m_catalogs[i].Contents->GetCaption());
        item->setText(1, m_catalogs[i].FileName);
        QFont font = item->font(0);
        // Bold marks the catalogs for which the selected role has a stored record.
        font.setBold(m_roleHas[i]);
        item->setFont(0, font);
        item->setFont(1, font);
    }
    m_contentsSort->Apply();
    --m_filling;
}

// Gives null only when the file is not in m_catalogs. Otherwise the caller owns a new tree, filled
// from the role's stored record or empty if there is none, so a result does not prove that a
// record exists.
std::unique_ptr<TQzContents> TfrmProfiles::CreateContentData(const QString& roleGUID,
                                                             const QString& fileName) {
    const TQzContentsEx* app = nullptr;
    for (const TQzContentsEx& catalog : m_catalogs)
        if (catalog.FileName.compare(fileName, Qt::CaseInsensitive) == 0) app = &catalog;
    if (!app) return nullptr;
    // Built with the application catalog's own key, so that both trees use the same one.
    auto role = std::make_unique<TQzContents>(app->Contents->GetCryptGUID());
    if (LocateContent(roleGUID, fileName)) {
        try {
            QByteArray bytes = Data().cdsContents()->FieldByName(QStringLiteral("ContentData"))->AsBytes();
            QBuffer stream(&bytes);
            stream.open(QIODevice::ReadOnly);
            role->LoadFromStream(stream);
        } catch (const std::exception& e) {
            // A stored catalog that does not read is prepared anew.
            qWarning("Role catalog %s not read: %s", qUtf8Printable(fileName), e.what());
            // A fresh object, because a load that failed halfway may have left some nodes in the
            // first one.
            role = std::make_unique<TQzContents>(app->Contents->GetCryptGUID());
        }
    }
    CopyRootProperties(*app->Contents, *role);
    return role;
}

// Loops so that duplicates for the same role and file all go.
void TfrmProfiles::DeleteContent(const QString& roleGUID, const QString& fileName) {
    while (LocateContent(roleGUID, fileName))
        Data().cdsContents()->Delete();
}

// Replaces by deleting and appending, which leaves one record per role and file, with a new ID on
// each save. The result is still pending in the contents table until SaveData sends it.
void TfrmProfiles::SaveContents(const QString& roleGUID, const TQzContentsEx& catalog,
                                TCustomQzContents& roleContents) {
    DeleteContent(roleGUID, catalog.FileName);
    CopyRootProperties(*catalog.Contents, roleContents);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    roleContents.SaveToStream(stream);
    TQzClientDataSet& contents = *Data().cdsContents();
    contents.Append();
    contents.FieldByName(QStringLiteral("ID"))->SetAsString(GUIDToString(CreateGUID()));
    contents.FieldByName(QStringLiteral("RRole"))->SetAsString(roleGUID);
    contents.FieldByName(QStringLiteral("BaseFileName"))->SetAsString(catalog.FileName);
    contents.FieldByName(QStringLiteral("ContentData"))->SetAsBytes(stream.data());
    contents.Post();
}

void TfrmProfiles::EditContents(int index) {
    TQzProfileNode* role = GetRoleNode();
    if (!role || index < 0 || size_t(index) >= m_catalogs.size() || !Data().cdsContents()->Active()) return;
    const TQzContentsEx& catalog = m_catalogs[size_t(index)];
    const QString roleID = GUIDToString(role->GUID());
    // The dialog works on a separate copy, so declining it leaves the stored record untouched.
    std::unique_ptr<TQzContents> roleContents = CreateContentData(roleID, catalog.FileName);
    if (!roleContents) return;
    const QString caption = QStringLiteral("%1 (%2)").arg(catalog.Contents->GetCaption(), catalog.FileName);
    if (!PrepareContents(*catalog.Contents, *roleContents, caption)) return;
    // A tree without nodes is not stored: the role loses its record for this catalog and the row
    // is no longer bold.
    if (!roleContents->GetFirst())
        DeleteContent(roleID, catalog.FileName);
    else
        SaveContents(roleID, catalog, *roleContents);
    RefreshContents();
    UpdateActions();
}

void TfrmProfiles::SyncContentsForRole(const QString& roleGUID) {
    m_progress->Progress().SetMax(int(m_catalogs.size()));
    m_progress->Progress().SetPosition(0);
    for (const TQzContentsEx& catalog : m_catalogs) {
        m_progress->Progress().SetCaption(QStringLiteral("Content: ") + catalog.Contents->GetCaption() +
                                          QStringLiteral("..."));
        m_progress->Progress().StepIt();
        std::unique_ptr<TQzContents> roleContents = CreateContentData(roleGUID, catalog.FileName);
        // Cancelling stops between catalogs; those already handled keep their new contents as
        // pending changes.
        if (m_progress->Cancel()) return;
        // Catalogs the role has no record for are skipped, so an update never gives a role a new
        // application. The second test is needed because CreateContentData returns an empty tree
        // in that case.
        if (!roleContents || !LocateContent(roleGUID, catalog.FileName)) continue;
        SvrManagerServices()->SyncronizeTrees(catalog.Contents.get(), roleContents.get());
        if (!roleContents->GetFirst())
            DeleteContent(roleGUID, catalog.FileName);
        else
            SaveContents(roleGUID, catalog, *roleContents);
    }
}

void TfrmProfiles::UpdateContents(bool allRoles) {
    // Here "No" only skips the save: the edits stay pending, and the changes made by the update
    // join them.
    if (HasChanges()) {
        const int answer = YesNoCancelMsg(SSaveChanges, btYes);
        if (answer == mrCancel || (answer == mrYes && !SaveData())) return;
    }
    std::vector<TQzProfileNode*> roles;
    if (allRoles) {
        if (auto* first = dynamic_cast<TQzProfileNode*>(m_profiles->GetFirst()))
            for (TQzProfileNode* role = first->GetFirstChild(); role; role = role->GetNextSibling())
                roles.push_back(role);
    } else if (TQzProfileNode* role = GetRoleNode()) {
        roles.push_back(role);
    }
    if (roles.empty()) return;
    // The second bar counts roles, so it is needed only when several are updated; the first counts
    // catalogs within one role.
    m_progress->SetProgressType(allRoles ? ptDualProgress : ptSimpleProgress);
    m_progress->Progress().SetCaption(QStringLiteral("Загрузка файлов с Сервера..."));
    m_progress->Start();
    // Fetched again so that the roles are matched against the catalogs the server has now. The
    // role pointers collected above stay valid because the profile tree is not reloaded.
    LoadCatalogs();
    for (size_t i = 0; i < roles.size() && !m_progress->Cancel(); ++i) {
        if (allRoles) {
            m_progress->Progress2().SetMax(int(roles.size()));
            // Counts from one: with five roles the first is shown as 1 and the last as 5.
            m_progress->Progress2().SetPosition(int(i) + 1);
            m_progress->Progress2().SetCaption(QStringLiteral("Профиль: ") + roles[i]->GetText());
        }
        SyncContentsForRole(GUIDToString(roles[i]->GUID()));
    }
    m_progress->Stop();
    // LoadCatalogs refreshed the rows before the records were changed, so the bold marks have to
    // be worked out again.
    RefreshContents();
    UpdateActions();
}

// ---- saving ----

bool TfrmProfiles::HasChanges() const {
    // The users table is not counted because this form only reads it.
    return Pending(*Data().cdsUserRoles()) || Pending(*Data().cdsRoles()) || Pending(*Data().cdsContents());
}

bool TfrmProfiles::SaveData() {
    // Each table is paired with the same type and subtype that it is loaded with; the two places
    // must stay in step.
    const std::pair<TQzClientDataSet*, std::pair<TSecurityType, int>> tables[] = {
        {Data().cdsUserRoles(), {TSecurityType::stUser, 1}},
        {Data().cdsRoles(), {TSecurityType::stRole, 0}},
        {Data().cdsContents(), {TSecurityType::stContents, 0}},
    };
    for (const auto& [table, kind] : tables) {
        // Tables without edits are not sent. If sending the roles throws, links sent before them
        // are already merged, while roles and contents stay pending for the next try.
        if (!Pending(*table)) continue;
        SendSecurityTable(int(kind.first), kind.second, table->Data());
        // Merged only once the server took the table.
        table->MergeChangeLog();
    }
    // What the server holds now is what "Нет" later goes back to; the tree keeps what it shows.
    LoadProfiles();
    UpdateActions();
    // A failure reaches the caller as an exception and not as false, so callers that must go on
    // have to catch it.
    return true;
}

// Rolls the tables back to their last merged state. The tree needs its own step because
// NewProfile, EditProfile and DeleteProfile change its nodes directly, outside the change logs.
void TfrmProfiles::DropChanges() {
    for (TQzClientDataSet* table : {Data().cdsUserRoles(), Data().cdsRoles(), Data().cdsContents()})
        if (table->Active()) table->CancelUpdates();
    ShowStoredProfiles();
}

// Turns an exception from the save into a plain false, so the caller only has to know whether it
// may go on.
bool TfrmProfiles::SettleUnsavedWork() {
    try {
        return DoCloseQuery();
    } catch (const std::exception& e) {
        // A save the server refused keeps the changes, and the console stays as it is.
        ErrorMsg(ExceptionText(e));
        return false;
    }
}

// True means that the window may close. Any answer other than Yes or No, such as Cancel, keeps it
// open with the edits still pending.
bool TfrmProfiles::DoCloseQuery() {
    if (!HasChanges()) return true;
    switch (YesNoCancelMsg(SSaveChanges, btYes)) {
    case mrYes:
        return SaveData();
    case mrNo:
        // Thrown away, not merged: a refused change never travels with a later save, and the
        // tables shared with the next window show what the server holds.
        DropChanges();
        return true;
    default:
        return false;
    }
}

// Works out each action's state afresh from the selection, the catalog list and the tables, so it
// has to be called after a change to any of them.
void TfrmProfiles::UpdateActions() {
    const bool role = GetRoleNode() != nullptr;
    const bool catalogs = !m_catalogs.empty();
    const bool editContents = role && m_contents->currentItem() != nullptr;
    auto* first = dynamic_cast<TQzProfileNode*>(m_profiles->GetFirst());
    Action(QStringLiteral("actEditContents"))->setEnabled(editContents);
    Action(QStringLiteral("actCurRoleUpdateContents"))->setEnabled(role && catalogs);
    Action(QStringLiteral("actAllRolesUpdateContents"))
        ->setEnabled(first && first->GetFirstChild() && catalogs);
    Action(QStringLiteral("actSave"))->setEnabled(HasChanges());
    Action(QStringLiteral("actNewProfile"))->setEnabled(GetCurrentEnterpriseNode() != nullptr);
    Action(QStringLiteral("actEditProfile"))->setEnabled(role);
    Action(QStringLiteral("actDelProfile"))->setEnabled(role);
    // One open table is enough, so a refresh remains possible when the other came back empty and
    // was closed.
    Action(QStringLiteral("actRefreshProfile"))
        ->setEnabled(Data().cdsUserRoles()->Active() || Data().cdsRoles()->Active());
}
