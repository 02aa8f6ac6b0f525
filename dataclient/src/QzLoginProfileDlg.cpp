/*
 * Runs the modal dialog for logging in to the application server and for confirming an action with
 * a user name, password and role. Enter on the first page saves the history and then either logs
 * in through the process-wide session or checks the user on the broker's open connection. The
 * profiles the server returns fill a tree on the second page, which is skipped when there is just
 * one choice. m_enterprise and m_role hold the choice, m_loggedIn spares a repeated login, and
 * m_filling silences the widgets' signals while code fills them. PrepareLogin or PrepareConfirm
 * must run before the form is shown.
 */
#include "dataclient/QzLoginProfileDlg.h"

#include "PasswordEdit.h"
#include "SessionLists.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/LoginHistory.h"
#include "dataclient/QzChangePasswordDlg.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/SecretStore.h"

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialog.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzImageList.h>
#include <coreui/WaitCursor.h>
#include <coreui/WindowPlacement.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

// The help file is read when a dialog is constructed, so it has to be set before that. The two
// contexts, for the login page and the profile page, are read at each button update.
QString LoginDialogHelpFile;
int LoginDialogHelpContext1 = 0;
int LoginDialogHelpContext2 = 0;

namespace {

const QString SLoginPrompt =
    QStringLiteral("Выберите подключение к Серверу приложений и введите имя и пароль для входа в систему.");
const QString SLoginRefused = QStringLiteral("Сервер приложений отказал во входе в систему");

// Pictures of the tree's levels: enterprises, roles, members.
const QStringList ProfileImages{QStringLiteral("QZ_ORGCHART"), QStringLiteral("QZ_TWOUSERS"),
                                QStringLiteral("QZ_ONEUSER")};
// Positions in ProfileImages, so the two must stay in the same order. Members have no name here:
// AddTreeItems reaches their picture as imRole + 1.
enum TProfileImage { imEnterprise = 0, imRole = 1 };

// SimpleLogin of the server: 1 logs users in without a profile, 2 with an enterprise only.
constexpr int LoginWithoutProfile = 1;
constexpr int LoginEnterpriseOnly = 2;

TQzProfileNode* FindChild(const TQzProfileNode* parent, const TGUID& guid) {
    // Looks at direct children only, so a role is found only when its own enterprise is passed as
    // the parent.
    for (TQzProfileNode* node = parent->GetFirstChild(); node; node = node->GetNextSibling())
        if (node->GUID() == guid) return node;
    return nullptr;
}

int ChildCount(const TQzProfileNode* node) {
    int count = 0;
    for (TQzProfileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        ++count;
    return count;
}

// The server lists every enterprise, also those where the user has no role; where a profile needs
// a role they cannot be chosen, so they are not offered (and do not keep the one role there is
// from being taken at once).
void DropEnterprisesWithoutRoles(TQzProfilesTree& profiles) {
    TQzProfileNode* enterprise = profiles.GetRootNode()->GetFirstChild();
    while (enterprise) {
        // The next sibling is fetched before Delete, since a deleted node can no longer lead to
        // it.
        TQzProfileNode* next = enterprise->GetNextSibling();
        if (!enterprise->GetFirstChild()) profiles.Delete(enterprise);
        enterprise = next;
    }
}

// The owner plays no part: the window active at the moment becomes the parent, and that may be
// none.
QWidget* ParentWindow(TComponent*) {
    return QApplication::activeWindow();
}

} // namespace

// Form ----------------------------------------------------------------------------------------------

TfmLoginProfileDialog::TfmLoginProfileDialog(TQzConnectionBroker& broker, TLoginDialogMode mode,
                                             QWidget* parent)
    : TForm(parent), m_broker(broker), m_mode(mode) {
    SetCaption(SLoginDialogCaption);
    SetCenterOnScreen(true);
    SetHelpFile(LoginDialogHelpFile);
    // The controls must exist before the section list is filled and a page is shown, as both work
    // on them.
    BuildControls();

    QStringList sections;
    broker.GetIniSectionList(&sections);
    // Filling the list chooses no section yet: the session's transport stays as it is.
    m_filling = true;
    m_editServer->addItems(sections);
    // Something is always selected when sections exist; PrepareLogin and PrepareConfirm later move
    // the selection to the section in force if it is listed.
    if (!sections.isEmpty()) m_editServer->setCurrentIndex(0);
    m_filling = false;
    if (sections.isEmpty()) DisableLogin(SCheckServersFile);
    ShowPage(pgLogin);
}

TfmLoginProfileDialog::~TfmLoginProfileDialog() {
    // The passwords read from the store are cached for the life of the form and go with it.
    ForgetRemembered();
}

void TfmLoginProfileDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    // The dialog follows the size of its contents and cannot be resized by hand; showEvent widens
    // it through the pages' minimum width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto* login = new QWidget(m_pages);
    auto* grid = new QGridLayout(login);
    m_labelText = new QLabel(SLoginPrompt, login);
    m_labelText->setWordWrap(true);
    m_labelText->setFixedWidth(320);
    grid->addWidget(m_labelText, 0, 0, 1, 2);
    m_editServer = new QComboBox(login);
    m_editServer->setEditable(false);
    m_labelServer = new QLabel(QStringLiteral("Подключение:"), login);
    m_labelServer->setBuddy(m_editServer);
    grid->addWidget(m_labelServer, 1, 0);
    grid->addWidget(m_editServer, 1, 1);
    m_editUser = new QComboBox(login);
    m_editUser->setEditable(true);
    // Pressing Enter in the field does not add the typed name to the list. Names enter it through
    // SaveHistory.
    m_editUser->setInsertPolicy(QComboBox::NoInsert);
    m_labelUser = new QLabel(QStringLiteral("Имя:"), login);
    m_labelUser->setBuddy(m_editUser);
    grid->addWidget(m_labelUser, 2, 0);
    grid->addWidget(m_editUser, 2, 1);
    m_editPassword = NewPasswordEdit(login);
    m_labelPassword = new QLabel(QStringLiteral("Пароль:"), login);
    m_labelPassword->setBuddy(m_editPassword);
    grid->addWidget(m_labelPassword, 3, 0);
    grid->addWidget(m_editPassword, 3, 1);
    m_savePassword = new QCheckBox(QStringLiteral("Запомнить пароль"), login);
    grid->addWidget(m_savePassword, 4, 1);
    m_reason = new QLabel(login);
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color: #800000"));
    // Stays hidden until DisableLogin has a reason to show.
    m_reason->hide();
    grid->addWidget(m_reason, 5, 0, 1, 2);
    m_pages->addWidget(login);

