#pragma once
// Unit QzLoginProfileDlg: the login of the session and the confirmation of single actions by
// another user, through one modal form.
//
// Login mode: the user picks a server description, types name and password and logs in on the
// server, then picks an enterprise and role (the profile) on the second page; a profile that is
// the only one offered, or the previous one being restored, is taken without that page. The
// last five names typed are kept in the login history (LoginHistory.h); a password the user asks
// to remember goes to the desktop's secret store (SecretStore.h), and where there is none the
// option is disabled with the reason as its tooltip. A form closed without a login ("Отмена",
// Escape) leaves the console offline, whatever session it had before. Wrong passwords are counted
// and refused by the server: the form shows its answer on the first page.
//
// Confirmation mode: a user with the right to an action confirms it with name and password, in
// a role of the session's enterprise.
//
// TLoginDialogs is the login service (LoginService.h) that a console installs to run them.

#include "dataclient/LoginService.h"

#include <corelib/QzTreeProfiles.h>
#include <coreui/Forms.h>
#include <variant/Guid.h>

#include <QString>
#include <map>

class QCheckBox;
class TIntrConnectionBroker;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TQzButtonsPanel;
class TQzImageList;

// Help of the dialog, set by the host program: its file and the contexts of its two pages.
extern QString LoginDialogHelpFile;
extern int LoginDialogHelpContext1;
extern int LoginDialogHelpContext2;

inline const QString SLoginDialogCaption = QStringLiteral("Вход в систему");
inline const QString SConfirmDialogCaption = QStringLiteral("Проверьте разрешения");
inline const QString SCheckServersFile = QStringLiteral("Проверьте appserver.ini");
inline const QString SNoProfileChosen = QStringLiteral("Профиль не определен");
inline const QString SUserWithoutProfile =
    QStringLiteral("Пользователь не входит ни в один профиль; обратитесь к администратору");

enum class TLoginDialogMode { Login, Confirm };

class TfmLoginProfileDialog : public TForm {
    Q_OBJECT
public:
    enum TPage { pgLogin = 0, pgProfile = 1 };
    enum TButton { btnEnter = 0, btnCancel = 1, btnBack = 2 };

    // The form with the section names of the servers file; without any, the login controls are
    // disabled.
    TfmLoginProfileDialog(TQzConnectionBroker& broker, TLoginDialogMode mode, QWidget* parent = nullptr);
    ~TfmLoginProfileDialog() override;

    // Login mode: the broker's current section chosen, the history loaded, the previous profile
    // taken from the session (to be restored when `profileChanged` is false).
    void PrepareLogin(bool profileChanged, const QString& oldSection);
    // Confirmation mode for one action: the current section shown and fixed, the history loaded.
    void PrepareConfirm(int actionType, const QString& actionCode);

    QStackedWidget* PageControl() const { return m_pages; }
    QComboBox* EditServer() const { return m_editServer; }
    QComboBox* EditUser() const { return m_editUser; }
    QLineEdit* EditPassword() const { return m_editPassword; }
    QCheckBox* CheckBoxSavePassword() const { return m_savePassword; }
    // Why the login controls are disabled; hidden while they are not.
    QLabel* LabelReason() const { return m_reason; }
    QLabel* LabelProfile() const { return m_labelProfile; }
    QTreeWidget* TreeViewProfile() const { return m_tree; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    int Page() const;
    bool LoggedIn() const { return m_loggedIn; }
    bool SingleEnterprise() const { return m_singleEnterprise; }
    bool AutoPick() const { return m_autoPick; }
    TQzProfileNode* SelectedEnterprise() const { return m_enterprise; }
    TQzProfileNode* SelectedRole() const { return m_role; }
    TQzProfilesTree& Profiles() { return m_profiles; }

    // The steps of the form, each as the button or event that runs it.
    void ButtonClick(int index);
    // Logs in with the typed name and password (nothing when already logged in); false on
    // refusal, after the server's answer was shown.
    bool Login();
    // Fills the tree view from the profile tree (or decides the profile without it).
    void RefreshTreeView();
    // Takes the selection of the tree view.
    void TreeViewProfileChange();
    // Chooses the selected profile on the server and ends the form with OK.
    void SelectProfile();
    // Disables the login controls and shows `reason`.
    void DisableLogin(const QString& reason);
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ShowPage(TPage page);
    void LoadHistory();
    void SaveHistory();
    void UserNameChanged();
    void SectionChanged();
    // After a login: OK at once (no profiles), the profile taken at once, or the profile page.
    void Connecting();
    void ConfirmStep();
    void PrepareProfiles();
    void ConfirmCall();
    // Shows the tree view (flat list or hierarchy), expanded, with its first item current.
    void ShowTree(bool flat);
    void AddTreeItems(QTreeWidgetItem* parent, TQzProfileNode* node, int image);
    QTreeWidgetItem* NewTreeItem(QTreeWidgetItem* parent, TQzProfileNode* node, int image);
    TQzProfileNode* ItemNode(const QTreeWidgetItem* item) const;
    bool SelectionComplete() const;
    // The server's answer to a refused call, or `fallback` when it gave none.
    QString ServerError(const QString& fallback);
    QString RememberedPassword(const QString& userName);
    void ForgetRemembered();
    TIntrConnectionBroker& Session() const;

    TQzConnectionBroker& m_broker;
    TLoginDialogMode m_mode;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_labelText = nullptr;
    QLabel* m_labelServer = nullptr;
    QComboBox* m_editServer = nullptr;
    QLabel* m_labelUser = nullptr;
    QComboBox* m_editUser = nullptr;
    QLabel* m_labelPassword = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QCheckBox* m_savePassword = nullptr;
    QLabel* m_reason = nullptr;
    QLabel* m_labelProfile = nullptr;
    QTreeWidget* m_tree = nullptr;
    TQzButtonsPanel* m_buttons = nullptr;
    TQzImageList* m_images = nullptr;

    bool m_loggedIn = false;
    TQzProfilesTree m_profiles;
    TQzProfileNode* m_enterprise = nullptr;
    TQzProfileNode* m_role = nullptr;
    bool m_singleEnterprise = false;
    bool m_autoPick = false;
    bool m_profileChanged = true;
    TGUID m_oldEnterpriseID;
    TGUID m_oldRoleID;
    QString m_oldEnterpriseName;
    QString m_oldRoleName;
    int m_actionType = 0;
    QString m_actionCode;
    // Remembered passwords read from the secret store, by lower-case user name.
    std::map<QString, QString> m_remembered;
    bool m_filling = false;
};

// The login service of a program with a user: the forms above.
class TLoginDialogs : public ILoginService {
public:
    int ShowLoginProfileDialog(TComponent* owner, TQzConnectionBroker& broker, bool profileChanged,
                               const QString& oldSection) override;
    int ShowConfirmActionDialog(TComponent* owner, TQzConnectionBroker& broker, int actionType,
                                const QString& actionCode) override;
    bool ShowChangePasswordDialog(TComponent* owner, QString& oldPassword, QString& newPassword) override;
};
