// The windowed server in this process on a site of the test's own, its windows real widgets on
// the offscreen platform (which has no tray, so the main window shows at start), and real
// clients on a loopback port: the connections window lists them and disconnects one, the main
// window shows their sessions and disconnects one, the tray menu and the main window's commands
// do what they say, and the exit command stops the server in order.

#include "QzQuarvoServer2.h"
#include "QzScktForm.h"
#include "QzScktMain.h"
#include "RDMSharedObject.h"
#include "ServerLog.h"
#include "ServerWindowed.h"
#include "SvrTray.h"
#include "fmServer.h"
#include "frmAbout.h"
#include "frmAppSetup.h"
#include "frmImpLoad.h"

#include "support/EventLoopWait.h"
#include "support/ModalDriver.h"
#include "support/SessionClient.h"
#include "support/WindowLayoutCheck.h"

#include <catalog/QzContents.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzIniFiles.h>
#include <coreui/QzButton.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzFileDialogs.h>
#include <registry/TRegistry.h>
#include <rpc/SocketChannel.h>
#include <service/ShowChannel.h>
#include <srvcore/SvrIni.h>
#include <testing/TestPorts.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class ServerWindows : public ServerSite {
protected:
    void SetUp() override {
        ServerSite::SetUp();
        // The server takes the administrator's password of a new site from the environment.
        SetEnv("VORNA_ADMIN_PASSWORD", AdminPassword);
        SetServerLogHandler([this](const QString& line) {
            QMutexLocker hold(&m_logLock);
            m_log << line;
        });
    }
    void TearDown() override {
        m_server.reset();
        SetServerLogHandler({});
        ServerSite::TearDown();
    }

    // The windowed server on a port of the test's own.
    void StartServer(const QByteArray& main = "TrayIcon=1\n", const QByteArray& socket = {}) {
        m_port = TestPort();
        WriteSettings(main + "[Socket Server]\nTlsPlain=1\nPorts=" + QByteArray::number(m_port) + '\n' +
                      socket);
        m_server = std::make_unique<TWindowedServer>();
        if (!m_server->Start()) FAIL() << "the server did not start: " << Log().join(u'\n').toStdString();
    }

    std::shared_ptr<TRpcConnection> Dial() const {
        TSocketChannelSettings c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = m_port;
        c.tls.plain = true;
        return ConnectSocket(c);
    }

    QStringList Log() {
        QMutexLocker hold(&m_logLock);
        return m_log;
    }

    TServerWindows& Windows() { return m_server->Windows(); }
    TfmQuarvoServer& Main() { return *Windows().MainWindow(); }

    std::unique_ptr<TWindowedServer> m_server;
    quint16 m_port = 0;

private:
    QMutex m_logLock;
    QStringList m_log;
};

