/*
 * Drives the main window of the administration tool: tabbed pages for users, for enterprises with
 * their roles, and for counters and number series, all working on one TAdminSite. A command asks
 * the user, calls the site's security or contents store and then refills the affected lists from
 * the site. The focused node of the profile tree decides what the application and membership lists
 * show and which commands are enabled. Filling a list raises m_filling, a nesting counter that
 * makes the change handlers ignore signals caused by the program itself. UpdateActions runs after
 * each command and selection change, and CloseQuery uses the modified flag collected on the way.
 */
#include "fmUserMgr.h"

#include "AdminSite.h"
#include "AdminToolLog.h"
#include "QzNumerator.h"
#include "UserMgrViews.h"
#include "ProfileFile.h"
#include "fmSysCorrect.h"

#include <catalog/QzContents.h>
#include <catalogui/frmPrepareContents.h>
#include <clientkit/QzActionShortcuts.h>
#include <clientkit/fmActionShortcuts.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/Filer.h>
#include <corelib/GuidForms.h>
#include <corelib/QzTreeProfiles.h>
#include <coreui/ActnList.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <coreui/WaitCursor.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <srvcore/CounterRules.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerSecurity.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace UserMgrViews;

namespace {

// These limits cut only the text shown in the membership list. Questions and captions take the
// full name through UserNameOf, by the row's GUID.
constexpr int UserLinkNameLength = 16;
constexpr int UserLinkHintLength = 64;

// Role and enterprise membership share one look, so both "in" states are checked. lsOut,
// lsEnterpriseOut and unknown values fall through to unchecked.
Qt::CheckState CheckOfLinkState(int state) {
    switch (state) {
    case lsIn:
    case lsEnterpriseIn:
        return Qt::Checked;
    case lsMixed:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

// Enterprises are the top level of the tree and roles their children, so level tells which of the
// two to compare with. Any other level, or an unknown GUID, gives null.
const TQzProfileNode* FindProfile(const TQzProfilesTree& tree, const TGUID& id, int level) {
    for (auto* e = dynamic_cast<TQzProfileNode*>(tree.GetFirst()); e; e = e->GetNextSibling()) {
        if (level == plEnterprise && e->GUID() == id) return e;
        if (level == plRole)
            for (auto* r = e->GetFirstChild(); r; r = r->GetNextSibling())
                if (r->GUID() == id) return r;
    }
    return nullptr;
}

// A null role counts as having no members, so the result of FindProfile can be passed in
// unchecked.
bool HasMember(const TQzProfileNode* role, const TGUID& userID) {
    for (auto* m = role ? role->GetFirstChild() : nullptr; m; m = m->GetNextSibling())
        if (m->GUID() == userID) return true;
    return false;
}

} // namespace

// One cached user row. Params repeats the name and hint because it is handed as a whole to the
// user dialog, which EditUser starts from this copy without reading the store again.
struct TfmUserManager::TUserRecord {
    TGUID ID;
    QString Name;
    QString Hint;
    TUserParams Params;
};

// The order matters: actions come first because menus look them up by name, pages come before
// menus because the context menus are attached to their views, and the lists are filled last, when
// every widget that UpdateActions reads exists.
TfmUserManager::TfmUserManager(TAdminSite& site, QWidget* parent)
    : TfrmIniForm(parent), m_site(site), m_actions(new TActionList(this)), m_pages(new QTabWidget(this)) {
    setObjectName(QStringLiteral("fmUserManager"));
    setWindowTitle(AdminToolTitle);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    // The ini path is worked out once and captured by value, so the function object does not
    // depend on the window.
    PrepareContents = [iniFile = GetIniFileNamePath()](TCustomQzContents& app, TCustomQzContents& role,
                                                       const QString& caption) {
        return TfrmPrepareContents::Execute(&app, &role, caption, iniFile);
    };
    ServerRunning = ApplicationServerRunning;

    // The names are the keys by which MakeMenus and UpdateActions find the actions. Both use the
    // result of Action without a null check, so renaming an action here means renaming it there as
    // well.
    AddAction("actExit", QStringLiteral("Выход"), &TfmUserManager::Exit);
    AddAction("actAbout", QStringLiteral("О программе..."), &TfmUserManager::ShowAbout);
    AddAction("actNewUser", QStringLiteral("Создать учетную запись..."), &TfmUserManager::NewUser);
    AddAction("actEditUser", QStringLiteral("Редактировать учетную запись..."), &TfmUserManager::EditUser);
    AddAction("actDeleteUser", QStringLiteral("Удалить учетную запись"), &TfmUserManager::DeleteUser);
    AddAction("actNewEnterprise", QStringLiteral("Добавить домен..."), &TfmUserManager::NewEnterprise);
    AddAction("actEditEnterprise", QStringLiteral("Свойства домена..."), &TfmUserManager::EditEnterprise);
    AddAction("actDeleteEnterprise", QStringLiteral("Удалить домен"), &TfmUserManager::DeleteEnterprise);
    AddAction("actNewRole", QStringLiteral("Добавить профиль..."), &TfmUserManager::NewRole);
    AddAction("actEditRole", QStringLiteral("Свойства профиля..."), &TfmUserManager::EditRole);
    AddAction("actDeleteRole", QStringLiteral("Удалить профиль"), &TfmUserManager::DeleteRole);
    AddAction("actLinksUser", QStringLiteral("Включить/Исключить пользователя..."), &TfmUserManager::ToggleUserLink);
    AddAction("actLinkUserAll", QStringLiteral("Включить всех пользователей..."), &TfmUserManager::LinkAllUsersIn);
    AddAction("actUnlinkUserAll", QStringLiteral("Исключить всех пользователей..."), &TfmUserManager::LinkAllUsersOut);
    AddAction("actEnableAppRole", QStringLiteral("Разрешить все приложения ..."), &TfmUserManager::EnableAll);
    AddAction("actDisableAppRole", QStringLiteral("Запретить все приложения..."), &TfmUserManager::DisableAll);
    AddAction("actRefreshAppRole", QStringLiteral("Обновить приложения для профиля из файлов.."),
              &TfmUserManager::RefreshRoleApplications);
    AddAction("actRefreshAppAll", QStringLiteral("Обновить все приложения из файлов..."),
              &TfmUserManager::RefreshAllApplications);
    AddAction("actEditAppContents", QStringLiteral("Редактировать содержание..."),
              &TfmUserManager::EditApplicationContents);
    AddAction("actHotKeys", QStringLiteral("Горячие клавиши..."), &TfmUserManager::EditHotKeys);
    AddAction("actSysCorrect", QStringLiteral("Синхронизация с базой данных..."), &TfmUserManager::CheckStores);
    AddAction("actSaveProfileToFile", QStringLiteral("Записать профиль в файл..."), &TfmUserManager::SaveProfileToFile);
    AddAction("actSave", QStringLiteral("Сохранить"), &TfmUserManager::DoNothing)->setShortcut(QKeySequence::Save);
    AddAction("actNewCounter", QStringLiteral("Добавить счетчик..."), &TfmUserManager::NewCounter);
    AddAction("actEditCounter", QStringLiteral("Свойства счетчика..."), &TfmUserManager::EditCounter);
    AddAction("actDelCounter", QStringLiteral("Удалить счетчик"), &TfmUserManager::DeleteCounter);
    AddAction("actGetCounter", QStringLiteral("Получить значение счетчика..."), &TfmUserManager::GetCounterValue);
    AddAction("actCntReset", QStringLiteral("Сброс счетчика"), &TfmUserManager::ResetCounter);
    AddAction("actNewNumerator", QStringLiteral("Добавить серию номеров..."), &TfmUserManager::NewNumerator);
    AddAction("actEditNumerator", QStringLiteral("Свойства серии номеров..."), &TfmUserManager::EditNumerator);
    AddAction("actDelNumerator", QStringLiteral("Удалить серию номеров"), &TfmUserManager::DeleteNumerator);
    AddAction("actGetNumerator", QStringLiteral("Получить значение серии номеров..."),
              &TfmUserManager::GetNumeratorValue);
    // "Добавить домен..." and "Удалить домен" are in no menu: reached through their shortcuts.
    addAction(Action(QStringLiteral("actNewEnterprise")));
    addAction(Action(QStringLiteral("actDeleteEnterprise")));
    // The save action is in no menu either. Qt fires an action's shortcut only when the action is
    // attached to a widget, hence the call on the window itself.
    addAction(Action(QStringLiteral("actSave")));

    m_pages->setObjectName(QStringLiteral("pcMain"));
    m_pages->addTab(MakeUsersPage(), QStringLiteral("Пользователи"));
    m_pages->addTab(MakeProfilesPage(), QStringLiteral("Профили"));
    m_pages->addTab(MakeCountersPage(), QStringLiteral("Генераторы"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    MakeMenus();
    layout->setMenuBar(menuBar());
    // Connected only after all tabs are added: adding the first tab already sends currentChanged,
    // and UpdateActions reads the inner tab widgets of the other pages.
    connect(m_pages, &QTabWidget::currentChanged, this, &TfmUserManager::UpdateActions);
    connect(m_profilePages, &QTabWidget::currentChanged, this, &TfmUserManager::UpdateActions);
    connect(m_counterPages, &QTabWidget::currentChanged, this, &TfmUserManager::UpdateActions);

    // Loaded after every action has been registered in m_actions. A failure is only logged, so
    // unreadable shortcuts do not keep the window from opening.
    m_shortcuts = new TQzActionShortcuts(this);
    m_shortcuts->setObjectName(QStringLiteral("ActionShortcuts"));
    m_shortcuts->SetActionList(m_actions);
    m_shortcuts->SetIniFilename(GetIniFileNamePath());
    try {
        m_shortcuts->Load();
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "Shortcuts not read:" << e.what();
    }

    // Users are read first because the membership rows are built from m_userRecords.
    // RebuildProfiles then ends in ProfileFocusChanged, which sets the dependent panels to the
    // state with no role focused.
    ReloadUsers(true);
    RebuildProfiles(TGUID());
    ReloadCounters();
    UpdateActions();
    resize(900, 600);
}

// Defined here, after TUserRecord, because destroying the list of records needs the complete type.
TfmUserManager::~TfmUserManager() = default;

// Registers one command under its name. The triggered handler runs the slot and then
// UpdateActions, so a slot reached through its action need not refresh the commands itself. The
// original text is kept in the plainCaption property, because UpdateActions writes user and role
// names over the text of some actions.
TCustomAction* TfmUserManager::AddAction(const char* name, const QString& caption, void (TfmUserManager::*slot)()) {
    auto* action = new TCustomAction(this);
    action->setObjectName(QLatin1String(name));
    action->setText(caption);
    action->setProperty("plainCaption", caption);
    action->SetActionList(m_actions);
    connect(action, &QAction::triggered, this, [this, slot] {
        (this->*slot)();
        UpdateActions();
    });
    m_actionByName[QLatin1String(name)] = action;
    return action;
}

// Gives null for an unregistered name; the lookup adds nothing to the map.
TCustomAction* TfmUserManager::Action(const QString& name) const {
    const auto found = m_actionByName.find(name);
    return found == m_actionByName.end() ? nullptr : found->second;
}

// Created at the first call and owned by the window, so later calls add to the same bar.
QMenuBar* TfmUserManager::menuBar() {
    if (!m_menuBar) m_menuBar = new QMenuBar(this);
    return m_menuBar;
}

void TfmUserManager::MakeMenus() {
    // An empty name in the list stands for a separator. The same actions are shared by the menu
    // bar and the context menus, so one change in UpdateActions shows in both.
    const auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (!*name)
                menu->addSeparator();
            else
                menu->addAction(Action(QLatin1String(name)));
        }
    };
    add(menuBar()->addMenu(QStringLiteral("&Файл")), {"actExit"});
    add(menuBar()->addMenu(QStringLiteral("&Правка")),
        {"actNewUser", "actEditUser", "actDeleteUser", "", "actEditEnterprise", "actNewRole", "actEditRole",
         "actDeleteRole", "", "actLinksUser", "actLinkUserAll", "actUnlinkUserAll", "", "actEnableAppRole",
         "actDisableAppRole", "actRefreshAppRole", "actRefreshAppAll", "actEditAppContents", "", "actNewCounter",
         "actEditCounter", "actDelCounter", "actGetCounter", "actCntReset", "", "actNewNumerator",
         "actEditNumerator", "actDelNumerator", "actGetNumerator"});
    QMenu* service = menuBar()->addMenu(QStringLiteral("&Сервис"));
    // A separate menu entry with its own wording that only triggers actSysCorrect, so the command
    // still takes the common path through AddAction's handler.
    QAction* check = service->addAction(QStringLiteral("Проверка базы данных..."));
    connect(check, &QAction::triggered, Action(QStringLiteral("actSysCorrect")), &QAction::trigger);
    add(service, {"actHotKeys"});
    add(menuBar()->addMenu(QStringLiteral("Справка")), {"actAbout"});

    const auto popup = [this](QTreeWidget* view, std::initializer_list<const char*> names) {
        auto* menu = new QMenu(view);
        for (const char* name : names) {
            if (!*name)
                menu->addSeparator();
            else
                menu->addAction(Action(QLatin1String(name)));
        }
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The commands are refreshed just before the menu opens, so it matches the row selected at
        // that moment. For a scrolling view the position arrives in viewport coordinates and is
        // therefore mapped through the viewport.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, menu](const QPoint& at) {
            UpdateActions();
            menu->popup(view->viewport()->mapToGlobal(at));
        });
    };
    popup(m_users, {"actNewUser", "actEditUser", "actDeleteUser"});
    popup(m_profiles, {"actEditEnterprise", "", "actNewRole", "actEditRole", "actDeleteRole", "",
                       "actSaveProfileToFile", "", "actRefreshAppRole", "actRefreshAppAll"});
    popup(m_contents, {"actEditAppContents", "", "actEnableAppRole", "actDisableAppRole", "", "actRefreshAppRole",
                       "actRefreshAppAll"});
    popup(m_userLinks, {"actLinksUser", "actLinkUserAll", "actUnlinkUserAll"});
    popup(m_counters, {"actNewCounter", "actEditCounter", "actDelCounter", "", "actGetCounter", "actCntReset"});
    popup(m_numerators, {"actNewNumerator", "actEditNumerator", "actDelNumerator", "", "actGetNumerator"});
}