    auto* profile = new QWidget(m_pages);
    auto* column = new QVBoxLayout(profile);
    m_labelProfile = new QLabel(QStringLiteral("Выберите профиль: "), profile);
    column->addWidget(m_labelProfile);
    m_tree = new QTreeWidget(profile);
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(m_tree);
    m_labelProfile->setBuddy(m_tree);
    m_pages->addWidget(profile);

    m_images = new TQzImageList(this);
    m_images->SetResourceNames(ProfileImages);

    m_buttons = new TQzButtonsPanel(this);
    m_buttons->setFixedHeight(39);
    // The buttons are later found by position through btnEnter and btnBack, so the order of adding
    // them here has to match those constants.
    TQzButtonItems& items = m_buttons->Buttons();
    items.BeginUpdate();
    TQzButtonItem* enter = items.Add();
    enter->SetCaption(QStringLiteral("Вход"));
    enter->SetDefault(true);
    items.Add(btCancel);
    TQzButtonItem* back = items.Add();
    back->SetCaption(QStringLiteral("<< Назад"));
    back->SetLeftAlignment(true);
    back->SetVisible(false);
    items.EndUpdate();
    layout->addWidget(m_buttons);

    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClick(index); };
    connect(m_editServer, &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling) SectionChanged();
    });
    // While code fills the list the name change is not acted on, but the buttons are still
    // updated, so Enter follows the text in either case.
    connect(m_editUser, &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling) UserNameChanged();
        UpdateButtons();
    });
    // Another password is another login: it is checked again, not taken for the one before.
    connect(m_editPassword, &QLineEdit::textEdited, this, [this] { m_loggedIn = false; });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_filling) TreeViewProfileChange();
        UpdateButtons();
    });
    // A double click counts as Enter only on a complete choice. On an enterprise row that still
    // needs a role it leaves the dialog as it is.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_buttons->Buttons().Items(btnEnter)->Enabled() && SelectionComplete()) ButtonClick(btnEnter);
    });
}

