// The administration manager's main window, offscreen, over the store files of a temporary site:
// the edge cases of the stores, one row of the table each.

#include "AdminSite.h"
#include "AdminStartup.h"
#include "ProfileFile.h"
#include "fmProfileEdit.h"
#include "fmSysCorrect.h"
#include "fmUserMgr.h"

#include "QzNumerator.h"
#include "UserMgrViews.h"
#include "support/AdminToolSite.h"

#include <catalog/QzContents.h>
#include <coreui/ActnList.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/Forms.h>
#include <coreui/QzFileDialogs.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzTreeProfiles.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <srvcore/PasswordHash.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerSecurity.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <set>

namespace {

const QString Yes = QStringLiteral("Да");
const QString No = QStringLiteral("Нет");

// The save prompt answered with a chosen name; what it was asked is kept.
class TChosenFile : public TQzFileDialogService {
public:
    explicit TChosenFile(QString chosen) : m_chosen(std::move(chosen)) {}
    bool PromptSave(TQzFilePrompt& prompt, QWidget*) override {
        // Copied before the name is filled in, so Asked keeps the file name and filter that the
        // window proposed.
        Asked = prompt;
        prompt.FileName = m_chosen;
        return true;
    }
    TQzFilePrompt Asked;

private:
    QString m_chosen;
};

// Each node of the tree as "level:text" in tree order.
QStringList Outline(const TQzProfilesTree& tree) {
    QStringList lines;
    // A first node that is null or of another type ends the loop at once and gives an empty list.
    // Three levels are read, enterprise, role and member; deeper nodes would not show in the
    // outline.
    for (auto* e = dynamic_cast<TQzProfileNode*>(tree.GetFirst()); e; e = e->GetNextSibling()) {
        lines << QStringLiteral("0:") + e->GetText();
        for (auto* r = e->GetFirstChild(); r; r = r->GetNextSibling()) {
            lines << QStringLiteral("1:") + r->GetText();
            for (auto* m = r->GetFirstChild(); m; m = m->GetNextSibling())
                lines << QStringLiteral("2:") + m->GetText();
        }
    }
    return lines;
}

// Holds the edge cases as public methods, because the parameterized test below calls them through
// member pointers. The helpers write straight into the stores, and Window() creates the main
// window on its first call, so a case can fill the stores before the window reads them.
class UserManagerTest : public AdminToolSite {
protected:
    TQzAppServerSecurity& Security() { return Site().Security(); }

    TGUID Enterprise(const QString& name) {
        TGUID id;
        // The id goes in with its default value and comes back as that of the stored enterprise;
        // Role() and User() get theirs the same way.
        Security().EditEnterprise(name, QString(), 0, id);
        return id;
    }
    TGUID Role(const QString& name, const TGUID& enterprise) {
        TGUID id;
        Security().EditRole(name, QString(), enterprise, id);
        return id;
    }
    TGUID User(const QString& name, const QString& password) {
        TGUID id;
        // 0x7F is 127, the same value the new-user case below expects as every day of the week.
        Security().EditUser(name, password, QString(), 0, 0, 0, 0, 0, 0x7F, id);
        return id;
    }
    TfmUserManager& Window() {
        if (!m_window) {
            m_window = std::make_unique<TfmUserManager>(Site());
            // The hook answers that no server is running, so the outcome of a case does not depend
            // on one being found.
            m_window->ServerRunning = [] { return false; };
        }
        return *m_window;
    }
    // Stores a row whose data is plain text and no catalog: the store check is expected to judge a
    // row by its role and file name. A failed ASSERT_TRUE leaves only this helper, and the calling
    // case goes on.
    void SaveRoleRow(const TGUID& role, const QString& fileName) {
        QBuffer data;
        data.setData(QByteArrayLiteral("catalog"));
        ASSERT_TRUE(Site().Contents().SaveContents(role, fileName, &data, nullptr));
    }
    // The braced GUID texts of the nodes of the role's stored catalog.
    std::set<QString> StoredNodes(const TGUID& role) {
        std::set<QString> ids;
        // A role without a stored catalog gives an empty set, the same as a catalog without nodes.
        // Where the difference matters, a case asks the rows with Locate().
        auto catalog = Window().StoredRoleCatalog(role, Site().Applications().at(0));
        if (catalog)
            for (TCustomQzContentNode* node = catalog->GetFirst(); node; node = catalog->GetNext(node))
                ids.insert(GUIDToString(node->ID()));
        return ids;
    }
    // Runs AdminLogin() with one name and password. The first prompt fills them in and the second
    // returns false, like a user who gives up; the scripted "Да" accepts the offer to try again
    // that stands between them. Without the `prompted` flag a refused login would be tried again
    // with the same values. `asked` receives the dialogs shown on the way.
    bool LoginPasses(const QString& name, const QString& password, std::vector<TQzDialogRequest>& asked) {
        bool prompted = false;
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Yes)});
        const bool passed = AdminLogin(Security(), [&](const QString&, QString& n, QString& p) {
            if (prompted) return false;
            prompted = true;
            n = name;
            p = password;
            return true;
        });
        asked = answers.Requests();
        return passed;
    }

    void TearDown() override {
        // The window was built on Site(), which the base class destroys, so the window has to go
        // first.
        m_window.reset();
        AdminToolSite::TearDown();
    }

    std::unique_ptr<TfmUserManager> m_window;

