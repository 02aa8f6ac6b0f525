// The console's main window against the real ServerHost of a demo site: the first connection by
// the /server switch, the offline start when it fails, the refused reconnect while a document
// window is open, the lost connection, and the close question.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/ClosedPort.h"
#include "support/LayoutFileScope.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <widgets/BarManager.h>
#include <AddToFavoritesDialog.h>
#include <Cockpit.h>
#include <ConsoleServices.h>
#include <ContentsPane.h>
#include <ContentsServices.h>
#include <HistoryList.h>
#include <ProgramsPages.h>

#include <catalog/QzContents.h>
#include <catalogui/ContentsClasses.h>
#include <corelib/ConsoleActions.h>
#include <modkit/fmFormBase.h>
#include <support/ModalDriver.h>

#include <coreui/QzDialogAnswers.h>

#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const QString UserName = Q("ivanova");
const QString UserPassword = Q("продавец-1");
const QString AdminPassword = Q("admin-1");

// Plays the user for the boxes the test expects next; an unexpected box raises.
class UserAnswers {
public:
    UserAnswers()
        : m_scope([this](const TQzDialogRequest& request) {
              if (m_next.empty()) throw std::runtime_error("unexpected box: " + request.Text.toStdString());
              const TQzDialogAnswer answer = m_next.front();
              m_next.pop_front();
              return answer;
          }) {}
    void Answer(const TQzDialogAnswer& answer) { m_next.push_back(answer); }
    const std::vector<TQzDialogRequest>& Requests() const { return m_scope.Requests(); }

private:
    std::deque<TQzDialogAnswer> m_next;
    TQzDialogAnswerScope m_scope;
};

class CockpitWindow : public ::testing::Test {
protected:
    void SetUp() override {
        site.InstallDemo(AdminPassword, UserPassword);
        const quint16 port = site.StartOnFreePort();
        servers.Write({Q("[Демо]"), Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=%1").arg(port),
                       Q("TlsCaFile=") + site.Path(Q("Bin/ServerHost.crt")), Q("ConnectName=CT_BROKER"),
                       Q("[Закрыт]"), Q("ConnectionType=2"), Q("Host=localhost"),
                       Q("Port=%1").arg(ClosedPort()), Q("ConnectName=CT_BROKER")});
        SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
        GetBrokerEntry()->GetDispatchConnection().SetCallTimeoutMs(300000);
        // The description is read afresh: an earlier test's site had another port and certificate.
        GetBrokerEntry()->SetIniSection(QString());
    }

    void TearDown() override {
        EndTestSession();
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    static QString ItemCaption(TCockpit& cockpit, const QString& name) {
        auto* item = cockpit.findChild<TBarItem*>(name);
        return item ? item->Caption() : Q("<нет элемента>");
    }

    // A document window listed in the history, as a module's form is.
    static QWidget* OpenDocumentWindow(TCockpit& cockpit) {
        auto* form = new QWidget;
        form->setWindowTitle(Q("Остатки"));
        cockpit.Desktop()->addSubWindow(form)->show();
        cockpit.History()->AddForm(form);
        return form;
    }

    TServerProcess site;
    TServersFile servers;
    LayoutFileScope layout;
};

TEST_F(CockpitWindow, ConnectsByTheSwitchAndShowsTheSession) {
    UserAnswers answers;
    TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=\"Демо\"")});
    EXPECT_EQ(cockpit.AppServerCaption(), OfflineCaption);
    cockpit.Start();
    ASSERT_TRUE(cockpit.IsConnected()) << site.Output().toStdString();
    EXPECT_EQ(cockpit.AppServerCaption(), Q("Демо"));
    EXPECT_EQ(cockpit.ContentsPane()->windowTitle(), Q("Содержание : Демо"));
    // The pane opened itself on the empty desktop: the status names the active window.
    EXPECT_TRUE(cockpit.IsContentsVisible());
    EXPECT_EQ(cockpit.StatusText(), cockpit.ContentsPane()->windowTitle());
    EXPECT_EQ(ItemCaption(cockpit, CurrentUserItemName), GetActiveUserName());
    EXPECT_FALSE(GetActiveUserName().isEmpty());
    EXPECT_EQ(ItemCaption(cockpit, CurrentRoleItemName), GetActiveProfileString());
    EXPECT_TRUE(answers.Requests().empty());

    // Only the catalog pane open: connecting again goes ahead.
    cockpit.ConnectToServer(Q("Демо"));
    EXPECT_TRUE(cockpit.IsConnected());

    // A document window open: refused with a warning, the session kept.
    OpenDocumentWindow(cockpit);
    ASSERT_TRUE(cockpit.HasDocumentWindows());
    answers.Answer(TQzDialogAnswer::Enter());
    cockpit.ConnectToServer(Q("Закрыт"));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests().at(0).Text, CloseWindowsFirstText);
    EXPECT_TRUE(cockpit.IsConnected());
    EXPECT_EQ(cockpit.AppServerCaption(), Q("Демо"));

    // The broker loses the session: the warning, then the offline status.
    answers.Answer(TQzDialogAnswer::Enter());
    cockpit.ServerDisconnected();
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests().at(1).Text, ConnectionLostText);
    EXPECT_FALSE(cockpit.IsConnected());
    EXPECT_EQ(cockpit.AppServerCaption(), OfflineCaption);
}