// The login always works on the process-wide session, while m_broker is the component the dialog
// was opened for.
TIntrConnectionBroker& TfmLoginProfileDialog::Session() const {
    return *GetBrokerEntry();
}

int TfmLoginProfileDialog::Page() const {
    return m_pages->currentIndex();
}

void TfmLoginProfileDialog::ShowPage(TPage page) {
    // The page changes first because UpdateButtons reads the current page to decide which buttons
    // and help context apply.
    m_pages->setCurrentIndex(page);
    UpdateButtons();
}

void TfmLoginProfileDialog::PrepareLogin(bool profileChanged, const QString& /*oldSection*/) {
    m_mode = TLoginDialogMode::Login;
    const int current = m_editServer->findText(m_broker.IniSection());
    // A section that is no longer in the file is not found, and the first entry stays selected.
    if (current >= 0) {
        m_filling = true;
        m_editServer->setCurrentIndex(current);
        m_filling = false;
    }
    m_profileChanged = profileChanged;
    ShowPage(pgLogin);
    LoadHistory();
    // The previous profile is remembered before any new login can replace the session's data;
    // RefreshTreeView uses the two GUIDs to choose it again.
    m_oldRoleID = m_broker.GetGUIDs(1);
    m_oldEnterpriseID = m_broker.GetGUIDs(2);
    m_oldRoleName = m_broker.GetNames(1);
    m_oldEnterpriseName = m_broker.GetNames(2);
    // When the same profile is to be restored the server is fixed, since the old role and
    // enterprise belong to it. With either one unknown, the user may choose.
    if (!m_profileChanged && m_oldRoleID != TGUID{} && m_oldEnterpriseID != TGUID{})
        m_editServer->setEnabled(false);
}

void TfmLoginProfileDialog::PrepareConfirm(int actionType, const QString& actionCode) {
    m_mode = TLoginDialogMode::Confirm;
    SetCaption(SConfirmDialogCaption);
    m_actionType = actionType;
    m_actionCode = actionCode;
    const int current = m_editServer->findText(m_broker.IniSection());
    m_filling = true;
    if (current >= 0) m_editServer->setCurrentIndex(current);
    m_filling = false;
    // Confirmation runs over the connection already open, so the server is shown but cannot be
    // changed.
    m_editServer->setEnabled(false);
    LoadHistory();
    UpdateButtons();
}

void TfmLoginProfileDialog::showEvent(QShowEvent* event) {
    // The dialog takes the size of its pages; they are at least as wide as the whole title the
    // window system shows (with the program's name), within the screen.
    const QMargins margins = layout()->contentsMargins();
    // For a title 500 wide on a screen 1920 wide, with margins of 9 on each side, the pages get at
    // least 500 - 9 - 9 = 482.
    m_pages->setMinimumWidth(std::min(TitleBarWidth(windowTitle()), AvailableScreenArea(this).width()) -
                             margins.left() - margins.right());
    TForm::showEvent(event);
    // The focus goes to the first thing still missing: the name, then the password, or straight to
    // the Enter button when the password is remembered. With the login disabled it is not moved.
    if (m_editUser->currentText().isEmpty()) {
        m_editUser->setFocus();
    } else if (m_editPassword->isEnabled()) {
        if (m_savePassword->isChecked())
            m_buttons->ButtonControl(btnEnter)->setFocus();
        else
            m_editPassword->setFocus();
    }
}

// Disabling and button state ------------------------------------------------------------------

void TfmLoginProfileDialog::DisableLogin(const QString& reason) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_editServer, m_editUser, m_editPassword, m_savePassword,
                                         m_labelServer, m_labelUser, m_labelPassword})
        control->setEnabled(false);
    // The background is taken from the button colour, so that the disabled fields look part of the
    // form.
    for (QWidget* edit : std::initializer_list<QWidget*>{m_editServer, m_editUser, m_editPassword}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
    }
    m_reason->setText(reason);
    m_reason->show();
    // Enter stays off after later updates too, because UpdateButtons requires the name field to be
    // enabled.
    m_buttons->Buttons().Items(btnEnter)->SetEnabled(false);
}