public:
    // With the enterprise focused, a user's check box stands for all the roles of that enterprise.
    // The clerk is in two of them, and one unchecking has to end both memberships after a single
    // question.
    void UncheckingAtEnterpriseRemovesEveryRoleAfterOneQuestion() {
        const TGUID enterprise = Enterprise(QStringLiteral("Магазин"));
        const TGUID sales = Role(QStringLiteral("Продажи"), enterprise);
        const TGUID stock = Role(QStringLiteral("Склад"), enterprise);
        const TGUID user = User(QStringLiteral("clerk"), QStringLiteral("secret"));
        Security().AddUserToRole(user, sales, false);
        Security().AddUserToRole(user, stock, false);

        TfmUserManager& window = Window();
        ASSERT_TRUE(window.FocusProfile(enterprise));
        QTreeWidgetItem* row = window.UserLinkRow(user);
        ASSERT_TRUE(row);
        EXPECT_EQ(window.UserLinkState(user), lsEnterpriseIn);
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Yes)});
        // The window reacts inside this call: the question is asked and answered before the next
        // line runs, so the answer has to be scripted first.
        row->setCheckState(0, Qt::Unchecked);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Исключить пользователя clerk из Магазин?"));
        EXPECT_FALSE(Security().IsRoleMember(user, sales, enterprise));
        EXPECT_FALSE(Security().IsRoleMember(user, stock, enterprise));
        // Reads the state from the window again, to show that it follows the store after the
        // change.
        EXPECT_EQ(window.UserLinkState(user), lsEnterpriseOut);
        EXPECT_TRUE(window.Modified());
    }

    // Checks the application, unchecks one folder, then unchecks the application, and looks at the
    // stored catalog after each step. The first step stores all four nodes. The second leaves only
    // "Справочники", because "Документы" takes "Заказы" and "Счета" with it. The third removes the
    // stored row itself.
    void CheckingApplicationGivesWholeCatalogAndUncheckingDropsSubtree() {
        const TGUID role = Role(QStringLiteral("Продажи"), Enterprise(QStringLiteral("Магазин")));
        TfmUserManager& window = Window();
        ASSERT_TRUE(window.FocusProfile(role));
        EXPECT_TRUE(window.ContentsView()->isEnabled());
        QTreeWidgetItem* app = window.ApplicationRow(AppFileName);
        ASSERT_TRUE(app);
        app->setCheckState(0, Qt::Checked);
        EXPECT_EQ(StoredNodes(role), (std::set<QString>{GUIDToString(m_documents), GUIDToString(m_orders), GUIDToString(m_invoices),
                                          GUIDToString(m_references)}));
        EXPECT_TRUE(app->isExpanded());

        QTreeWidgetItem* documents = window.NodeRow(app, m_documents);
        ASSERT_TRUE(documents);
        documents->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(StoredNodes(role), (std::set<QString>{GUIDToString(m_references)}));
        // The state map: the catalog's 32-bit value, then one byte per node in tree order.
        TContentDataLink& rows = Site().Contents().Contents();
        // Locate() also makes the row current, and GetFields() below reads from the current row.
        ASSERT_TRUE(rows.Locate(role, AppFileName));
        // mid(4) skips the 32-bit value. The four bytes left belong to "Документы", "Заказы",
        // "Счета" and "Справочники": 0 for the three that were dropped, 2 for the one that stayed.
        // The length is given because the literal starts with a zero byte and would otherwise be
        // read as an empty string.
        EXPECT_EQ(rows.GetFields(4)->AsBytes().mid(4), QByteArray("\0\0\0\2", 4));

        app->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(rows.Locate(role, AppFileName));
        EXPECT_EQ(app->childCount(), 0);
    }

    void BuiltInAdministratorCannotBeDeletedNorListedForMembership() {
        const TGUID role = Role(QStringLiteral("Продажи"), Enterprise(QStringLiteral("Магазин")));
        User(QStringLiteral("clerk"), QStringLiteral("secret"));
        TfmUserManager& window = Window();
        window.Pages()->setCurrentIndex(0);
        window.UsersGrid()->setCurrentItem(window.UserRow(ADMIN_GUID));
        window.UpdateActions();
        EXPECT_FALSE(window.Action(QStringLiteral("actDeleteUser"))->isEnabled());
        // No answers are scripted, since no question may come. DeleteUser() is called directly,
        // past the disabled action, to show that the method itself leaves this account alone.
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        window.DeleteUser();
        EXPECT_TRUE(answers.Requests().empty());
        EXPECT_TRUE(window.UserRow(ADMIN_GUID));
        // The two accounts are the built-in administrator and clerk. The membership list below has
        // one row, because it leaves the administrator out.
        EXPECT_EQ(window.UsersFooter()->text(), QStringLiteral("Всего 2 записей"));

        ASSERT_TRUE(window.FocusProfile(role));
        EXPECT_FALSE(window.UserLinkRow(ADMIN_GUID));
        EXPECT_EQ(window.UserLinksView()->topLevelItemCount(), 1);
    }

    // Puts faulty rows beside good ones, runs the check, and runs it again to show that nothing is
    // left to repair. The summary counts 1 membership, that of the deleted clerk, 1 role,
    // "Сирота", and 2 catalogs: GONE.SVR, which has no file, and the shop.svr row of the orphaned
    // role, whose file exists but whose role goes.
    void StoreCheckRemovesDanglingRowsAndKeepsOtherExtensions() {
        const TGUID role = Role(QStringLiteral("Продажи"), Enterprise(QStringLiteral("Магазин")));
        const TGUID gone = Enterprise(QStringLiteral("Закрытый"));
        const TGUID orphan = Role(QStringLiteral("Сирота"), gone);
        // The enterprise goes without its roles, as an older program could leave it.
        ASSERT_TRUE(Security().Enterprises().Locate(gone));
        // Delete() takes the row that Locate() has just made current. It works on the table itself
        // and so leaves the role of that enterprise behind, which is the fault wanted here.
        Security().Enterprises().Delete(true);
        SaveRoleRow(role, AppFileName);
        SaveRoleRow(role, QStringLiteral("GONE.SVR"));
        // The catalog folder gets no file of this name either, but the extension is not that of an
        // application catalog, so the check has to leave the row alone.
        SaveRoleRow(role, QStringLiteral("OTHER.XYZ"));
        SaveRoleRow(orphan, AppFileName);
        // A member whose account went, as an older program could leave it.
        const TGUID clerk = User(QStringLiteral("clerk"), QStringLiteral("secret"));
        Security().AddUserToRole(clerk, role, false);
        ASSERT_TRUE(Security().Users().Locate(clerk));
        // Deleted from the table directly, like the enterprise above, so that the membership row
        // stays and points to no account.
        Security().Users().Delete(true);

        TfmSysTableCorrect dialog(Security(), Site().Contents(), ContentsFolder());
        dialog.Start();
        EXPECT_EQ(dialog.Summary()->text(),
                  QStringLiteral("Удалено ссылок на отсутствующие учетные записи и профили: 1\n"
                                 "Удалено профилей без домена: 1\n"
                                 "Удалено содержаний без профиля или без файла приложения: 2"));
        EXPECT_TRUE(dialog.Summary()->isVisibleTo(&dialog));
        EXPECT_FALSE(Security().IsRoleMember(clerk, role, TGUID()));
        EXPECT_EQ(dialog.Label()->text(), QStringLiteral("Проверка завершена"));
        EXPECT_FALSE(dialog.btStart()->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.btCancel()->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.ProgressBar()->value(), dialog.ProgressBar()->maximum());
        EXPECT_TRUE(dialog.ModifiedStores());

        EXPECT_FALSE(Security().Roles().Locate(orphan));
        EXPECT_TRUE(Security().Roles().Locate(role));
        TContentDataLink& rows = Site().Contents().Contents();
        EXPECT_TRUE(rows.Locate(role, AppFileName));
        EXPECT_FALSE(rows.Locate(role, QStringLiteral("GONE.SVR")));
        EXPECT_TRUE(rows.Locate(role, QStringLiteral("OTHER.XYZ")));
        EXPECT_FALSE(rows.Locate(orphan, AppFileName));

        // A fresh dialog over the repaired stores. A check that finds nothing must also report the
        // stores as unmodified.
        TfmSysTableCorrect again(Security(), Site().Contents(), ContentsFolder());
        again.Start();
        EXPECT_EQ(again.Summary()->text(), QStringLiteral("Ошибок не найдено: все записи на месте."));
        EXPECT_FALSE(again.ModifiedStores());
    }

    // The built-in enterprise is stored as "VORNA Domain" and shown as "Домен VORNA". The first
    // edit changes only the hint, and the shown name it hands back must not replace the stored
    // one. The second edit brings a different name, which is stored and from then on shown
    // unchanged.
    void BuiltInEnterpriseIsShownInRussianAndKeepsItsStoredName() {
        TfmUserManager& window = Window();
        ASSERT_TRUE(window.FocusProfile(CONTROLLING_GUID));
        EXPECT_EQ(window.ProfilesView()->currentItem()->text(0), QStringLiteral("Домен VORNA"));
        EXPECT_EQ(window.ProfilesView()->headerItem()->text(0), QStringLiteral("Наименование"));
        // OK with the name as shown keeps the stored one, which peers know the enterprise by.
        QString shown;
        // Takes the place of the dialog: returning true means OK, and the window saves what the
        // function left in `values`.
        window.ProfileDialog = [&](TProfileDialogValues& values) {
            shown = values.Name;
            values.Hint = QStringLiteral("Служебный домен");
            return true;
        };
        window.EditEnterprise();
        EXPECT_EQ(shown, QStringLiteral("Домен VORNA"));
        // GetName() and GetHint() read the current row, so the enterprise is located again after
        // each edit.
        ASSERT_TRUE(Security().Enterprises().Locate(CONTROLLING_GUID));
        EXPECT_EQ(Security().Enterprises().GetName(), QStringLiteral("VORNA Domain"));
        EXPECT_EQ(Security().Enterprises().GetHint(), QStringLiteral("Служебный домен"));
        // A name the user types is stored as typed.
        window.ProfileDialog = [](TProfileDialogValues& values) {
            values.Name = QStringLiteral("Управление");
            return true;
        };
        window.EditEnterprise();
        ASSERT_TRUE(Security().Enterprises().Locate(CONTROLLING_GUID));
        EXPECT_EQ(Security().Enterprises().GetName(), QStringLiteral("Управление"));
        EXPECT_EQ(window.ProfilesView()->currentItem()->text(0), QStringLiteral("Управление"));
    }

    // Presses the help button twice. Without a help file a message must appear and nothing may
    // open; with an empty svr.chm in the help folder that file must open at context 103. The
    // message spells the name Svr.chm and the file is svr.chm, so the search has to ignore case.
    void HelpOpensTheServersHelpFileOrSaysItIsNotInstalled() {
        TfmProfileDialog dialog;
        QPushButton* help = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Справка")) help = button;
        ASSERT_TRUE(help);
        QString opened;
        // Notes the file name and context as one text, such as "svr.chm#103", instead of opening a
        // help viewer.
        SetApplicationHelp([&](const QString& file, int, const QVariant& context) {
            opened = QFileInfo(file).fileName() + u'#' + context.toString();
        });
        {
            // The block ends the scripted answer, so the second click below runs without one: it
            // should open the file and show no message.
            TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
            help->click();
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text,
                      QStringLiteral("Справка не установлена: файл справки Svr.chm не найден в папке справки."));
            EXPECT_TRUE(opened.isEmpty());
        }
        const QString folder = DeskClientSettings().GetPaths(fdHelp);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("svr.chm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        help->click();
        // The handler holds a reference to `opened`, so it is removed while that string still
        // lives.
        SetApplicationHelp(nullptr);
        EXPECT_EQ(opened, QStringLiteral("svr.chm#103"));
    }

    // Saves a role, then its whole enterprise to the same file, then tries a folder that does not
    // exist, and last looks at the command with nothing focused. A saved role brings along the
    // enterprise above it and the members under it.
    void ProfileIsWrittenToTheChosenFileAndReadsBack() {
        const TGUID enterprise = Enterprise(QStringLiteral("Магазин"));
        const TGUID sales = Role(QStringLiteral("Продажи/опт"), enterprise);
        Role(QStringLiteral("Склад"), enterprise);
        Security().AddUserToRole(User(QStringLiteral("clerk"), QStringLiteral("secret")), sales, false);
        const QString file = Path(QStringLiteral("profiles/sales.prf"));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("profiles"))));
        // A file of that name is replaced whole.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
        old.close();

        // The test keeps its own pointer to the service, because it reads Asked after the window
        // has used the prompt.
        auto chosen = std::make_shared<TChosenFile>(file);
        SetQzFileDialogs(chosen);
        TfmUserManager& window = Window();
        ASSERT_TRUE(window.FocusProfile(sales));
        window.UpdateActions();
        TCustomAction* save = window.Action(QStringLiteral("actSaveProfileToFile"));
        ASSERT_TRUE(save->isVisible() && save->isEnabled());
        // The window may ask nothing about the file that already exists, so no answer is scripted.
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        save->trigger();
        EXPECT_TRUE(answers.Requests().empty());
        // The proposed name is the role's with "/" replaced by "_", since a file name cannot hold
        // a slash. Inside the file the role keeps its name as it is, as the outline below shows.
        EXPECT_EQ(chosen->Asked.FileName, QStringLiteral("Продажи_опт.prf"));
        EXPECT_EQ(chosen->Asked.Filter, QStringLiteral("Профили (*.prf)|*.prf"));
        TQzProfilesTree written;
        written.LoadFromFile(file);
        EXPECT_EQ(Outline(written), QStringList({QStringLiteral("0:Магазин"), QStringLiteral("1:Продажи/опт"), QStringLiteral("2:clerk")}));

        // An enterprise: every role of it.
        ASSERT_TRUE(window.FocusProfile(enterprise));
        save->trigger();
        written.LoadFromFile(file);
        // Tree order puts clerk directly under his role, before the next role. "Склад" has no
        // members and still appears, with no line of level 2 after it.
        EXPECT_EQ(Outline(written),
                  QStringList({QStringLiteral("0:Магазин"), QStringLiteral("1:Продажи/опт"), QStringLiteral("2:clerk"), QStringLiteral("1:Склад")}));

        // A folder that is not there: the user reads which file, not where; nothing is written.
        SetQzFileDialogs(std::make_shared<TChosenFile>(Path(QStringLiteral("missing/shop.prf"))));
        // One Enter closes the error message; the scope above has no answers to give.
        TQzDialogAnswerScope error({TQzDialogAnswer::Enter()});
        save->trigger();
        ASSERT_EQ(error.Requests().size(), 1u);
        EXPECT_EQ(error.Requests()[0].Text, QStringLiteral("Файл «shop.prf» не создан: папка недоступна для записи."));
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("missing/shop.prf"))));
        // Takes the test's service away again, so that it does not stay set for the cases that run
        // later.
        SetQzFileDialogs(nullptr);

        // Nothing focused: nothing to write, the command is not offered.
        window.ProfilesView()->setCurrentItem(nullptr);
        window.UpdateActions();
        EXPECT_FALSE(save->isEnabled());
    }

    // For an account that is not the built-in administrator the right, a wrong and an empty
    // password must all end in refusal with the offer to try again. The administrator passes at
    // the first prompt and is asked nothing.
    void OnlyTheBuiltInAdministratorLogsIn() {
        User(QStringLiteral("clerk"), QStringLiteral("secret"));
        std::vector<TQzDialogRequest> asked;
        for (const QString& password : {QStringLiteral("secret"), QStringLiteral("wrong"), QString()}) {
            EXPECT_FALSE(LoginPasses(QStringLiteral("clerk"), password, asked)) << password.toStdString();
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_TRUE(asked[0].Text.contains(QStringLiteral("Попытаться еще раз ?")));
        }
        // `asked` still holds the dialog of the empty password, the last round of the loop, so the
        // login with the right password is repeated before its wording is read.
        EXPECT_FALSE(LoginPasses(QStringLiteral("clerk"), QStringLiteral("secret"), asked));
        EXPECT_TRUE(asked[0].Text.startsWith(QStringLiteral("Пользователь clerk не является Администратором !")));
        EXPECT_TRUE(LoginPasses(QStringLiteral("admin"), AdminPassword, asked));
        EXPECT_TRUE(asked.empty());
    }

    // Goes through two edits and one new account, with UserDialog standing in for the real dialog.
    // The first edit changes only the hint and leaves the password blank, after which "secret"
    // must still be accepted. The second sets a password together with PasswordChanged, and from
    // then on "newer" is the one that counts.
    void UserDialogNeverShowsThePasswordAndBlankKeepsIt() {
        const TGUID user = User(QStringLiteral("clerk"), QStringLiteral("secret"));
        TfmUserManager& window = Window();
        window.Pages()->setCurrentIndex(0);
        window.UsersGrid()->setCurrentItem(window.UserRow(user));
        // Starts with a text that is not empty, so the isEmpty() check below fails if the dialog
        // function was never called.
        QString shown = QStringLiteral("untouched");
        window.UserDialog = [&](TUserParams& params, bool isAdmin) {
            shown = params.Password;
            EXPECT_FALSE(isAdmin);
            params.Hint = QStringLiteral("кассир");
            return true;
        };
        window.EditUser();
        EXPECT_TRUE(shown.isEmpty());
        TGUID id;
        int weight = 0;
        Variant profile;
        QString error, hint;
        // One call checks both results of the edit: the old password still passes, and the hint
        // that comes back is the new one.
        EXPECT_TRUE(Security().CheckUser(QStringLiteral("clerk"), QStringLiteral("secret"), id, weight, profile,
                                         error, hint));
        EXPECT_EQ(hint, QStringLiteral("кассир"));

        window.UserDialog = [](TUserParams& params, bool) {
            params.Password = QStringLiteral("newer");
            params.PasswordChanged = true;
            return true;
        };
        window.EditUser();
        EXPECT_TRUE(Security().CheckUser(QStringLiteral("clerk"), QStringLiteral("newer"), id, weight, profile,
                                         error, hint));
        ASSERT_TRUE(Security().Users().Locate(user));
        // The password typed in the dialog must reach the store as a hash and not as plain text.
        EXPECT_TRUE(IsPasswordHash(Security().Users().GetFields(ufPassword)->AsString()));

        // A new user: weight -1 and every day of the week, stored under a new ID.
        window.UserDialog = [](TUserParams& params, bool) {
            EXPECT_EQ(params.Weight, -1);
            EXPECT_EQ(params.DayFlags, 127);
            params.Name = QStringLiteral("stock");
            return true;
        };
        window.NewUser();
        EXPECT_EQ(window.UsersGrid()->currentItem()->text(0), QStringLiteral("stock"));
    }

    // Another program holding the counters: stepping says why in Russian and issues nothing; the
    // value not issued is the next one once the store is free.
    void ALockedCounterStoreSaysWhyAndIssuesNothing() {
        QString code = QStringLiteral("ORDER");
        ASSERT_TRUE(Site().Numerator().SetCounter(code, QStringLiteral("Заказы"), QStringLiteral("1"), QString(),
                                                  QString(), ctNumeric, 1, false));
        TfmUserManager& window = Window();
        window.Pages()->setCurrentIndex(UserMgrViews::pgCounters);
        window.CounterPages()->setCurrentIndex(UserMgrViews::cpCounters);
        window.ReloadCounters();
        window.UpdateActions();
        // This is the counter set above, in the first row; the step below acts on the current row.
        window.CountersGrid()->setCurrentItem(window.CountersGrid()->topLevelItem(0));
        TCustomAction* step = window.Action(QStringLiteral("actGetCounter"));
        ASSERT_TRUE(step->isEnabled());
        {
            // Holding counters.lock here plays the other program. tryLock(0) does not wait, so a
            // lock that is already taken fails the test at once. The end of the block releases the
            // lock before the second step.
            QLockFile other(SecurityFilePath(QStringLiteral("counters.lock")));
            ASSERT_TRUE(other.tryLock(0));
            TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
            step->trigger();
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text,
                      QStringLiteral("Счетчики сейчас заняты другой программой. Значение не выдано; повторите позднее."));
        }
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        step->trigger();
        ASSERT_EQ(answers.Requests().size(), 1u);
        // The answer is "1" and not "2", which shows that the refused step used up no value. The
        // grid row below must show the same number.
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("1"));
        EXPECT_EQ(window.CountersGrid()->topLevelItem(0)->text(5), QStringLiteral("1"));
    }
};