QWidget* TfmUserManager::MakeUsersPage() {
    auto* page = new QWidget(this);
    m_users = MakeView(page, "grUsers", {QStringLiteral("Учетная запись"), QStringLiteral("Примечание")});
    FitColumnsToContents(m_users);
    m_usersFooter = new QLabel(page);
    m_usersFooter->setObjectName(QStringLiteral("lbUsersFooter"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_users);
    layout->addWidget(m_usersFooter);
    // A double click calls EditUser directly and not through its action, so it has to run
    // UpdateActions itself.
    connect(m_users, &QTreeWidget::itemDoubleClicked, this, [this] {
        EditUser();
        UpdateActions();
    });
    connect(m_users, &QTreeWidget::currentItemChanged, this, &TfmUserManager::UpdateActions);
    return page;
}

QWidget* TfmUserManager::MakeProfilesPage() {
    auto* splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("spProfiles"));
    m_profiles = MakeView(splitter, "vtProfiles", {QStringLiteral("Наименование")});
    m_profiles->setRootIsDecorated(true);
    m_profilePages = new QTabWidget(splitter);
    m_profilePages->setObjectName(QStringLiteral("pcProfile"));

    auto* apps = new QWidget(m_profilePages);
    m_contentsPanel = new QLabel(QStringLiteral("Выберите роль"), apps);
    m_contentsPanel->setObjectName(QStringLiteral("lbContentsPanel"));
    m_contents = MakeView(apps, "vtContents",
                          {QStringLiteral("Приложение"), QStringLiteral("Имя файла"), QStringLiteral("Чтение"),
                           QStringLiteral("Запись")});
    m_contents->setRootIsDecorated(true);
    // The two columns are hidden, not removed, so the column numbers stay fixed. The header
    // handler below relies on this when it allows sorting on columns 0 and 1 only.
    m_contents->setColumnHidden(2, true);
    m_contents->setColumnHidden(3, true);
    auto* appsLayout = new QVBoxLayout(apps);
    appsLayout->addWidget(m_contentsPanel);
    appsLayout->addWidget(m_contents);
    m_profilePages->addTab(apps, QStringLiteral("Приложения"));

    m_userLinks = MakeView(m_profilePages, "vtUserLinks",
                           {QString(), QStringLiteral("Учетная запись"), QStringLiteral("Примечание")});
    m_profilePages->addTab(m_userLinks, QStringLiteral("Пользователи"));
    splitter->setStretchFactor(1, 2);
    for (QTreeWidget* view : {m_profiles, m_contents, m_userLinks})
        FitColumnsToContents(view);

    // The focus in this tree steers the whole page: it decides which applications and which
    // membership states the two tabs on the right show.
    connect(m_profiles, &QTreeWidget::currentItemChanged, this, &TfmUserManager::ProfileFocusChanged);
    connect(m_contents, &QTreeWidget::itemChanged, this, &TfmUserManager::ContentsItemChanged);
    connect(m_contents, &QTreeWidget::itemExpanded, this, &TfmUserManager::ApplicationExpanded);
    connect(m_contents, &QTreeWidget::currentItemChanged, this, &TfmUserManager::UpdateActions);
    connect(m_contents, &QTreeWidget::itemDoubleClicked, this, [this] {
        EditApplicationContents();
        UpdateActions();
    });
    connect(m_userLinks, &QTreeWidget::itemChanged, this, &TfmUserManager::UserLinkItemChanged);
    connect(m_userLinks, &QTreeWidget::currentItemChanged, this, &TfmUserManager::UpdateActions);
    m_contents->header()->setSectionsClickable(true);
    connect(m_contents->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortOnHeader(m_contents, column, column <= 1); });
    m_userLinks->header()->setSectionsClickable(true);
    // Only the name column sorts. A click on the check box or hint column drops the sorting and
    // brings back the order of m_userRecords.
    connect(m_userLinks->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortOnHeader(m_userLinks, column, column == 1); });
    return splitter;
}