void TfmLoginProfileDialog::UpdateButtons() {
    TQzButtonItems& items = m_buttons->Buttons();
    const bool profilePage = Page() == pgProfile;
    items.Items(btnBack)->SetVisible(profilePage);
    SetHelpContext(profilePage ? LoginDialogHelpContext2 : LoginDialogHelpContext1);
    bool enter = false;
    if (!profilePage) {
        enter = m_editUser->isEnabled() && !m_editUser->currentText().isEmpty();
    } else if (const QTreeWidgetItem* item = m_tree->currentItem()) {
        // A row with a parent lies below an enterprise and can be chosen. A top row can be chosen
        // only if it is a role (confirmation, or a single enterprise) or if an enterprise is all
        // that is needed. With no current row Enter stays off.
        enter = item->parent() || m_mode == TLoginDialogMode::Confirm || m_singleEnterprise ||
                Session().GetSimpleLogin() == LoginEnterpriseOnly;
    }
    items.Items(btnEnter)->SetEnabled(enter);
}

// History and remembered passwords -------------------------------------------------------------

void TfmLoginProfileDialog::LoadHistory() {
    // If reading fails the history stays empty, and the user can still type a name and log in.
    TLoginHistory history;
    try {
        history = TLoginHistory::Read();
    } catch (const std::exception& e) {
        qWarning("The login history cannot be read: %s", qUtf8Printable(FailureText(e)));
    }
    // Without a working password store the box is disabled, shows the reason as its tooltip and is
    // unchecked further down, whatever the history says.
    const QString reason = SecretStore().UnavailableReason();
    if (!reason.isEmpty()) {
        m_savePassword->setEnabled(false);
        m_savePassword->setToolTip(reason);
    }
    // Clearing, filling and setting the text would each report a change of name. They are
    // silenced, and one call to UserNameChanged afterwards fetches the password.
    m_filling = true;
    m_editUser->clear();
    m_editUser->addItems(history.Items);
    m_editUser->setEditText(history.UserName);
    m_savePassword->setChecked(history.SavePassword && reason.isEmpty());
    m_filling = false;
    if (m_savePassword->isChecked()) UserNameChanged();
    UpdateButtons();
}

// Only the current user's password stays remembered; every other name of the history (and those
// that fell out of it) loses its own.
void TfmLoginProfileDialog::SaveHistory() {
    // Taken before the list is rebuilt, since clear() also empties the edit text.
    const QString userName = m_editUser->currentText();
    TLoginHistory history;
    for (int i = 0; i < m_editUser->count(); ++i)
        history.Items << m_editUser->itemText(i);
    // Push returns the names that no longer fit in the history; their passwords are removed from
    // the store below along with those of the others.
    const QStringList dropped = history.Push(userName);
    history.UserName = userName;
    history.SavePassword = m_savePassword->isChecked();
    // Without the flag, clearing the list would run UserNameChanged, which can wipe or replace the
    // password just typed and forgets that the login was already done.
    m_filling = true;
    m_editUser->clear();
    m_editUser->addItems(history.Items);
    m_editUser->setEditText(userName);
    m_filling = false;
    try {
        history.Write();
    } catch (const std::exception& e) {
        qWarning("The login history cannot be written: %s", qUtf8Printable(FailureText(e)));
    }
    ISecretStore& store = SecretStore();
    // Names are written to the history even without a store; just the password part is left out.
    if (!store.UnavailableReason().isEmpty()) return;
    for (const QString& name : history.Items + dropped) {
        // Names are compared without case, so "Ivan" and "ivan" are one user and share one
        // remembered password. With the box unchecked nothing is kept, not even for the current
        // user.
        const bool keep = history.SavePassword && name.compare(userName, Qt::CaseInsensitive) == 0;
        if (!keep) {
            store.Remove(RememberedPasswordKey(name));
            m_remembered.erase(name.toLower());
        }
    }
    // The cache takes the password only when the store accepted it, so the two do not differ.
    if (history.SavePassword && store.Write(RememberedPasswordKey(userName), m_editPassword->text()))
        m_remembered[userName.toLower()] = m_editPassword->text();
}

QString TfmLoginProfileDialog::RememberedPassword(const QString& userName) {
    const QString key = userName.toLower();
    auto found = m_remembered.find(key);
    // The store is asked at most once for a name while it stays cached. A name without a password
    // is cached as an empty string, so it is not looked up again either.
    if (found == m_remembered.end())
        found =
            m_remembered.emplace(key, SecretStore().Read(RememberedPasswordKey(userName)).value_or(QString()))
                .first;
    return found->second;
}