TEST_F(ServerWindows, TheMainWindowShowsWhereNoTrayIsAndListsTheSessions) {
    StartServer();
    ASSERT_NE(Windows().MainWindow(), nullptr);
    EXPECT_FALSE(Windows().TrayShown());
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Main().windowTitle(), QStringLiteral("Сервер приложений VORNA"));
    EXPECT_TRUE(Log().join(u'\n').contains(QStringLiteral("нет области уведомлений")));
    EXPECT_EQ(Main().Pages().tabText(0), QStringLiteral("Сессии"));
    EXPECT_EQ(Main().Pages().tabText(1), QStringLiteral("Приложения"));
    EXPECT_NE(Main().Action(TfmQuarvoServer::cmConnections), nullptr);
    EXPECT_TRUE(Main().StatusText(0).startsWith(QStringLiteral("Запущен ")));
    EXPECT_EQ(Main().StatusText(2), QStringLiteral("Инициализация: ОК"));
    EXPECT_EQ(Main().StatusText(3), QStringLiteral("0 пользователей"));
    EXPECT_FALSE(Main().RowListShown());
    EXPECT_FALSE(Main().Action(TfmQuarvoServer::cmDisconnectUser)->isEnabled());

    // The icon is wanted here; not with a registration switch, nor in service mode.
    EXPECT_TRUE(TrayIconWanted(SharedObject(), {}));
    TServerSwitches regServer;
    regServer.RegServer = true;
    EXPECT_FALSE(TrayIconWanted(SharedObject(), regServer));
    EXPECT_FALSE(TrayIconWanted(nullptr, {}));
    SharedObject()->Settings().SetStartMode(TQuarvoServerStartMode::smService);
    EXPECT_FALSE(TrayIconWanted(SharedObject(), {}));
    SharedObject()->Settings().SetStartMode(TQuarvoServerStartMode::smApplication);

    auto line = Dial();
    SessionClient admin(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    Main().Action(TfmQuarvoServer::cmRefresh)->trigger();
    ASSERT_EQ(Main().SessionTree().topLevelItemCount(), 1);
    EXPECT_EQ(Main().StatusText(3), QStringLiteral("1 пользователь"));

    QTreeWidgetItem* session = Main().SessionTree().topLevelItem(0);
    EXPECT_FALSE(session->icon(0).isNull());
    session->setSelected(true);
    EXPECT_TRUE(Main().RowListShown());
    EXPECT_TRUE(Main().Action(TfmQuarvoServer::cmDisconnectUser)->isEnabled());
    QStringList names;
    for (int i = 0; i < Main().RowList().topLevelItemCount(); ++i)
        names << Main().RowList().topLevelItem(i)->text(0);
    EXPECT_TRUE(names.contains(QStringLiteral("Номер сеанса"))) << names.join(u',').toStdString();

    Main().Action(TfmQuarvoServer::cmDisconnectUser)->trigger();
    EXPECT_EQ(Main().SessionTree().topLevelItemCount(), 0);
    EXPECT_EQ(Main().StatusText(3), QStringLiteral("0 пользователей"));
    EXPECT_FALSE(Main().RowListShown());
    // The session is told why, and the log says who ended whose session.
    EXPECT_FALSE(admin.LoggedCheck());
    EXPECT_EQ(admin.LastError(), QStringLiteral("Сеанс завершен администратором"));
    static const QRegularExpression logged(
        QStringLiteral("Администратор в окне сервера \\(учетная запись системы .*\\) отключил сеанс \\d+ "
                       "пользователя admin"));
    EXPECT_TRUE(Log().join(u'\n').contains(logged)) << Log().join(u'\n').toStdString();
    EXPECT_FALSE(admin.LoggedCheck());
}