// Noted after a change has reached a store; CloseQuery looks at it to decide whether to warn about
// a running server.
void TfmUserManager::SetModified() {
    m_modified = true;
}

// The common frame for store calls. An exception ends the action where it is, so the refilling
// steps after the failed call are skipped, and the user sees the error text. The wait cursor lives
// inside the try block and is gone before the message appears.
void TfmUserManager::RunStoreAction(const std::function<void()>& action) {
    try {
        TWaitCursor wait;
        action();
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "Store refused:" << e.what();
        ErrorMsg(ExceptionText(e));
    }
}

// ---- users ----------------------------------------------------------------------------------

void TfmUserManager::ReloadUsers(bool rebuild) {
    // Clearing the list destroys its rows, so the selection is remembered by GUID. The rebuild
    // argument decides what happens to the membership list: true creates its rows anew, which is
    // needed when users were added, renamed or removed; false keeps the rows and only sets their
    // check states again.
    const TGUID current = GuidOf(m_users->currentItem());
    m_userRecords.clear();
    TUsersDataLink& users = m_site.Security().Users();
    if (TDataSet* data = users.DataSet(); data && data->Active())
        for (data->First(); !data->Eof(); data->Next()) {
            TUserRecord record;
            record.ID = FieldValueToGUID(users.GetFields(erID));
            record.Name = users.GetName();
            record.Hint = users.GetHint();
            record.Params.Name = record.Name;
            record.Params.Hint = record.Hint;
            record.Params.Weight = users.GetWeight();
            record.Params.BeginTime = users.GetBeginTime();
            record.Params.EndTime = users.GetEndTime();
            record.Params.BeginDate = users.GetBeginDate();
            record.Params.EndDate = users.GetEndDate();
            record.Params.DayFlags = users.GetDayFlags();
            m_userRecords.push_back(std::move(record));
        }
    // Sorted by name without regard to case. The user list and, while no header sorting is set,
    // the membership list both take this order.
    std::sort(m_userRecords.begin(), m_userRecords.end(), [](const TUserRecord& a, const TUserRecord& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    // A counter and not a flag, because fills nest: the inner one must not switch the handlers
    // back on while the outer one is still running.
    ++m_filling;
    m_users->clear();
    for (const TUserRecord& record : m_userRecords) {
        auto* row = new TTextItem(m_users, {record.Name, record.Hint});
        row->setData(0, GuidRole, GUIDToString(record.ID));
        if (record.ID == current) m_users->setCurrentItem(row);
    }
    // If the remembered user is gone, for instance just deleted, the first row takes the focus, so
    // the edit commands keep a target while any user exists.
    if (!m_users->currentItem() && m_users->topLevelItemCount() > 0) m_users->setCurrentItem(m_users->topLevelItem(0));
    --m_filling;
    // Counts every record, administrators included, so the number can be higher than the rows in
    // the membership list, which leaves them out.
    m_usersFooter->setText(QStringLiteral("Всего %1 записей").arg(m_userRecords.size()));
    if (rebuild)
        RebuildUserLinks();
    else
        RefreshUserLinkStates();
}

QTreeWidgetItem* TfmUserManager::UserRow(const TGUID& id) const {
    for (int i = 0; i < m_users->topLevelItemCount(); ++i)
        if (GuidOf(m_users->topLevelItem(i)) == id) return m_users->topLevelItem(i);
    return nullptr;
}

// Answers from the cached records with the uncut name; an unknown GUID gives an empty string.
QString TfmUserManager::UserNameOf(const TGUID& id) const {
    for (const TUserRecord& record : m_userRecords)
        if (record.ID == id) return record.Name;
    return QString();
}

void TfmUserManager::NewUser() {
    TUserParams user;
    user.Weight = -1;
    user.DayFlags = 127;
    if (!UserDialog(user, false)) return;
    RunStoreAction([&] {
        // The id goes in null and is read back after the call, so that the row of the new user can
        // be found and focused once the list is refilled.
        TGUID id;
        if (!m_site.Security().EditUser(user.Name, user.PasswordChanged ? user.Password : QString(), user.Hint,
                                        user.Weight, user.BeginTime, user.EndTime, user.BeginDate, user.EndDate,
                                        user.DayFlags, id))
            return;
        SetModified();
        ReloadUsers(true);
        if (QTreeWidgetItem* row = UserRow(id)) m_users->setCurrentItem(row);
    });
    user.Password.fill(u'\0');
}

void TfmUserManager::EditUser() {
    const TGUID id = GuidOf(m_users->currentItem());
    // Looks in the records cached by the last ReloadUsers. Without a selected row nothing matches
    // and the command ends here.
    const auto record = std::find_if(m_userRecords.begin(), m_userRecords.end(),
                                     [&](const TUserRecord& r) { return r.ID == id; });
    if (record == m_userRecords.end()) return;
    // The password is never put back into the dialog: a blank one keeps the stored hash.
    TUserParams user = record->Params;
    if (!UserDialog(user, m_site.Security().IsAdmin(id))) return;
    RunStoreAction([&] {
        TGUID editID = id;
        if (!m_site.Security().EditUser(user.Name, user.PasswordChanged ? user.Password : QString(), user.Hint,
                                        user.Weight, user.BeginTime, user.EndTime, user.BeginDate, user.EndDate,
                                        user.DayFlags, editID))
            return;
        SetModified();
        ReloadUsers(true);
        // The profile tree lists users by name under their roles, so a renamed user has to be
        // refreshed there too. The focused node is passed on by GUID and keeps its focus.
        RebuildProfiles(GuidOf(m_profiles->currentItem()));
    });
    user.Password.fill(u'\0');
}

void TfmUserManager::DeleteUser() {
    QTreeWidgetItem* row = m_users->currentItem();
    const TGUID id = GuidOf(row);
    // The administrator is refused here as well as in UpdateActions, so the rule does not depend
    // on the state of the action. The row pointer is used only before the reload, which destroys
    // the rows; the deletion itself works with the copied id.
    if (!row || m_site.Security().IsAdmin(id)) return;
    if (!YesNoMsg(QStringLiteral("Удалить учетную запись ") + row->text(0) + QStringLiteral(" ?"), btYes)) return;
    RunStoreAction([&] {
        if (!m_site.Security().DeleteUser(id)) return;
        SetModified();
        ReloadUsers(true);
        RebuildProfiles(GuidOf(m_profiles->currentItem()));
    });
}

// ---- enterprises and roles --------------------------------------------------------------------

void TfmUserManager::RebuildProfiles(const TGUID& focus) {
    // Refills the tree with enterprises, their roles and the members of each role, then focuses
    // the node with the given GUID. If no enterprise or role matches, nothing is focused, which is
    // how callers clear the focus with a null GUID.
    ++m_filling;
    m_profiles->clear();
    QTreeWidgetItem* focused = nullptr;
    const TQzProfilesTree& tree = m_site.Security().Profiles();
    const auto add = [&](QTreeWidgetItem* parent, const TQzProfileNode* node, int level) {
        // The shown name can differ from the stored one; ProfileNodeDialog turns it back through
        // StoredProfileName before saving.
        const QString text = ShownProfileName(node->GUID(), node->GetText());
        auto* item = parent ? new TTextItem(parent, {text}) : new TTextItem(m_profiles, {text});
        item->setData(0, GuidRole, GUIDToString(node->GUID()));
        item->setData(0, LevelRole, level);
        item->setToolTip(0, node->Hint());
        if (level == plEnterprise) {
            QFont font = item->font(0);
            font.setBold(true);
            font.setItalic(node->Value() < 0);
            item->setFont(0, font);
        }
        // Members are left out because they carry the user's GUID, and the same user can stand
        // under several roles. The first match wins.
        if (!focused && level != plMember && node->GUID() == focus) focused = item;
        return item;
    };
    for (auto* e = dynamic_cast<TQzProfileNode*>(tree.GetFirst()); e; e = e->GetNextSibling()) {
        QTreeWidgetItem* enterprise = add(nullptr, e, plEnterprise);
        for (auto* r = e->GetFirstChild(); r; r = r->GetNextSibling()) {
            QTreeWidgetItem* role = add(enterprise, r, plRole);
            for (auto* m = r->GetFirstChild(); m; m = m->GetNextSibling())
                add(role, m, plMember);
        }
    }
    // Opens the enterprises so that their roles are visible, and leaves the member lists closed.
    m_profiles->expandToDepth(0);
    if (focused) m_profiles->setCurrentItem(focused);
    --m_filling;
    // The focus signals sent during the fill were ignored, so the dependent panels are brought up
    // to date once here. When a caller holds m_filling raised itself, as SetUserLinkState does,
    // this call returns at once.
    ProfileFocusChanged();
}

// Members are skipped for the same reason as in RebuildProfiles. A change of the current item runs
// ProfileFocusChanged through its signal, so the panels follow without a further call.
bool TfmUserManager::FocusProfile(const TGUID& id) {
    for (QTreeWidgetItemIterator it(m_profiles); *it; ++it)
        if ((*it)->data(0, LevelRole).toInt() != plMember && GuidOf(*it) == id) {
            m_profiles->setCurrentItem(*it);
            return true;
        }
    return false;
}

// Null unless the focused item is a role. At most one of FocusedRole and FocusedEnterprise is
// non-null, and with a member focused both are null, which disables the commands that need a
// target.
TGUID TfmUserManager::FocusedRole() const {
    QTreeWidgetItem* item = m_profiles->currentItem();
    return item && item->data(0, LevelRole).toInt() == plRole ? GuidOf(item) : TGUID();
}

TGUID TfmUserManager::FocusedEnterprise() const {
    QTreeWidgetItem* item = m_profiles->currentItem();
    return item && item->data(0, LevelRole).toInt() == plEnterprise ? GuidOf(item) : TGUID();
}

QString TfmUserManager::FocusedProfileName() const {
    QTreeWidgetItem* item = m_profiles->currentItem();
    return item ? item->text(0) : QString();
}

void TfmUserManager::ProfileFocusChanged() {
    // During a fill the tree is incomplete and its current item changes in passing.
    // RebuildProfiles calls this method again when it is done.
    if (m_filling) return;
    ReloadUsers(true);
    const bool role = !IsNullGUID(FocusedRole());
    m_contents->setEnabled(role);
    // The panel is the hint to choose a role, so it shows just when the application list is
    // disabled.
    m_contentsPanel->setVisible(!role);
    RefreshContents();
    UpdateActions();
}

// The shared path for creating and editing enterprises and roles. A null link means a new entry
// and an empty dialog; otherwise the entry is located by id, and a null or unknown id ends the
// command before the dialog opens. The save callback gets the id by reference, so the GUID of a
// new entry can come back through it and be focused by RebuildProfiles; returning false leaves the
// lists untouched.
void TfmUserManager::ProfileNodeDialog(const QString& caption, TERUDataLink* link, const TGUID& id,
                                       const std::function<bool(const TProfileDialogValues&, TGUID&)>& save) {
    TProfileDialogValues values{caption, {}, {}, {}};
    if (link) {
        if (IsNullGUID(id) || !link->Locate(id)) return;
        values = {caption, ShownProfileName(id, link->GetName()), link->GetHint(), GUIDToString(id)};
    }
    // Taken from the row located above, because the dialog works with the shown name.
    // StoredProfileName receives both the typed and the stored name.
    const QString stored = link ? link->GetName() : QString();
    if (!ProfileDialog(values)) return;
    values.Name = StoredProfileName(id, values.Name, stored);
    RunStoreAction([&] {
        TGUID saved = id;
        if (!save(values, saved)) return;
        SetModified();
        RebuildProfiles(saved);
    });
}

// A new enterprise is saved with type 0, which is also what EditEnterprise uses when the type
// field cannot be read.
void TfmUserManager::NewEnterprise() {
    ProfileNodeDialog(QStringLiteral("Домен"), nullptr, TGUID(), [this](const TProfileDialogValues& values, TGUID& id) {
        return m_site.Security().EditEnterprise(values.Name, values.Hint, 0, id);
    });
}

void TfmUserManager::EditEnterprise() {
    TEnterprisesDataLink& link = m_site.Security().Enterprises();
    const TGUID id = FocusedEnterprise();
    // The kind of an enterprise is kept as it is stored.
    const int type = link.Locate(id) && link.GetFields(efType) ? link.GetFields(efType)->AsInteger() : 0;
    ProfileNodeDialog(QStringLiteral("Домен"), &link, id, [this, type](const TProfileDialogValues& values, TGUID& saved) {
        return m_site.Security().EditEnterprise(values.Name, values.Hint, type, saved);
    });
}

// The focused node disappears with the deletion, so the tree is rebuilt with a null GUID and
// nothing focused.
void TfmUserManager::DeleteEnterprise() {
    const TGUID id = FocusedEnterprise();
    if (IsNullGUID(id)) return;
    if (!YesNoMsg(QStringLiteral("Удалить домен ") + FocusedProfileName() + QStringLiteral("?"), btYes)) return;
    RunStoreAction([&] {
        if (!m_site.Security().DeleteEnterprise(id)) return;
        SetModified();
        RebuildProfiles(TGUID());
    });
}

void TfmUserManager::NewRole() {
    QTreeWidgetItem* item = m_profiles->currentItem();
    // A role can be added from any node of the tree: the loop climbs from a member through its
    // role to the enterprise, which becomes the owner. With no item focused it ends with null and
    // the command does nothing.
    while (item && item->data(0, LevelRole).toInt() != plEnterprise)
        item = item->parent();
    if (!item) return;
    const TGUID enterprise = GuidOf(item);
    ProfileNodeDialog(QStringLiteral("Профиль"), nullptr, TGUID(),
                      [this, enterprise](const TProfileDialogValues& values, TGUID& id) {
                          return m_site.Security().EditRole(values.Name, values.Hint, enterprise, id);
                      });
}

void TfmUserManager::EditRole() {
    TRolesDataLink& link = m_site.Security().Roles();
    const TGUID id = FocusedRole();
    // The enterprise is read from the stored row and passed back unchanged, so that editing the
    // name or hint does not move the role.
    const TGUID enterprise = link.Locate(id) ? FieldValueToGUID(link.GetFields(rfEnterprise)) : TGUID();
    ProfileNodeDialog(QStringLiteral("Профиль"), &link, id,
                      [this, enterprise](const TProfileDialogValues& values, TGUID& saved) {
                          return m_site.Security().EditRole(values.Name, values.Hint, enterprise, saved);
                      });
}

void TfmUserManager::DeleteRole() {
    const TGUID id = FocusedRole();
    if (IsNullGUID(id)) return;
    if (!YesNoMsg(QStringLiteral("Удалить профиль ") + FocusedProfileName() + QStringLiteral(" ?"), btYes)) return;
    RunStoreAction([&] {
        if (!m_site.Security().DeleteRole(id)) return;
        // The role's catalogs go with it.
        TContentDataLink& contents = m_site.Contents().Contents();
        // Each pass looks for one catalog row of the role from the start, deletes it and begins
        // again, because a deletion changes the dataset being walked. A role with two rows takes
        // three passes, the last of which finds nothing and ends the loop.
        for (;;) {
            TDataSet* data = contents.DataSet();
            bool found = false;
            if (data && data->Active())
                for (data->First(); !data->Eof(); data->Next())
                    if (FieldValueToGUID(contents.GetFields(1)) == id) {
                        found = true;
                        break;
                    }
            if (!found) break;
            contents.Delete(true);
        }
        SetModified();
        RebuildProfiles(TGUID());
        // m_filling is back at its earlier value here, so focusing the first enterprise runs
        // ProfileFocusChanged and fills the panels for it.
        if (m_profiles->topLevelItemCount() > 0) m_profiles->setCurrentItem(m_profiles->topLevelItem(0));
    });
}

// ---- membership -------------------------------------------------------------------------------

int TfmUserManager::UserLinkState(const TGUID& userID) const {
    // Works out the membership from the security's profile tree and not from the widgets.
    // Administrators are always lsMixed, as is everyone while neither a role nor an enterprise is
    // focused. For an enterprise one role is enough: with roles A, B and C, a user who is only in
    // B gives lsEnterpriseIn.
    if (m_site.Security().IsAdmin(userID)) return lsMixed;
    const TQzProfilesTree& tree = m_site.Security().Profiles();
    if (const TGUID role = FocusedRole(); !IsNullGUID(role))
        return HasMember(FindProfile(tree, role, plRole), userID) ? lsIn : lsOut;
    if (const TGUID enterprise = FocusedEnterprise(); !IsNullGUID(enterprise)) {
        const TQzProfileNode* node = FindProfile(tree, enterprise, plEnterprise);
        for (auto* r = node ? node->GetFirstChild() : nullptr; r; r = r->GetNextSibling())
            if (HasMember(r, userID)) return lsEnterpriseIn;
        return lsEnterpriseOut;
    }
    return lsMixed;
}

// Makes the rows from m_userRecords, so that list must be current. Administrators get no row,
// since their membership cannot be changed here, and the bulk commands, which go through these
// rows, pass them by.
void TfmUserManager::RebuildUserLinks() {
    const TGUID current = GuidOf(m_userLinks->currentItem());
    ++m_filling;
    m_userLinks->clear();
    for (const TUserRecord& record : m_userRecords) {
        if (m_site.Security().IsAdmin(record.ID)) continue;
        auto* row = new TTextItem(m_userLinks,
                                  {QString(), record.Name.left(UserLinkNameLength), record.Hint.left(UserLinkHintLength)});
        row->setData(0, GuidRole, GUIDToString(record.ID));
        if (record.ID == current) m_userLinks->setCurrentItem(row);
    }
    // New rows arrive in the order of the records, so the sorting chosen on the header is applied
    // again. The entry holds the column and the direction.
    if (const auto sorting = m_sorting.find(m_userLinks); sorting != m_sorting.end())
        m_userLinks->sortItems(sorting->second.first, sorting->second.second);
    --m_filling;
    RefreshUserLinkStates();
}

// Setting check states and flags sends itemChanged; without the raised counter UserLinkItemChanged
// would take each one for a click by the user and write it to the store.
void TfmUserManager::RefreshUserLinkStates() {
    ++m_filling;
    for (int i = 0; i < m_userLinks->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_userLinks->topLevelItem(i);
        const int state = UserLinkState(GuidOf(row));
        // The exact state is kept on the row because the check box cannot tell role membership
        // from enterprise membership. ToggleUserLink and UpdateActions read it from here.
        row->setData(0, StateRole, state);
        row->setCheckState(0, CheckOfLinkState(state));
        Qt::ItemFlags flags = row->flags() & ~Qt::ItemIsUserCheckable;
        // A row in the mixed state has no meaningful opposite, so its box cannot be clicked.
        if (state != lsMixed) flags |= Qt::ItemIsUserCheckable;
        row->setFlags(flags);
    }
    --m_filling;
}

QTreeWidgetItem* TfmUserManager::UserLinkRow(const TGUID& userID) const {
    for (int i = 0; i < m_userLinks->topLevelItemCount(); ++i)
        if (GuidOf(m_userLinks->topLevelItem(i)) == userID) return m_userLinks->topLevelItem(i);
    return nullptr;
}

// Qt has already flipped the box when this signal arrives, so the check state is what the user
// wants, not what is stored. If the change is refused or declined, SetUserLinkState sets the box
// back from the stored membership.
void TfmUserManager::UserLinkItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    const bool enterprise = !IsNullGUID(FocusedEnterprise());
    SetUserLinkState(item, enterprise ? (checked ? lsEnterpriseIn : lsEnterpriseOut) : (checked ? lsIn : lsOut));
    UpdateActions();
}

// Brings the membership of one user to the wanted state and then shows what the store holds. With
// a role focused one link is changed; with an enterprise focused the user is added to or removed
// from every one of its roles, after a question unless ask is false or a bulk run is under way.
void TfmUserManager::SetUserLinkState(QTreeWidgetItem* row, int state, bool ask) {
    if (!row) return;
    const TGUID userID = GuidOf(row);
    const int previous = UserLinkState(userID);
    const TGUID role = FocusedRole();
    const TGUID enterprise = FocusedEnterprise();
    // Nothing to change or no target: the refresh only puts back a box that the click may have
    // flipped.
    if (previous == state || (IsNullGUID(role) && IsNullGUID(enterprise))) {
        RefreshUserLinkStates();
        return;
    }
    TQzAppServerSecurity& security = m_site.Security();
    const QString user = UserNameOf(userID);
    try {
        if (!IsNullGUID(role)) {
            if (state == lsIn)
                security.AddUserToRole(userID, role, false);
            else
                security.RemoveUserFromRole(userID, role, false);
        } else {
            const bool in = state == lsEnterpriseIn;
            if (ask && !m_allUsers &&
                !YesNoMsg((in ? QStringLiteral("Включить пользователя %1 в %2?")
                              : QStringLiteral("Исключить пользователя %1 из %2?"))
                              .arg(user, FocusedProfileName()),
                          btYes)) {
                RefreshUserLinkStates();
                return;
            }
            const TQzProfileNode* node = FindProfile(security.Profiles(), enterprise, plEnterprise);
            // The GUIDs are copied first, because the calls below change memberships and the tree
            // nodes need not stay as they are meanwhile.
            std::vector<TGUID> roles;
            for (auto* r = node ? node->GetFirstChild() : nullptr; r; r = r->GetNextSibling())
                roles.push_back(r->GUID());
            for (const TGUID& r : roles) {
                if (in)
                    security.AddUserToRole(userID, r, false);
                else
                    security.RemoveUserFromRole(userID, r, false);
            }
        }
        SetModified();
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "Membership not changed:" << e.what();
        ErrorMsg(ExceptionText(e));
    }
    const TGUID focus = GuidOf(m_profiles->currentItem());
    // Holds off the ProfileFocusChanged at the end of RebuildProfiles, which would create the
    // membership rows anew. This method can be running inside the itemChanged signal of one of
    // those rows, so the row must survive; ReloadUsers(false) updates the states in place. These
    // steps also run after an error, so the lists match the store.
    ++m_filling;
    RebuildProfiles(focus);
    --m_filling;
    ReloadUsers(false);
    if (QTreeWidgetItem* again = UserLinkRow(userID)) m_userLinks->setCurrentItem(again);
}

void TfmUserManager::ToggleUserLink() {
    QTreeWidgetItem* row = m_userLinks->currentItem();
    if (!row) return;
    // The state stored on the row also tells whether a role or an enterprise is meant, so each
    // state flips within its own pair. A mixed row is left alone.
    const int state = row->data(0, StateRole).toInt();
    switch (state) {
    case lsIn:
        SetUserLinkState(row, lsOut);
        break;
    case lsOut:
        SetUserLinkState(row, lsIn);
        break;
    case lsEnterpriseIn:
        SetUserLinkState(row, lsEnterpriseOut);
        break;
    case lsEnterpriseOut:
        SetUserLinkState(row, lsEnterpriseIn);
        break;
    default:
        break;
    }
}

void TfmUserManager::LinkAllUsers(bool in) {
    const bool role = !IsNullGUID(FocusedRole());
    if (!role && IsNullGUID(FocusedEnterprise())) return;
    TCustomAction* action = Action(in ? QStringLiteral("actLinkUserAll") : QStringLiteral("actUnlinkUserAll"));
    // The question reuses the action's text, into which UpdateActions has already put the name of
    // the role or enterprise. It is asked once for the whole run, and the question for each user
    // is suppressed below.
    if (!YesNoMsg(action->text() + QStringLiteral(" ?"), btYes)) return;
    const int state = role ? (in ? lsIn : lsOut) : (in ? lsEnterpriseIn : lsEnterpriseOut);
    // The GUIDs are gathered before any change and each row is looked up afresh, since every call
    // of SetUserLinkState refreshes the lists.
    std::vector<TGUID> users;
    for (int i = 0; i < m_userLinks->topLevelItemCount(); ++i)
        users.push_back(GuidOf(m_userLinks->topLevelItem(i)));
    m_allUsers = true;
    for (const TGUID& user : users)
        SetUserLinkState(UserLinkRow(user), state, false);
    m_allUsers = false;
}

// This one and LinkAllUsersOut exist because AddAction takes slots without parameters.
void TfmUserManager::LinkAllUsersIn() {
    LinkAllUsers(true);
}

void TfmUserManager::LinkAllUsersOut() {
    LinkAllUsers(false);
}

void TfmUserManager::SortOnHeader(QTreeWidget* view, int column, bool sortable) {
    // A column that does not sort clears the remembered order and refills the view in its natural
    // order.
    if (!sortable) {
        m_sorting.erase(view);
        if (view == m_contents)
            RefreshContents();
        else
            RebuildUserLinks();
        return;
    }
    const auto found = m_sorting.find(view);
    // The first click on a column sorts upwards and the next one on the same column turns the
    // order round. Clicks on columns 0, 0 and 1 give ascending, descending and ascending again.
    Qt::SortOrder order = Qt::AscendingOrder;
    if (found != m_sorting.end() && found->second.first == column)
        order = found->second.second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Remembered for each view, because refilling a list loses the order; RebuildUserLinks applies
    // it again.
    m_sorting[view] = {column, order};
    ++m_filling;
    view->sortItems(column, order);
    --m_filling;
}

// ---- service ----------------------------------------------------------------------------------

void TfmUserManager::CheckStores() {
    TfmSysTableCorrect dialog(m_site.Security(), m_site.Contents(),
                              DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir)), this);
    dialog.exec();
    // The result of exec() says nothing here, as the dialog closes only by reject. The tree is
    // rebuilt only if something was removed, and a focused role deleted by the check leaves
    // nothing focused.
    if (!dialog.ModifiedStores()) return;
    SetModified();
    RebuildProfiles(GuidOf(m_profiles->currentItem()));
}