TEST_F(CockpitWindow, FavouritesOfTheDescriptionArePlacedThroughTheConsolesDialog) {
    UserAnswers answers;
    TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=Демо")});
    cockpit.Start();
    ASSERT_TRUE(cockpit.IsConnected()) << site.Output().toStdString();
    // A document of the first application catalog.
    TCustomQzDocumentNode* document = nullptr;
    const auto& contents = cockpit.ContentsPane()->Contents();
    for (int g = 0; g < contents->GroupCount() && !document; ++g)
        for (int p = 0; p < contents->GetGroup(g)->GetPageCount() && !document; ++p) {
            auto* page = dynamic_cast<TContentsFileNodePage*>(contents->GetGroup(g)->GetPages(p)->GetObjectInstance());
            if (!page) continue;
            for (TCustomQzNode* node = page->GetContents()->GetFirst(); node && !document;
                 node = page->GetContents()->GetNext(node))
                document = dynamic_cast<TCustomQzDocumentNode*>(node);
        }
    ASSERT_NE(document, nullptr);

    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmAddToFavorities*>(window);
        ASSERT_NE(dialog, nullptr);
        dialog->edtCaption()->setText(Q("Мой документ"));
        dialog->ButtonsPanel()->ButtonControl(0)->click();
    });
    cockpit.AddToFavorites(document);
    TQzContents saved;
    saved.LoadFromFile(FavoritesFileName(Q("Демо")));
    auto* favourite = dynamic_cast<TQzFavNode*>(saved.GetFirst());
    ASSERT_NE(favourite, nullptr);
    EXPECT_EQ(favourite->GetText(), Q("Мой документ"));
    EXPECT_EQ(favourite->GetNodeID(), document->ID());
}

TEST_F(CockpitWindow, StartsOfflineQuietlyWhenTheSwitchedServerIsDown) {
    UserAnswers answers;
    TCockpit cockpit(nullptr, {Q("Cockpit"), Q("-SERVER=Закрыт")});
    cockpit.Start();
    EXPECT_FALSE(cockpit.IsConnected());
    EXPECT_EQ(cockpit.AppServerCaption(), OfflineCaption);
    EXPECT_TRUE(answers.Requests().empty());

    // An interactive connect that fails raises, and the previous server caption stays.
    EXPECT_ANY_THROW(cockpit.ConnectToServer(Q("Закрыт")));
    EXPECT_EQ(cockpit.AppServerCaption(), OfflineCaption);
    EXPECT_FALSE(cockpit.IsConnected());
}

TEST_F(CockpitWindow, FormsThatConnectByThemselvesAreReplacedByTheConsolesConnect) {
    UserAnswers answers;
    TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=Закрыт")});
    cockpit.Start();
    ASSERT_FALSE(cockpit.IsConnected());
    bool allow = true;
    cockpit.BeforeGlobalConnect(allow);
    EXPECT_FALSE(allow);
}

