#pragma once
// Unit fmUserMgr: the administration manager's main window TfmUserManager, over the stores of the
// site (AdminSite.h), with three pages:
//   "Пользователи"  the user accounts ("Учетная запись", "Примечание"; "Всего N записей");
//   "Профили"       the enterprises ("домен") with their roles ("профиль") and members on the
//                   left; on the right "Приложения", what the focused role may use of each
//                   application, and "Пользователи", the membership check list;
//   "Генераторы"    the counters and number series of the counters store (QzNumerator.h).
// Every change goes to the store at once; the modified flag only drives the questions at closing.
//
// Membership states of a user's row (the check list's column 0):
//   role focused        2 member, 0 not;   enterprise focused  3 member of one of its roles, 1 not;
//   nothing focused and the built-in administrator: 4 (greyed).
//
// A role's catalog of an application is stored as the application catalog's copy holding only
// the checked nodes (each under the copy of its nearest checked ancestor) and a state map: the
// application catalog's reserved 32-bit value (little-endian), then one byte per node of the
// application in depth-first order, its check state (0 unchecked, 2 checked).
//
// The dialogs are members, so that tests answer them in place of the user.

#include "NumeratorDialogs.h"
#include "fmProfileEdit.h"

#include <catalogui/fmUserDialog.h>
#include <modkit/fmIniForm.h>
#include <variant/Guid.h>

#include <QString>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QIODevice;
class QLabel;
class QMenu;
class QMenuBar;
class TQzActionShortcuts;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TActionList;
class TAdminSite;
class TCustomAction;
class TCustomQzContentNode;
class TCustomQzContents;
class TERUDataLink;
class TQzContents;
class TQzProgressForm;
struct TApplicationCatalog;

inline const QString AdminToolTitle = QStringLiteral("Управление Сервером приложений");
inline const QString SServerRunningWarning = QStringLiteral(
    "На этом компьютере запущен Сервер приложений VORNA \n\r Обновите конфигурацию сервера чтобы применить изменения");

enum TUserLinkState : int { lsOut = 0, lsEnterpriseOut = 1, lsIn = 2, lsEnterpriseIn = 3, lsMixed = 4 };
enum TProfileLevel : int { plEnterprise = 0, plRole = 1, plMember = 2 };

class TfmUserManager : public TfrmIniForm {
    Q_OBJECT
public:
    explicit TfmUserManager(TAdminSite& site, QWidget* parent = nullptr);
    ~TfmUserManager() override;

    // Dialogs; tests put answers in their place.
    std::function<bool(TUserParams& user, bool isAdmin)> UserDialog = ShowUserDialog;
    std::function<bool(TProfileDialogValues& values)> ProfileDialog = ShowProfileDialog;
    std::function<bool(TCustomQzContents& app, TCustomQzContents& role, const QString& caption)> PrepareContents;
    std::function<bool(TCounterValues& values)> CounterDialog = ShowCounterDialog;
    std::function<bool(TNumeratorValues& values)> NumeratorDialog = ShowNumeratorDialog;
    // Whether a server runs here (asked at closing).
    std::function<bool()> ServerRunning;

    bool Modified() const noexcept { return m_modified; }
    TCustomAction* Action(const QString& name) const;
    TActionList* Actions() const noexcept { return m_actions; }
    QTabWidget* Pages() const noexcept { return m_pages; }
    QTabWidget* ProfilePages() const noexcept { return m_profilePages; }
    QTabWidget* CounterPages() const noexcept { return m_counterPages; }
    QTreeWidget* UsersGrid() const noexcept { return m_users; }
    QLabel* UsersFooter() const noexcept { return m_usersFooter; }
    QTreeWidget* ProfilesView() const noexcept { return m_profiles; }
    QTreeWidget* ContentsView() const noexcept { return m_contents; }
    QLabel* ContentsPanel() const noexcept { return m_contentsPanel; }
    QTreeWidget* UserLinksView() const noexcept { return m_userLinks; }
    QTreeWidget* CountersGrid() const noexcept { return m_counters; }
    QTreeWidget* NumeratorsGrid() const noexcept { return m_numerators; }

    // Users.
    void ReloadUsers(bool rebuild);
    void NewUser();
    void EditUser();
    void DeleteUser();
    // The users grid's row of that user; nullptr when not listed.
    QTreeWidgetItem* UserRow(const TGUID& id) const;

    // Enterprises and roles.
    void NewEnterprise();
    void EditEnterprise();
    void DeleteEnterprise();
    void NewRole();
    void EditRole();
    void DeleteRole();
    // Focuses the node of that GUID in the profiles tree (false when none).
    bool FocusProfile(const TGUID& id);
    // The focused role or enterprise (null when the focus is elsewhere).
    TGUID FocusedRole() const;
    TGUID FocusedEnterprise() const;