void TfmUserManager::SaveProfileToFile() {
    // The focused role goes first, otherwise the enterprise; with a member or nothing focused both
    // are null and there is nothing to write.
    const TGUID id = IsNullGUID(FocusedRole()) ? FocusedEnterprise() : FocusedRole();
    if (IsNullGUID(id)) return;
    TQzFilePrompt prompt;
    prompt.Title = Action(QStringLiteral("actSaveProfileToFile"))->property("plainCaption").toString();
    prompt.Title.remove(QStringLiteral("..."));
    prompt.Filter = ProfileFileFilter;
    prompt.DefaultExt = ProfileFileExt;
    // Goes in as the suggested name and, when the prompt is accepted, comes back as the chosen
    // path.
    prompt.FileName = ProfileFileName(FocusedProfileName());
    if (!QzFileDialogs().PromptSave(prompt, this)) return;
    try {
        TWaitCursor wait;
        WriteProfileFile(m_site.Security().Profiles(), id, prompt.FileName);
        qCInfo(lcAdminTool).noquote() << "Profile" << GUIDToString(id) << "written to" << prompt.FileName;
    } catch (const std::exception& e) {
        // The store's texts name the whole path and the system's reason in English: the log keeps
        // them, the user reads which file and what to look at.
        qCWarning(lcAdminTool).noquote() << "Profile not written to" << prompt.FileName << "-" << e.what();
        const QString file = QFileInfo(prompt.FileName).fileName();
        // EFCreateError means the file could not be created at all, which points to the folder;
        // any other failure is reported as a failed write and names the profile too.
        ErrorMsg(dynamic_cast<const EFCreateError*>(&e)
                     ? QStringLiteral("Файл «%1» не создан: папка недоступна для записи.").arg(file)
                     : QStringLiteral("Профиль %1 не записан в файл «%2»: запись на диск не удалась.")
                           .arg(FocusedProfileName(), file));
    }
}