void TfmLoginProfileDialog::ForgetRemembered() {
    for (auto& entry : m_remembered)
        entry.second.fill(u'\0');
    m_remembered.clear();
}

void TfmLoginProfileDialog::UserNameChanged() {
    // A login done under the old name does not hold for the new one, so the next Enter has to ask
    // the server again.
    m_loggedIn = false;
    if (!m_savePassword->isChecked()) {
        m_editPassword->clear();
        return;
    }
    const QString userName = m_editUser->currentText();
    // Only names in the list are looked up, so the store is not asked for each half-typed name.
    // For any other name the password field keeps its text.
    for (int i = 0; i < m_editUser->count(); ++i)
        if (m_editUser->itemText(i).compare(userName, Qt::CaseInsensitive) == 0) {
            m_editPassword->setText(RememberedPassword(userName));
            return;
        }
}

void TfmLoginProfileDialog::SectionChanged() {
    // Choosing the section already in force closes nothing. The session takes over another section
    // only in Login; here the old connection and the old login are dropped.
    if (m_editServer->currentText() == m_broker.IniSection()) return;
    m_loggedIn = false;
    Session().GetDispatchConnection().Close();
}

// Buttons ---------------------------------------------------------------------------------------

// A failure that no step handles (a transport that cannot be opened, a call the server refuses
// with an error) is shown and the form stays open.
void TfmLoginProfileDialog::ButtonClick(int index) {
    try {
        switch (index) {
        case btnEnter:
            if (Page() == pgLogin) {
                // Comes before the server is asked, so the name is kept in the history even when
                // the login is then refused.
                SaveHistory();
                if (m_mode == TLoginDialogMode::Confirm)
                    ConfirmStep();
                else if (Login())
                    Connecting();
            } else if (m_mode == TLoginDialogMode::Confirm) {
                ConfirmCall();
            } else {
                SelectProfile();
            }
            break;
        case btnBack:
            // Going back keeps m_loggedIn. If name, password and server stay unchanged, the next
            // Enter returns to the profiles without a second login.
            ShowPage(pgLogin);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        ErrorMsg(FailureText(e));
    }
}

QString TfmLoginProfileDialog::ServerError(const QString& fallback) {
    QString text;
    // Asking for the server's message can itself fail, for instance when the connection is gone.
    // The text of that failure is then shown, and the fallback serves when there is no text at
    // all.
    try {
        text = Session().GetLastServerError();
    } catch (const std::exception& e) {
        text = FailureText(e);
    }
    return text.isEmpty() ? fallback : text;
}

// Login ---------------------------------------------------------------------------------------------

bool TfmLoginProfileDialog::Login() {
    // The user changed nothing since the last accepted login: edits of the name, password or
    // server reset this flag.
    if (m_loggedIn) return true;
    // Draws the form at once, because the calls below block and would leave it half painted.
    repaint();
    TIntrConnectionBroker& session = Session();
    // Must come before opening the channel: it reads the section's properties and may change the
    // type, and with it the connection object that the next lines fetch.
    session.SetIniSection(m_editServer->currentText());
    {
        TWaitCursor wait;
        session.GetDispatchConnection().SetConnected(true);
    }
    // A transport may stay closed without throwing. The step then ends with no further message,
    // and the saved user name is dropped.
    if (!session.GetDispatchConnection().Connected()) {
        vSaveUserName.clear();
        return false;
    }
    Variant profileData;
    int result = 0;
    {
        TWaitCursor wait;
        result = session.LoginOnServer(m_editUser->currentText(), m_editPassword->text(), profileData);
    }
    // Zero means accepted. For any other value the server's own message is shown if it has one.
    if (result != 0) {
        ErrorMsg(ServerError(SLoginRefused));
        return false;
    }
    if (session.GetSimpleLogin() != LoginWithoutProfile) {
        m_profiles.LoadFromVariant(profileData);
        // Where the enterprise alone is the profile, an enterprise without roles is a valid choice
        // and stays.
        if (session.GetSimpleLogin() != LoginEnterpriseOnly) DropEnterprisesWithoutRoles(m_profiles);
        // Nothing to choose on the second page: the user is told why here, and the session the
        // server opened is closed again.
        if (!m_profiles.GetRootNode()->GetFirstChild()) {
            try {
                if (const auto server = session.GetAppServer().ToInterface<IDispatch>())
                    CallMemberOf<QzSession::Logout>(*server);
            } catch (const std::exception& e) {
                qWarning("Logout of a user without a profile: %s", qUtf8Printable(FailureText(e)));
            }
            ErrorMsg(SUserWithoutProfile);
            return false;
        }
        RefreshTreeView();
    }
    // Set only after all the steps have passed, so a failure at any of them makes the next Enter
    // repeat the whole login.
    m_loggedIn = true;
    return true;
}

void TfmLoginProfileDialog::Connecting() {
    // Three ways on: without profiles the dialog is finished, a choice already made by
    // RefreshTreeView is sent at once, and otherwise the user chooses on the second page.
    if (Session().GetSimpleLogin() == LoginWithoutProfile) {
        vSaveUserName = m_editUser->currentText();
        SetModalResult(mrOk);
    } else if (m_autoPick) {
        SelectProfile();
    } else {
        ShowPage(pgProfile);
    }
}

// Profiles --------------------------------------------------------------------------------------------

QTreeWidgetItem* TfmLoginProfileDialog::NewTreeItem(QTreeWidgetItem* parent, TQzProfileNode* node,
                                                    int image) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, node->ShownText());
    item->setToolTip(0, node->Hint());
    item->setIcon(0, QIcon(QPixmap::fromImage(m_images->Image(image))));
    // The item borrows a pointer to a node that m_profiles owns, so the tree has to be rebuilt
    // whenever the profiles are loaded again.
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
    return item;
}

