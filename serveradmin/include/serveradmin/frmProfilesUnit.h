#pragma once
// Unit frmProfilesUnit: "Профили", the roles ("profiles") of each enterprise of the application
// server, which users belong to a role and which part of each application catalog a role gets.
// The profiles tree comes from the server (GetProfiles); roles, user links and catalogs per role
// are tables of the shared profile data (dmProfile.h), edited here and sent back whole on save,
// each merged only once the server took it.
//
// The built-in administrator is never offered for membership; users can be ticked only while a
// role is selected. A role's catalog is a selection of an application catalog made in the
// prepare-catalog dialog; a role whose catalog is emptied loses its record for that catalog.
//
// Changes stay pending until "Сохранить...", also across a change of the selected profile. Every
// way out asks about them: closing the window, closing the console and ending the session
// (SettleUnsavedWork) with "Сохранить произведенные изменения?": "Да" saves, "Нет" throws them
// away (the tables and the tree show what the server holds, and nothing refused is sent with a
// later save), "Отмена" stays. A session that was lost keeps them, and the next connect offers to
// save them instead of reloading over them.

#include "serveradmin/ConnectWatch.h"

#include <modkit/fmFormBase.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QSplitter;
class QTreeWidget;
class THeaderClickSort;
class QTreeWidgetItem;
class QTabWidget;
class TCustomQzContents;
class TQzContents;
class TQzProfileNode;
class TQzProfilesTree;
class TQzProgressForm;
struct TGUID;

// One application catalog of the server: its file name there and the catalog itself.
struct TQzContentsEx {
    QString FileName;
    std::unique_ptr<TQzContents> Contents;
};

class TfrmProfiles : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmProfiles(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmProfiles() override;

    // The whole load: the profiles tree, users and links, roles, catalogs per role, the
    // application catalogs. RefreshFromServer reloads users, links and roles as well.
    void LoadData();
    void RefreshFromServer();
    // Links, roles and catalogs per role to the server, each when it has pending changes.
    bool SaveData();
    bool HasChanges() const;
    // The pending changes thrown away: the tables and the tree as the server last gave them.
    void DropChanges();

    // Closing the console or ending the session: the close question (DoCloseQuery).
    bool SettleUnsavedWork() override;

    // The selected node of the profiles tree (nullptr: none) and its role and enterprise.
    void SelectNode(TQzProfileNode* node);
    TQzProfileNode* SelectedNode() const;
    TQzProfileNode* GetRoleNode() const;
    TQzProfileNode* GetCurrentEnterpriseNode() const;
    TQzProfilesTree& ProfilesTree() const { return *m_profiles; }

    // The user rows (every user but the built-in administrator).
    int UserRowCount() const;
    QString UserRowName(int row) const;
    Qt::CheckState UserRowState(int row) const;
    // Ticks or clears a user's membership of the selected role; false when no role is selected.
    bool SetUserRowChecked(int row, bool checked);

    // Roles of the enterprise of the selection.
    void NewProfile();
    void EditProfile();
    void DeleteProfile();
    // The profile dialog ("Заголовок:", "Примечание:"); tests answer it in its place.
    std::function<bool(QString& title, QString& hint)> ShowProfileDialog;

    // The application catalogs and, per catalog, whether the selected role has it.
    const std::vector<TQzContentsEx>& Catalogs() const noexcept { return m_catalogs; }
    bool RoleHasCatalog(int index) const;
    bool LocateContent(const QString& roleGUID, const QString& fileName);
    // The role's catalog for an application catalog (empty when the role has none).
    std::unique_ptr<TQzContents> CreateContentData(const QString& roleGUID, const QString& fileName);
    void SaveContents(const QString& roleGUID, const TQzContentsEx& catalog, TCustomQzContents& roleContents);
    void DeleteContent(const QString& roleGUID, const QString& fileName);
    // The prepare-catalog dialog over catalog `index` for the selected role.
    void EditContents(int index);
    // The prepare dialog; tests answer it in its place (true: OK, `role` then prepared).
    std::function<bool(TCustomQzContents& app, TCustomQzContents& role, const QString& caption)>
        PrepareContents;
    // The role catalogs brought in step with the application catalogs: the selected role, or
    // every role of the first enterprise.
    void UpdateContents(bool allRoles);

    QTreeWidget* ProfilesView() const noexcept { return m_tree; }
    QTreeWidget* ContentsView() const noexcept { return m_contents; }
    QTreeWidget* UserLinksView() const noexcept { return m_userLinks; }
    QAction* Action(const QString& name) const;

protected:
    bool DoCloseQuery() override;

private:
    // The profiles tree from the server (GetProfiles), kept as it came for DropChanges.
    void LoadProfiles();
    // The tree shown again from what the server last gave, the profile selected before kept
    // where it is still there.
    void ShowStoredProfiles();
    // The session (re)connected: everything loaded again, or, with changes the window still
    // holds, the offer to save them.
    void Connected();
    void OfferPendingAfterConnect();
    void LoadUsers();
    void LoadCatalogs();
    void RebuildTree();
    void RebuildUserRows();
    void RefreshContents();
    void SyncContentsForRole(const QString& roleGUID);
    void UpdateActions();
    QAction* AddAction(const QString& name, const QString& text);
    bool IsMemberOfEnterprise(const TGUID& user, TQzProfileNode* enterprise) const;

    std::unique_ptr<TQzProfilesTree> m_profiles;
    Variant m_storedProfiles; // the tree as the server last gave it
    std::vector<TQzContentsEx> m_catalogs;
    std::vector<bool> m_roleHas;
    struct TUserRow {
        QString ID;
        QString Name;
        QString Hint;
    };
    std::vector<TUserRow> m_userRows;
    TQzProfileNode* m_selected = nullptr;
    QTreeWidget* m_tree;
    QTabWidget* m_pages;
    QTreeWidget* m_contents;
    QTreeWidget* m_userLinks;
    TQzProgressForm* m_progress;
    QSplitter* m_splitter = nullptr;
    THeaderClickSort* m_contentsSort = nullptr;
    THeaderClickSort* m_userLinksSort = nullptr;
    std::unique_ptr<TConnectWatch> m_connectWatch;
    int m_filling = 0; // the views are being filled
};