void TfmUserManager::EditHotKeys() {
    if (!TfrmActionShortcuts::Execute(m_actions, true)) return;
    // Saved at once, with an error shown, because the user has just asked for the change.
    // CloseQuery saves again but only logs a failure.
    try {
        m_shortcuts->Save();
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
}

void TfmUserManager::ShowAbout() {
    InfoMsg(AdminToolTitle + QStringLiteral("\nВерсия ") + QCoreApplication::applicationVersion());
}

// Each command writes to its store as it runs, so there is nothing left for the save action to do;
// the action merely gives the usual shortcut a harmless target.
void TfmUserManager::DoNothing() {}

void TfmUserManager::Exit() {
    close();
}

// Sets the visibility, state and text of the commands from the open tabs, the focused profile node
// and the selected rows. It reads only widgets and the site and does not look at m_filling, so it
// can also run in the middle of a fill.
void TfmUserManager::UpdateActions() {
    const int page = m_pages->currentIndex();
    const bool users = page == pgUsers;
    const bool profiles = page == pgProfiles;
    const bool counters = page == pgCounters;
    const bool apps = profiles && m_profilePages->currentIndex() == ppApplications;
    const bool links = profiles && m_profilePages->currentIndex() == ppUsers;
    const bool role = !IsNullGUID(FocusedRole());
    const bool enterprise = !IsNullGUID(FocusedEnterprise());
    const bool counterPage = counters && m_counterPages->currentIndex() == cpCounters;
    const bool numeratorPage = counters && m_counterPages->currentIndex() == cpNumerators;
    // A hidden command is disabled as well, so a shortcut of one page does nothing while another
    // page is open. On the application tab, for example, the membership commands are hidden and
    // off even with a role focused.
    const auto set = [this](const char* name, bool visible, bool enabled) {
        TCustomAction* action = Action(QLatin1String(name));
        action->setVisible(visible);
        action->setEnabled(visible && enabled);
    };
    const TGUID user = GuidOf(m_users->currentItem());
    set("actNewUser", users, true);
    set("actEditUser", users, m_users->currentItem());
    set("actDeleteUser", users, m_users->currentItem() && !m_site.Security().IsAdmin(user));
    set("actEditEnterprise", true, enterprise);
    set("actDeleteEnterprise", true, enterprise);
    set("actNewRole", profiles, enterprise || role);
    set("actEditRole", profiles, role);
    set("actDeleteRole", profiles, role);
    set("actLinksUser", links, m_userLinks->currentItem() && (role || enterprise));
    set("actLinkUserAll", links, role || enterprise);
    set("actUnlinkUserAll", links, role || enterprise);
    set("actEnableAppRole", apps, role);
    set("actDisableAppRole", apps, role);
    set("actRefreshAppRole", apps, role);
    set("actRefreshAppAll", apps, true);
    set("actEditAppContents", apps, role && m_contents->currentItem());
    set("actSaveProfileToFile", true, role || enterprise);
    // It is enough that the list has rows; the selected row is not asked for here.
    const bool hasCounters = m_counters->topLevelItemCount() > 0;
    const bool hasNumerators = m_numerators->topLevelItemCount() > 0;
    set("actNewCounter", counterPage, true);
    set("actEditCounter", counterPage, hasCounters);
    set("actDelCounter", counterPage, hasCounters);
    set("actGetCounter", counterPage, hasCounters);
    set("actCntReset", counterPage, hasCounters);
    set("actNewNumerator", numeratorPage, true);
    set("actEditNumerator", numeratorPage, hasNumerators);
    set("actDelNumerator", numeratorPage, hasNumerators);
    set("actGetNumerator", numeratorPage, hasNumerators);

    // The membership actions name the user and the role or enterprise.
    const auto caption = [this](const char* name) { return Action(QLatin1String(name))->property("plainCaption").toString(); };
    TCustomAction* toggle = Action(QStringLiteral("actLinksUser"));
    TCustomAction* all = Action(QStringLiteral("actLinkUserAll"));
    TCustomAction* none = Action(QStringLiteral("actUnlinkUserAll"));
    if (links && (role || enterprise)) {
        // With a role shown as "Operators" the bulk texts end in that name, and LinkAllUsers uses
        // them as its question. The toggle text depends on the row: a user who is in is offered
        // removal, anyone else inclusion.
        const QString target = FocusedProfileName();
        all->setText(QStringLiteral("Включить всех пользователей в %1").arg(target));
        none->setText(QStringLiteral("Исключить всех пользователей из %1").arg(target));
        if (QTreeWidgetItem* row = m_userLinks->currentItem()) {
            const int state = row->data(0, StateRole).toInt();
            const QString name = UserNameOf(GuidOf(row));
            toggle->setText(state == lsIn || state == lsEnterpriseIn
                                ? QStringLiteral("Исключить пользователя %1 из %2").arg(name, target)
                                : QStringLiteral("Включить пользователя %1 в %2").arg(name, target));
        } else {
            toggle->setText(caption("actLinksUser"));
        }
    } else {
        // Without a target the original captions return, so the name of a role that has lost the
        // focus does not stay in the menu.
        toggle->setText(caption("actLinksUser"));
        all->setText(caption("actLinkUserAll"));
        none->setText(caption("actUnlinkUserAll"));
    }
}

// Runs the closing steps in order: a warning if stores were changed while the application server
// is running, saving the shortcuts, then the base class's own answer. The warning only informs and
// does not stop the closing.
bool TfmUserManager::CloseQuery() {
    // There is no enterprise-types table of its own here: an enterprise keeps its stored kind, so
    // the question of saving that table never arises.
    if (m_modified && ServerRunning && ServerRunning()) WarningMsg(SServerRunningWarning);
    // A failure is logged and not shown, so that shortcuts that cannot be written never keep the
    // window open.
    try {
        m_shortcuts->Save();
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "Shortcuts not saved:" << e.what();
    }
    return TfrmIniForm::CloseQuery();
}