void TfmLoginProfileDialog::AddTreeItems(QTreeWidgetItem* parent, TQzProfileNode* node, int image) {
    // Each level down takes the next picture: called with imRole for an enterprise, it gives roles
    // picture 1 and their members picture 2.
    for (TQzProfileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        AddTreeItems(NewTreeItem(parent, child, image), child, image + 1);
}

TQzProfileNode* TfmLoginProfileDialog::ItemNode(const QTreeWidgetItem* item) const {
    // No item gives no node, so callers can pass the current item without testing it first.
    return item ? static_cast<TQzProfileNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void TfmLoginProfileDialog::RefreshTreeView() {
    const int simpleLogin = Session().GetSimpleLogin();
    TQzProfileNode* root = m_profiles.GetRootNode();
    m_enterprise = m_role = nullptr;
    m_autoPick = false;
    // Clearing can report a change of the current row; the flag keeps TreeViewProfileChange from
    // reading nodes of the previous load.
    m_filling = true;
    m_tree->clear();
    m_filling = false;
    // Restoring the previous profile needs no tree. If both the enterprise and the role are still
    // offered, they are set here and Connecting skips the second page.
    if (!m_profileChanged && m_oldEnterpriseID != TGUID{} && m_oldRoleID != TGUID{}) {
        if (TQzProfileNode* enterprise = FindChild(root, m_oldEnterpriseID)) {
            m_enterprise = enterprise;
            m_singleEnterprise = true;
            if (TQzProfileNode* role = FindChild(enterprise, m_oldRoleID)) {
                m_role = role;
                m_autoPick = true;
            }
        }
        return;
    }
    m_singleEnterprise = ChildCount(root) == 1;
    m_filling = true;
    // With one enterprise its level is left out and the roles become the top rows. If it has a
    // single role as well, that one is taken and no rows are made.
    if (m_singleEnterprise && simpleLogin != LoginEnterpriseOnly) {
        m_enterprise = root->GetFirstChild();
        if (ChildCount(m_enterprise) == 1) {
            m_role = m_enterprise->GetFirstChild();
            m_autoPick = true;
        } else {
            for (TQzProfileNode* role = m_enterprise->GetFirstChild(); role; role = role->GetNextSibling())
                NewTreeItem(nullptr, role, imRole);
        }
        // Released before ShowTree, because selecting the first row there must reach
        // TreeViewProfileChange, which records the choice.
        m_filling = false;
        ShowTree(true);
        return;
    }
    for (TQzProfileNode* enterprise = root->GetFirstChild(); enterprise;
         enterprise = enterprise->GetNextSibling()) {
        QTreeWidgetItem* item = NewTreeItem(nullptr, enterprise, imEnterprise);
        if (simpleLogin != LoginEnterpriseOnly) AddTreeItems(item, enterprise, imRole);
    }
    // One enterprise in enterprise-only mode leaves nothing to choose. m_enterprise itself is set
    // by the selection that ShowTree makes next.
    m_autoPick = m_singleEnterprise && simpleLogin == LoginEnterpriseOnly;
    m_filling = false;
    ShowTree(simpleLogin == LoginEnterpriseOnly);
}

void TfmLoginProfileDialog::ShowTree(bool flat) {
    // A flat list has no branches to open, so the expand marks are dropped.
    m_tree->setRootIsDecorated(!flat);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setAllColumnsShowFocus(flat);
    m_tree->expandAll();
    // Selecting the first row gives the dialog a starting choice and lets UpdateButtons enable
    // Enter where that row can be chosen. An empty tree selects nothing.
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0)) {
        m_tree->setCurrentItem(first);
        m_tree->scrollToItem(first);
    }
}