    // Membership.
    int UserLinkState(const TGUID& userID) const;
    QTreeWidgetItem* UserLinkRow(const TGUID& userID) const;
    // Sets the row's state as a click would; `ask`: the enterprise questions are asked.
    void SetUserLinkState(QTreeWidgetItem* row, int state, bool ask = true);
    void ToggleUserLink();
    void LinkAllUsers(bool in);

    // Applications of the focused role.
    QTreeWidgetItem* ApplicationRow(const QString& fileName) const;
    // The row of a node inside an application (built when the application row is checked).
    QTreeWidgetItem* NodeRow(QTreeWidgetItem* applicationRow, const TGUID& nodeID) const;
    void SetApplicationChecked(QTreeWidgetItem* row, bool checked);
    void SetNodeChecked(QTreeWidgetItem* row, bool checked);
    void EnableAllApplications(bool enable);
    void EditApplicationContents();
    // Reads the role's stored catalog of an application; nullptr when there is none (a stream that
    // does not read gives an empty catalog).
    std::unique_ptr<TQzContents> StoredRoleCatalog(const TGUID& roleID, const TApplicationCatalog& app) const;
    void RefreshRoleApplications();
    void RefreshAllApplications();

    // Counters and series.
    void NewCounter();
    void EditCounter();
    void DeleteCounter();
    void GetCounterValue();
    void ResetCounter();
    void NewNumerator();
    void EditNumerator();
    void DeleteNumerator();
    void GetNumeratorValue();
    void ReloadCounters();

    void CheckStores();
    // The focused role or enterprise to a file the user names (ProfileFile.h).
    void SaveProfileToFile();
    void EditHotKeys();
    void ShowAbout();
    // Recomputes the shown, enabled and captions of the actions.
    void UpdateActions();

    // The questions of closing: true when the window may close.
    bool CloseQuery() override;

private:
    struct TUserRecord;
    void Exit();
    void DoNothing();
    void LinkAllUsersIn();
    void LinkAllUsersOut();
    void EnableAll();
    void DisableAll();
    QMenuBar* menuBar();
    TCustomAction* AddAction(const char* name, const QString& caption, void (TfmUserManager::*slot)());
    QWidget* MakeUsersPage();
    QWidget* MakeProfilesPage();
    QWidget* MakeCountersPage();
    void MakeMenus();
    void SetModified();
    void RebuildProfiles(const TGUID& focus);
    void ProfileFocusChanged();
    void RebuildUserLinks();
    void RefreshUserLinkStates();
    void RefreshContents();
    void BuildApplicationChildren(QTreeWidgetItem* row, bool allChecked);
    void ApplicationExpanded(QTreeWidgetItem* row);
    void ContentsItemChanged(QTreeWidgetItem* item, int column);
    void UserLinkItemChanged(QTreeWidgetItem* item, int column);
    void SaveRoleCatalog(QTreeWidgetItem* applicationRow);
    void StoreRoleCatalog(const TGUID& role, const TApplicationCatalog& app, TCustomQzContents& catalog,
                          QIODevice* stateMap);
    void DropRoleCatalog(const TGUID& role, const QString& fileName);
    bool RefreshRole(const TGUID& roleID, TQzProgressForm& progress);
    TApplicationCatalog* ApplicationOf(QTreeWidgetItem* row) const;
    QTreeWidgetItem* TopRow(QTreeWidgetItem* row) const;
    void SortOnHeader(QTreeWidget* view, int column, bool sortable);
    QString FocusedProfileName() const;
    QString UserNameOf(const TGUID& id) const;
    void RunStoreAction(const std::function<void()>& action);
    // The profile dialog over a new entry (no link) or the link's record `id`; `save` writes it
    // and gives the saved entry's ID, which the profiles tree then focuses.
    void ProfileNodeDialog(const QString& caption, TERUDataLink* link, const TGUID& id,
                           const std::function<bool(const TProfileDialogValues&, TGUID&)>& save);

    TAdminSite& m_site;
    bool m_modified = false;
    int m_filling = 0; // views are being filled: their change signals are not the user's
    bool m_allUsers = false; // an all-users action runs: no per-user questions
    std::vector<TUserRecord> m_userRecords;
    TActionList* m_actions;
    std::map<QString, TCustomAction*> m_actionByName;
    QTabWidget* m_pages;
    QTreeWidget* m_users;
    QLabel* m_usersFooter;
    QTreeWidget* m_profiles;
    QTabWidget* m_profilePages;
    QLabel* m_contentsPanel;
    QTreeWidget* m_contents;
    QTreeWidget* m_userLinks;
    QTabWidget* m_counterPages;
    QTreeWidget* m_counters;
    QTreeWidget* m_numerators;
    std::map<QTreeWidget*, std::pair<int, Qt::SortOrder>> m_sorting;
    QMenuBar* m_menuBar = nullptr;
    TQzActionShortcuts* m_shortcuts = nullptr;
};