TEST_F(CockpitWindow, CloseQuestionOnlyWithListedWindows) {
    UserAnswers answers;
    TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=Демо")});
    cockpit.Start();
    ASSERT_TRUE(cockpit.IsConnected());
    // The pane in the work space counts: the question is asked.
    ASSERT_TRUE(cockpit.IsContentsVisible());
    answers.Answer(TQzDialogAnswer::Enter());
    EXPECT_FALSE(cockpit.CloseQuery());
    cockpit.SetContentsVisible(false);
    // Nothing listed: no question, and the session closes.
    EXPECT_TRUE(cockpit.CloseQuery());
    EXPECT_EQ(answers.Requests().size(), 1u);
    EXPECT_FALSE(cockpit.IsConnected());
    EXPECT_FALSE(IsGlobalAppServerConnected());

    cockpit.ConnectToServer(Q("Демо"));
    OpenDocumentWindow(cockpit);
    answers.Answer(TQzDialogAnswer::Enter()); // the default button is "Нет"
    EXPECT_FALSE(cockpit.CloseQuery());
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests().at(1).Text, CloseQuestionText);
    EXPECT_TRUE(cockpit.IsConnected());
    EXPECT_EQ(cockpit.History()->Count(), 1);

    answers.Answer(TQzDialogAnswer::Press(Q("Да")));
    EXPECT_TRUE(cockpit.CloseQuery());
    EXPECT_EQ(cockpit.History()->Count(), 0);
    EXPECT_FALSE(cockpit.IsConnected());
    EXPECT_TRUE(cockpit.History()->ReopenContents());
}

// A window with unsaved work: asked before the console closes or ends its session, it keeps
// the user where he is while `stay` holds.
class UnsavedWorkForm : public TfmConsoleFormBase {
public:
    bool SettleUnsavedWork() override {
        ++asked;
        return !stay;
    }
    bool stay = true;
    int asked = 0;
};

TEST_F(CockpitWindow, AWindowWithUnsavedWorkIsAskedBeforeTheSessionOrTheConsoleEnds) {
    UserAnswers answers;
    TCockpit cockpit(nullptr, {Q("Cockpit"), Q("/server=Демо")});
    cockpit.Start();
    ASSERT_TRUE(cockpit.IsConnected());
    auto* form = new UnsavedWorkForm;
    form->setWindowTitle(Q("Пользователи"));
    cockpit.Desktop()->addSubWindow(form)->show();
    cockpit.History()->AddForm(form);
    const int windows = cockpit.History()->Count();

    // "Автономная работа": the window keeps the session.
    Variant params = Variant::Null();
    cockpit.Services()->ExecuteAction(actDisconnect, params);
    EXPECT_EQ(form->asked, 1);
    EXPECT_TRUE(cockpit.IsConnected());

    // Closing the console: asked after the console's own question, and it stays open.
    answers.Answer(TQzDialogAnswer::Press(Q("Да")));
    EXPECT_FALSE(cockpit.CloseQuery());
    EXPECT_EQ(form->asked, 2);
    EXPECT_TRUE(cockpit.IsConnected());
    EXPECT_EQ(cockpit.History()->Count(), windows);

    // Settled: the session ends (the console says so, a window being open).
    form->stay = false;
    answers.Answer(TQzDialogAnswer::Enter());
    cockpit.Services()->ExecuteAction(actDisconnect, params);
    EXPECT_EQ(form->asked, 3);
    EXPECT_FALSE(cockpit.IsConnected());
    EXPECT_EQ(answers.Requests().size(), 2u);
}

} // namespace

namespace {

TEST_F(CockpitWindow, AFailedInteractiveLoginShowsTheErrorAndStartsOffline) {
    UserAnswers answers;
    SetLoginService(std::make_shared<TCredentialsLogin>(UserName, Q("не тот пароль")));
    // No switch and no AutoConnect: the login runs on the description the user had chosen.
    GetBrokerEntry()->SetIniSection(Q("Демо"));
    TCockpit cockpit(nullptr, {Q("Cockpit")});
    answers.Answer(TQzDialogAnswer::Enter());
    cockpit.Start();
    EXPECT_FALSE(cockpit.IsConnected());
    EXPECT_EQ(cockpit.AppServerCaption(), OfflineCaption);
    EXPECT_NE(cockpit.StatusText(), ConnectingText);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests().at(0).Text.contains(Q("Доступ к серверу приложений запрещен")))
        << answers.Requests().at(0).Text.toStdString();
}

} // namespace