void TfmLoginProfileDialog::TreeViewProfileChange() {
    const QTreeWidgetItem* item = m_tree->currentItem();
    TQzProfileNode* node = ItemNode(item);
    if (!node) return;
    // What a row means depends on the tree that was built. With several enterprises, a top row is
    // an enterprise and clears the role, while a row directly under it sets both. With one, the
    // rows are roles, or the enterprise itself in enterprise-only mode.
    if (!m_singleEnterprise) {
        if (item->parent()) {
            m_enterprise = ItemNode(item->parent());
            m_role = node;
        } else {
            m_enterprise = node;
            m_role = nullptr;
        }
    } else if (Session().GetSimpleLogin() == LoginEnterpriseOnly) {
        m_enterprise = node;
    } else {
        // The enterprise was already set by RefreshTreeView and does not change with the role.
        m_role = node;
    }
    m_tree->setToolTip(node->Hint());
}

bool TfmLoginProfileDialog::SelectionComplete() const {
    // For a confirmation the enterprise is fixed by the session, so the role alone decides.
    if (m_mode == TLoginDialogMode::Confirm) return m_role != nullptr;
    return m_enterprise && (m_role || Session().GetSimpleLogin() == LoginEnterpriseOnly);
}

void TfmLoginProfileDialog::SelectProfile() {
    // The current row is read once more before sending. Without one, as when the only role was
    // taken automatically, the values RefreshTreeView set are used.
    if (m_tree->currentItem()) TreeViewProfileChange();
    const bool enterpriseOnly = Session().GetSimpleLogin() == LoginEnterpriseOnly;
    if (!m_enterprise || (!m_role && !enterpriseOnly)) {
        ErrorMsg(SNoProfileChosen);
        return;
    }
    // With SimpleLogin 2 a role picked by a restore is not sent: the enterprise is the profile.
    const TQzProfileNode* role = enterpriseOnly ? nullptr : m_role;
    Session().SelectProfileOnServer(role ? role->GUID() : TGUID{}, m_enterprise->GUID(),
                                    role ? role->GetText() : QString(), m_enterprise->GetText());
    // Reached only if the server call did not throw; otherwise ButtonClick shows the error and the
    // dialog stays open with the name unsaved.
    vSaveUserName = m_editUser->currentText();
    SetModalResult(mrOk);
}

// Confirmation ------------------------------------------------------------------------------------

void TfmLoginProfileDialog::ConfirmStep() {
    const auto server = m_broker.GetAppServer().ToInterface<IDispatch>();
    if (!server) throw EDBClientError(QStringLiteral("Нет соединения с сервером приложений"));
    // The third argument is passed by reference and comes back holding the user's profiles, which
    // are read from args[2] below.
    auto args = MemberArgs<QzSession::CheckUserProfiles>(TDispArg(Variant(m_editUser->currentText())),
                                                         TDispArg(Variant(m_editPassword->text())),
                                                         TDispArg::ByRef(Variant()));
    bool accepted = false;
    {
        TWaitCursor wait;
        accepted = DispatchMember<QzSession::CheckUserProfiles>(*server, args).ToBool();
    }
    if (!accepted) {
        ErrorMsg(ServerError(SLoginRefused));
        return;
    }
    m_profiles.LoadFromVariant(args[2].value);
    PrepareProfiles();
    // The only role of the enterprise is used at once, without showing the second page.
    if (m_autoPick)
        ConfirmCall();
    else
        ShowPage(pgProfile);
}