TEST_F(ServerWindows, TheConnectionsWindowListsTwoClientsAndDisconnectsOne) {
    StartServer();
    TSocketForm& form = Windows().Connections();
    auto first = Dial();
    auto second = Dial();
    SessionClient one(first->CreateObject(QzQuarvoServer2ProgID));
    SessionClient two(second->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_TRUE(WaitFor([&] { return form.Connections().rowCount() == 2; }));

    // Shown from the main window's command, modally.
    bool checked = false;
    WhenModal([&](QWidget* window) {
        EXPECT_EQ(window, &form);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Удаленные подключения"));
        const TConnectionListModel& list = form.Connections();
        EXPECT_EQ(list.Text(0, TConnectionListModel::ccPort), QString::number(m_port));
        EXPECT_EQ(list.Text(0, TConnectionListModel::ccAddress), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(list.Text(0, TConnectionListModel::ccHost), HostNotShown);
        EXPECT_EQ(form.UserStatus().currentMessage(), QStringLiteral("2 текущих подключения"));
        EXPECT_FALSE(form.DisconnectButton().isEnabled());

        // The first client is chosen and disconnected after the question is answered.
        form.ConnectionList().selectionModel()->select(
            form.Connections().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        EXPECT_TRUE(form.DisconnectButton().isEnabled());
        const quint64 chosen = form.Connections().Client(0).id;
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
            form.DisconnectButton().click();
            EXPECT_EQ(answers.Requests().at(0).Text,
                      QStringLiteral("Отключение клиентов может вызвать прикладные ошибки. Продолжить?"));
        }
        EXPECT_EQ(form.Connections().rowCount(), 2);
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
            form.DisconnectButton().click();
        }
        EXPECT_TRUE(WaitFor([&] { return form.Connections().rowCount() == 1; }));
        EXPECT_NE(form.Connections().Client(0).id, chosen);
        EXPECT_EQ(form.UserStatus().currentMessage(), QStringLiteral("1 текущее подключение"));
        EXPECT_FALSE(form.DisconnectButton().isEnabled());
        checked = true;
        form.CloseButton().click();
    });
    Main().Action(TfmQuarvoServer::cmConnections)->trigger();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(form.isVisible());

    // The client that stayed is still served; the other one's line is gone.
    const bool firstServed = [&] {
        try {
            one.LoggedCheck();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    const bool secondServed = [&] {
        try {
            two.LoggedCheck();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    EXPECT_NE(firstServed, secondServed);
    EXPECT_EQ(Windows().Connections().Connections().rowCount(), 1);
}

// A logged-in client dropped from the list hears why, as when its session is ended; the log says
// who dropped which connection and whose session went with it.
TEST_F(ServerWindows, AClientDroppedInTheConnectionsWindowIsToldWhyAndTheLogSaysWho) {
    StartServer();
    TSocketForm& form = Windows().Connections();
    auto line = Dial();
    SessionClient admin(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    ASSERT_TRUE(WaitFor([&] { return form.Connections().rowCount() == 1; }));
    WhenModal([&](QWidget*) {
        form.ConnectionList().selectionModel()->select(
            form.Connections().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
            form.DisconnectButton().click();
        }
        form.CloseButton().click();
    });
    Main().Action(TfmQuarvoServer::cmConnections)->trigger();

    EXPECT_TRUE(WaitFor([&] { return line->EndedByServer(); }));
    EXPECT_EQ(line->EndReason(), QStringLiteral("Соединение разорвано администратором сервера"));
    static const QRegularExpression dropped(QStringLiteral(
        "Подключение с адреса 127\\.0\\.0\\.1 \\(порт \\d+, с [^)]*\\) отключено в окне сервера "
        "\\(учетная запись системы .*\\)"));
    static const QRegularExpression ended(QStringLiteral(
        "Сеанс \\d+ пользователя admin завершен: Соединение разорвано администратором сервера"));
    EXPECT_TRUE(WaitFor([&] { return Log().join(u'\n').contains(ended); }))
        << Log().join(u'\n').toStdString();
    EXPECT_TRUE(Log().join(u'\n').contains(dropped)) << Log().join(u'\n').toStdString();
    EXPECT_TRUE(SharedObject()->OnlineUserNames().isEmpty());
}

TEST_F(ServerWindows, WithShowHostTheConnectionsWindowNamesTheClientsComputer) {
    StartServer("TrayIcon=1\n", "ShowHost=1\n");
    auto line = Dial();
    SessionClient client(line->CreateObject(QzQuarvoServer2ProgID));
    const TConnectionListModel& list = Windows().Connections().Connections();
    ASSERT_TRUE(WaitFor(
        [&] { return list.rowCount() == 1 && !list.Text(0, TConnectionListModel::ccHost).isEmpty(); }));
    // The loopback address has a name, or the lookup says it has none.
    EXPECT_NE(list.Text(0, TConnectionListModel::ccHost), HostNotShown);
}

TEST_F(ServerWindows, TheTrayMenuOpensTheWindowsAndEndsTheServer) {
    StartServer();
    TQzQuarvoSvrTrayObject* tray = Windows().Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->Icon().toolTip(), QStringLiteral("Сервер приложений VORNA"));
    QStringList captions;
    for (QAction* action : tray->Menu().actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions, QStringList({QStringLiteral("Открыть"), QStringLiteral("Удаленные подключения..."),
                                     QStringLiteral("-"), QStringLiteral("О программе..."),
                                     QStringLiteral("-"), QStringLiteral("Завершить работу")}));
    EXPECT_EQ(tray->Menu().defaultAction(), tray->Action(tmOpen));

    // "Открыть" shows the main window that was put away (offscreen has no tray: the close asks
    // whether to stop the server).
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        Main().close();
    }
    EXPECT_TRUE(Main().isMinimized() || !Main().isVisible());
    Main().hide();
    tray->Action(tmOpen)->trigger();
    EXPECT_TRUE(Main().isVisible());

    // The about box: its memo, and the menu item disabled while it is open.
    bool aboutChecked = false;
    WhenModal([&](QWidget* window) {
        auto* about = qobject_cast<ServerHost::TfrmAbout*>(window);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(Windows().About(), about);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
        EXPECT_EQ(about->VersionLabel().text(), QStringLiteral("Версия 5.0"));
        EXPECT_EQ(about->TitleLabel().text(), ApplicationTitle());
        EXPECT_FALSE(about->LinkLabel().isVisible()); // no web address is set
        EXPECT_TRUE(about->MemoryLabel().text().startsWith(QStringLiteral("Память доступная в  Linux: ")));
        EXPECT_TRUE(about->MemoryLabel().text().endsWith(QStringLiteral(" Kb")));
        EXPECT_FALSE(about->SystemLabel().text().isEmpty());
        const QStringList lines = about->Memo().toPlainText().split(u'\n');
        EXPECT_EQ(lines.value(0), QStringLiteral("Путь установки: ") + DeskClientSettings().GetInstallRoot());
        EXPECT_TRUE(lines.value(2).startsWith(QStringLiteral("Безопасность: ")));
        EXPECT_EQ(lines.size(), 8);
        tray->UpdateMenu();
        EXPECT_FALSE(tray->Action(tmAbout)->isEnabled());
        // A second request brings the open box to the front instead of opening another.
        tray->Action(tmAbout)->trigger();
        EXPECT_EQ(QApplication::activeModalWidget(), about);
        // Restoring while the box is open brings it forward and leaves the main window hidden.
        Windows().RestoreWindow();
        EXPECT_FALSE(Main().isVisible());
        aboutChecked = true;
        about->CloseButton().click();
    });
    Main().hide();
    tray->Action(tmAbout)->trigger();
    EXPECT_TRUE(aboutChecked);
    EXPECT_EQ(Windows().About(), nullptr);
    tray->UpdateMenu();
    EXPECT_TRUE(tray->Action(tmAbout)->isEnabled());

    // The connections window, modally, and its item disabled while it shows.
    bool connectionsChecked = false;
    WhenModal([&](QWidget* window) {
        EXPECT_EQ(window, &Windows().Connections());
        tray->UpdateMenu();
        EXPECT_FALSE(tray->Action(tmConnections)->isEnabled());
        connectionsChecked = true;
        Windows().Connections().CloseButton().click();
    });
    tray->Action(tmConnections)->trigger();
    EXPECT_TRUE(connectionsChecked);

    // "Завершить работу" ends the event loop; the server then stops: listeners first, the
    // shared object, then the windows.
    auto line = Dial();
    SessionClient admin(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0);
    QTimer::singleShot(0, tray->Action(tmExit), &QAction::trigger);
    m_server->Exec();
    EXPECT_NE(SharedObject(), nullptr); // the loop ended; nothing stopped yet
    m_server->Stop();
    EXPECT_EQ(SharedObject(), nullptr);
    EXPECT_EQ(Windows().MainWindow(), nullptr);
    EXPECT_EQ(Windows().Tray(), nullptr);
    EXPECT_ANY_THROW(admin.LoggedCheck());
    EXPECT_TRUE(Log().join(u'\n').contains(QStringLiteral("остановлен")));
}

// Without a tray the window is the only way back to the server: closing it asks whether to stop.
TEST_F(ServerWindows, ClosingTheWindowWithoutATrayAsksWhetherToStopTheServer) {
    StartServer();
    ASSERT_FALSE(Windows().TrayShown());
    auto line = Dial();
    SessionClient admin(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0);

    // "Нет": the window is minimised, the server goes on.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        Main().close();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests().at(0).Text, StopServerQuestion);
    }
    EXPECT_NE(Windows().MainWindow(), nullptr);
    EXPECT_TRUE(Main().isMinimized());
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Нет"))});
        Main().Action(TfmQuarvoServer::cmClose)->trigger();
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_TRUE(admin.LoggedCheck());

    // "Да": the event loop ends and the server stops in order.
    QTimer::singleShot(0, &Main(), [this] {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
        Main().close();
    });
    m_server->Exec();
    m_server->Stop();
    EXPECT_EQ(SharedObject(), nullptr);
    EXPECT_TRUE(Log().join(u'\n').contains(QStringLiteral("окно сервера закрыто, сервер останавливается")));
}

TEST_F(ServerWindows, StopServerEndsTheLoopWithoutAQuestion) {
    StartServer();
    TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
    QTimer::singleShot(0, Main().Action(TfmQuarvoServer::cmStopServer), &QAction::trigger);
    m_server->Exec();
    m_server->Stop();
    EXPECT_EQ(SharedObject(), nullptr);
    EXPECT_TRUE(answers.Requests().empty());
}

TEST_F(ServerWindows, TrayIconOffShowsTheMainWindow) {
    StartServer("TrayIcon=0\n");
    EXPECT_EQ(Windows().Tray(), nullptr);
    ASSERT_NE(Windows().MainWindow(), nullptr);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(Log().join(u'\n').contains(QStringLiteral("TrayIcon=0")));
}

// A second start asks the running server over its local socket: the hidden window comes back;
// a stranger's request is cut off unanswered.
TEST_F(ServerWindows, ASecondStartsRequestShowsTheWindow) {
    // Every wait below ends on the event it expects (the answer, the thread's end, the close);
    // the deadline only stops a test that would hang, and holds on a machine under heavy load.
    constexpr int AnswerDeadlineMs = 120000;
    StartServer();
    Main().hide();
    bool answered = false;
    QString reason;
    // The second start's side runs on a thread of its own, as it would in its own process.
    const std::unique_ptr<QThread> asker(QThread::create(
        [&] { answered = AskRunningInstanceToShow(ShowSocketName(), AnswerDeadlineMs, reason); }));
    asker->start();
    // The asker has three waits of its own deadline each (connect, write, answer).
    ASSERT_TRUE(WaitFor([&] { return asker->isFinished(); }, 4 * AnswerDeadlineMs));
    EXPECT_TRUE(answered) << reason.toStdString();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(
        Log().join(u'\n').contains(QStringLiteral("повторный запуск программы: окно сервера показано")));

    Main().hide();
    QLocalSocket stranger;
    stranger.connectToServer(ShowSocketName());
    ASSERT_TRUE(stranger.waitForConnected(AnswerDeadlineMs));
    stranger.write("HIDE\n");
    ASSERT_TRUE(
        WaitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, AnswerDeadlineMs));
    EXPECT_TRUE(stranger.readAll().isEmpty());
    EXPECT_FALSE(Main().isVisible());
}

TEST_F(ServerWindows, RefreshingTheConfigurationOpensNewlyListedPorts) {
    StartServer();
    const quint16 extra = TestPort();
    WriteSettings("TrayIcon=1\n[Socket Server]\nTlsPlain=1\nPorts=" + QByteArray::number(m_port) + ',' +
                  QByteArray::number(extra) + '\n');
    Main().Action(TfmQuarvoServer::cmRefreshConfiguration)->trigger();
    EXPECT_EQ(m_server->Server().Listeners()->Ports(), (QList<quint16>{m_port, extra}));
    EXPECT_EQ(Main().StatusText(2), QStringLiteral("Инициализация: ОК"));
    // The window says that it reloaded, and the log who did it.
    EXPECT_TRUE(
        Main().statusBar()->currentMessage().startsWith(QStringLiteral("Конфигурация сервера обновлена в ")))
        << Main().statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(Log().join(u'\n').contains(QStringLiteral("обновил конфигурацию сервера")))
        << Log().join(u'\n').toStdString();
}

// The window opens wholly inside its screen, with every text readable, on each of its pages and
// with a session's parameters shown.
TEST_F(ServerWindows, TheMainWindowLiesInsideTheScreenAndNothingIsClipped) {
    StartServer();
    auto line = Dial();
    SessionClient admin(line->CreateObject(QzQuarvoServer2ProgID));
    ASSERT_EQ(admin.Login(Q("admin"), AdminPassword), 0) << admin.LastError().toStdString();
    Main().Action(TfmQuarvoServer::cmRefresh)->trigger();
    EXPECT_EQ(CheckWindowLayout(&Main()).join(u'\n').toStdString(), "");
    ASSERT_EQ(Main().SessionTree().topLevelItemCount(), 1);
    Main().SessionTree().topLevelItem(0)->setSelected(true);
    EXPECT_EQ(CheckWindowLayout(&Main()).join(u'\n').toStdString(), "");
    Main().Action(TfmQuarvoServer::cmRefreshConfiguration)->trigger();
    EXPECT_EQ(CheckWindowLayout(&Main()).join(u'\n').toStdString(), "");
}

// The window manager frames the window after it shows and the window may grow meanwhile (its
// status texts): the window follows, whole in the corner of its screen.
TEST_F(ServerWindows, TheMainWindowStaysWholeInTheCornerWhileItSettles) {
    TServerWindows windows;
    TfmQuarvoServer main(windows, nullptr);
    const QRect area = main.screen()->availableGeometry();
    // A size kept from a larger screen: the window opens no larger than this one.
    main.resize(area.width() + 400, area.height() + 300);
    main.show();
    const auto whole = [&] {
        return area.contains(main.frameGeometry()) &&
               main.frameGeometry().bottomRight() == area.bottomRight();
    };
    EXPECT_TRUE(WaitFor(whole));
    // Wider than it opened, as a longer status would make it while it settles.
    main.resize(area.width() / 2, area.height() / 2);
    main.setMinimumWidth(area.width() / 2 + 150);
    EXPECT_TRUE(WaitFor(whole)) << main.frameGeometry().x() << ',' << main.frameGeometry().y() << ' '
                                << main.frameGeometry().width();
}

TEST_F(ServerWindows, WithoutListenersTheMainWindowHasNoConnectionsCommand) {
    TServerWindows windows;
    TfmQuarvoServer main(windows, nullptr);
    EXPECT_EQ(main.Action(TfmQuarvoServer::cmConnections), nullptr);
    EXPECT_NE(main.Action(TfmQuarvoServer::cmDisconnectUser), nullptr);
    EXPECT_EQ(main.StatusText(2), QStringLiteral("Ошибка инициализации"));
    QStringList captions;
    for (QAction* action : main.menuBar()->actions().at(0)->menu()->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions, QStringList({QStringLiteral("Обновить"), QStringLiteral("Обновить конфигурацию"),
                                     QStringLiteral("-"), QStringLiteral("Отключить пользователя..."),
                                     QStringLiteral("-"), QStringLiteral("Закрыть"),
                                     QStringLiteral("Остановить сервер")}));
}

// The lists of the "?" menu, over a running shared object.
class ServerLists : public SessionSite {};

TEST_F(ServerLists, PackagesAreListedAndAnAddedOneJoinsOnce) {
    Start();
    TServerHostIni& settings = shared->Settings();
    settings.Packages().append({QStringLiteral("missing.so"), nullptr});
    // A business-module library the server holds (as a session's module holds it) follows them.
    void* orders = LoadPackageLibrary(QStringLiteral(VORNA_TEST_LIBS_DIR "/liborders.so"));
    const auto unloadOrders = qScopeGuard([orders] { UnloadPackageLibrary(orders); });
    TfrmImpLoad form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Библиотеки"));
    const int packages = int(settings.Packages().size());
    ASSERT_GT(form.List().topLevelItemCount(), packages);
    QTreeWidgetItem* last = form.List().topLevelItem(packages - 1);
    EXPECT_EQ(last->text(0), QStringLiteral("missing.so"));
    EXPECT_EQ(last->text(1), PackageLoadError);
    const QList<QTreeWidgetItem*> ordersRows =
        form.List().findItems(QStringLiteral("liborders.so"), Qt::MatchExactly);
    ASSERT_EQ(ordersRows.size(), 1);
    EXPECT_EQ(ordersRows.at(0)->text(1), BusinessModulesLibraryText);
    EXPECT_GE(form.List().indexOfTopLevelItem(ordersRows.at(0)), packages);

    // A package is chosen twice: it loads both times and is listed once.
    const QString package = QStringLiteral(VORNA_TEST_LIBS_DIR "/libimpdemo.so");
    struct Prompt : TQzFileDialogService {
        QString file;
        bool PromptOpen(TQzFilePrompt& prompt, QWidget*) override {
            prompt.FileName = file;
            return true;
        }
    };
    auto prompt = std::make_shared<Prompt>();
    prompt->file = package;
    SetQzFileDialogs(prompt);
    const int before = form.List().topLevelItemCount();
    form.AddButton().click();
    form.AddButton().click();
    SetQzFileDialogs(nullptr);
    ASSERT_EQ(form.List().topLevelItemCount(), before + 1);
    EXPECT_EQ(form.List().topLevelItem(packages)->text(0), QStringLiteral("libimpdemo.so"));
    EXPECT_EQ(form.List().topLevelItem(packages)->text(1), QStringLiteral("Демонстрационный пакет импорта"));
}

TEST_F(ServerLists, InstalledApplicationsNeedTheirCatalogAndComeInDateOrder) {
    Start();
    const QString base = TDeskClientSettings::GetRegistryBase(3);
    const auto install = [&](const char* key, const char* file, double date, bool withCatalog) {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(base + u'\\' + QString::fromLatin1(key), true));
        registry.WriteString(QStringLiteral("FileName"),
                             QStringLiteral("C:\\Apps\\") + QString::fromLatin1(file));
        registry.WriteString(QStringLiteral("Caption"), QString::fromLatin1(key));
        registry.WriteDateTime(QStringLiteral("Date"), date);
        registry.WriteInteger(QStringLiteral("Version"), 0x01020003);
        if (!withCatalog) return;
        TQzContents catalog;
        const TGUID cryptKey = shared->CryptKey();
        catalog.OnGetCryptGUID = [cryptKey](TObject*, TGUID& guid) { guid = cryptKey; };
        catalog.SaveToFile(DeskClientSettings().GetCommonFullPath(1) +
                           QFileInfo(QString::fromLatin1(file)).completeBaseName() + QStringLiteral(".svr"));
    };
    install("Later", "later.app", 46000.5, true);
    install("Missing", "missing.app", 45000.0, false);
    install("Earlier", "earlier.app", 45500.0, true);

    TfrmAppSetup form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Установленные приложения"));
    ASSERT_EQ(form.List().topLevelItemCount(), 2);
    EXPECT_EQ(form.List().topLevelItem(0)->text(1), QStringLiteral("Earlier"));
    EXPECT_EQ(form.List().topLevelItem(0)->text(0), DateTimeToStr(45500.0));
    EXPECT_EQ(form.List().topLevelItem(1)->text(1), QStringLiteral("Later"));
    EXPECT_EQ(form.List().topLevelItem(1)->text(4), QStringLiteral("C:\\Apps\\later.app"));
}

} // namespace