// One row of the table: the name shown for the test and the fixture method to run. GoogleTest puts
// the name into the test's own name, so it may hold only letters, digits and underscores.
struct EdgeCase {
    const char* Name;
    void (UserManagerTest::*Run)();
};

// GoogleTest finds this function through the argument's namespace and prints the name; without it
// a failure would show the bytes of the struct.
void PrintTo(const EdgeCase& edgeCase, std::ostream* out) {
    *out << edgeCase.Name;
}

// Adds the parameter to the fixture. The member pointers belong to UserManagerTest and can be
// called on this class because it derives from it.
class UserManagerEdgeCases : public UserManagerTest, public ::testing::WithParamInterface<EdgeCase> {};

// GoogleTest makes a new fixture object for each row, with its own SetUp() and TearDown(), so a
// case starts with a new site and without a window.
TEST_P(UserManagerEdgeCases, Holds) {
    (this->*GetParam().Run)();
}

// A new case needs a public method above and a row here; a method without a row compiles but does
// not run. The last argument takes the test's name from the row, which gives
// Stores/UserManagerEdgeCases.Holds/StoreCheck for example, so two rows must not share a name.
INSTANTIATE_TEST_SUITE_P(
    Stores, UserManagerEdgeCases,
    ::testing::Values(
        EdgeCase{"UncheckAtEnterprise", &UserManagerTest::UncheckingAtEnterpriseRemovesEveryRoleAfterOneQuestion},
        EdgeCase{"ApplicationCatalog", &UserManagerTest::CheckingApplicationGivesWholeCatalogAndUncheckingDropsSubtree},
        EdgeCase{"BuiltInAdministrator", &UserManagerTest::BuiltInAdministratorCannotBeDeletedNorListedForMembership},
        EdgeCase{"StoreCheck", &UserManagerTest::StoreCheckRemovesDanglingRowsAndKeepsOtherExtensions},
        EdgeCase{"BuiltInEnterpriseName", &UserManagerTest::BuiltInEnterpriseIsShownInRussianAndKeepsItsStoredName},
        EdgeCase{"Help", &UserManagerTest::HelpOpensTheServersHelpFileOrSaysItIsNotInstalled},
        EdgeCase{"ProfileFile", &UserManagerTest::ProfileIsWrittenToTheChosenFileAndReadsBack},
        EdgeCase{"AdministratorLoginOnly", &UserManagerTest::OnlyTheBuiltInAdministratorLogsIn},
        EdgeCase{"UserPasswords", &UserManagerTest::UserDialogNeverShowsThePasswordAndBlankKeepsIt},
        EdgeCase{"LockedCounters", &UserManagerTest::ALockedCounterStoreSaysWhyAndIssuesNothing}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.Name); });

} // namespace