// Only the roles of the session's enterprise are offered.
void TfmLoginProfileDialog::PrepareProfiles() {
    m_filling = true;
    m_tree->clear();
    m_filling = false;
    m_enterprise = m_role = nullptr;
    m_autoPick = false;
    // If the user has no profile in the session's enterprise, the tree stays empty, no role is set
    // and Enter stays disabled on the profile page.
    TQzProfileNode* enterprise = FindChild(m_profiles.GetRootNode(), m_broker.GetGUIDs(2));
    if (enterprise) {
        m_enterprise = enterprise;
        if (ChildCount(enterprise) == 1) {
            m_role = enterprise->GetFirstChild();
            m_autoPick = true;
        } else {
            m_filling = true;
            for (TQzProfileNode* role = enterprise->GetFirstChild(); role; role = role->GetNextSibling())
                NewTreeItem(nullptr, role, imRole);
            m_filling = false;
        }
    }
    ShowTree(true);
    // Selecting a row in ShowTree runs TreeViewProfileChange, which can take a top row for an
    // enterprise and clear the role. Here the top rows are roles, so the role is set again from
    // the current row.
    if (!m_autoPick) m_role = ItemNode(m_tree->currentItem());
}

void TfmLoginProfileDialog::ConfirmCall() {
    // The row chosen last decides; without rows the single role taken by PrepareProfiles is kept.
    if (m_tree->currentItem()) m_role = ItemNode(m_tree->currentItem());
    if (!m_role) {
        ErrorMsg(SNoProfileChosen);
        return;
    }
    const auto server = m_broker.GetAppServer().ToInterface<IDispatch>();
    if (!server) throw EDBClientError(QStringLiteral("Нет соединения с сервером приложений"));
    // Arguments count from 0. The action's type and code (2 and 3) and the last one (5) go by
    // reference, so the server can write to them; argument 5 is read after the call.
    auto args = MemberArgs<QzSession::ConfirmAction>(
        TDispArg(Variant(m_editUser->currentText())), TDispArg(Variant(m_editPassword->text())),
        TDispArg::ByRef(Variant(m_actionType)), TDispArg::ByRef(Variant(m_actionCode)),
        TDispArg(Variant(GUIDToString(m_role->GUID()))), TDispArg::ByRef(Variant()));
    bool confirmed = false;
    try {
        TWaitCursor wait;
        confirmed = DispatchMember<QzSession::ConfirmAction>(*server, args).ToBool();
    } catch (const std::exception& e) {
        // A failed call leaves the dialog open, so the user can try again. The server's message
        // comes first, and the text of the exception serves if there is none.
        ErrorMsg(ServerError(FailureText(e)));
        return;
    }
    // Confirmed needs both a true result and a value in the last argument. Anything else closes
    // the dialog as cancelled, without another try.
    SetModalResult(confirmed && !args[5].value.IsEmptyOrNull() ? mrOk : mrCancel);
}

// The service -------------------------------------------------------------------------------------

int TLoginDialogs::ShowLoginProfileDialog(TComponent* owner, TQzConnectionBroker& broker, bool profileChanged,
                                          const QString& oldSection) {
    TfmLoginProfileDialog form(broker, TLoginDialogMode::Login, ParentWindow(owner));
    // The old profile is read from the broker here, before the modal loop lets the user log in.
    form.PrepareLogin(profileChanged, oldSection);
    return form.ShowModal();
}

int TLoginDialogs::ShowConfirmActionDialog(TComponent* owner, TQzConnectionBroker& broker, int actionType,
                                           const QString& actionCode) {
    // Without a connection nothing can be confirmed, so the answer is a cancel and no dialog
    // appears.
    if (!broker.GetConnected()) return mrCancel;
    // Roles are chosen in mode 0 only. In the other modes the answer is mrOk at once, so callers
    // cannot take it to mean that a password was entered.
    if (broker.GetSimpleLogin() != 0) return mrOk;
    TfmLoginProfileDialog form(broker, TLoginDialogMode::Confirm, ParentWindow(owner));
    form.PrepareConfirm(actionType, actionCode);
    return form.ShowModal();
}

// Both passwords are references handed on to the change dialog, which may write to them.
bool TLoginDialogs::ShowChangePasswordDialog(TComponent* owner, QString& oldPassword, QString& newPassword) {
    return ExecuteChangePasswordDialog(ParentWindow(owner), oldPassword, newPassword);
}
