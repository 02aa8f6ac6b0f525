// The real ServerHost program, each run a process of its own on a site of the test's own: the
// demo site read and changed over TLS across a restart, an older shop given the goods' photos and
// its counters moved out of its database, the switches and start modes, the first start of an
// empty site, a second server, a port someone else holds, what the service tells its manager, and
// the windowed mode without a display and on a desktop of the test's own.

#include "support/DemoClient.h"
#include "support/ServerProcess.h"
#include "support/VirtualDesktop.h"

#include <rpc/Dispatch.h>
#include <service/ServiceNotify.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "serverhost_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct ServerHostProgram : ::testing::Test {
    void SetUp() override { App(); }
};

// The start line names the site's database engine, and nothing else of its connection.
TEST_F(ServerHostProgram, TheDemoSiteKeepsAChangeAcrossARestart) {
    TServerProcess site;
    CheckDemoSurvivesRestart(site);
    static const QRegularExpression started(
        QStringLiteral("запущен; порты [^\n]*; базы данных: DEMO \\(SQLite\\)"));
    const QString log = QString::fromUtf8(site.Read(QStringLiteral("Log/ServerHost.log")));
    EXPECT_TRUE(log.contains(started)) << log.toStdString();
}

// A shop filled before the goods had photos gains the column and the installer's two pictures
// when the site is installed again; the photos a shop already has are left as they are.
TEST_F(ServerHostProgram, InstallingAgainGivesAnOlderShopTheGoodsPhotos) {
    TServerProcess site;
    site.InstallDemo(QStringLiteral("admin-pass-1"), QStringLiteral("user-pass-1"));
    const QString database =
        QStringLiteral("Provider=SQLite;Data Source=") + site.Path(QStringLiteral("DB/demo.db"));
    const auto photoOf = [&database](int id) {
        TSqlConnection db(database);
        db.Open();
        TSqlStatement photo(db, QStringLiteral("select PHOTO from goods where ID = :ID"));
        photo.SetParam(QStringLiteral("ID"), Variant(id));
        photo.Open();
        return photo.Next() ? photo.Value(0) : Variant();
    };
    ASSERT_TRUE(photoOf(1).IsByteArray());
    EXPECT_TRUE(photoOf(1).Bytes().startsWith("\x89PNG"));
    {
        TSqlConnection db(database);
        db.Open();
        db.Execute(QStringLiteral("alter table goods drop column PHOTO"));
    }
    site.InstallDemo(QStringLiteral("admin-pass-1"), QStringLiteral("user-pass-1"));
    ASSERT_TRUE(photoOf(2).IsByteArray());
    EXPECT_TRUE(photoOf(2).Bytes().startsWith("\x89PNG"));
    EXPECT_TRUE(photoOf(3).IsNull()) << "only the pen and the pencil have photos";

    {
        TSqlConnection db(database);
        db.Open();
        db.Execute(QStringLiteral("update goods set PHOTO = null where ID = 1"));
    }
    site.InstallDemo(QStringLiteral("admin-pass-1"), QStringLiteral("user-pass-1"));
    EXPECT_TRUE(photoOf(1).IsNull()) << "a shop's own photos stay";
}

// A shop whose counters were kept in its database before has them moved into the site's counters
// files at the server's first use, once: the order counter goes on from where the database had
// it, across a restart, and never gives a number twice.
TEST_F(ServerHostProgram, CountersOfAnOlderShopAreMovedOnceAndGoOn) {
    TServerProcess site;
    const QString password = QStringLiteral("user-pass-1");
    site.InstallDemo(QStringLiteral("admin-pass-1"), password);
    {
        TSqlConnection db(QStringLiteral("Provider=SQLite;Data Source=") +
                          site.Path(QStringLiteral("DB/demo.db")));
        db.Open();
        for (const char* statement :
             {"create table counters (CODE varchar(22) primary key, CTYPE smallint not null, NAME varchar(32), "
              "INITIAL_VALUE varchar(32), INCREMENT integer not null, CURRENT_VALUE varchar(32), "
              "RESET_CONDITION varchar(128), FLAGS smallint not null)",
              "create table numerators (CODE varchar(22) primary key, NAME varchar(32), FORMAT varchar(128), "
              "FLAGS smallint not null)",
              "create table counter_versions (KIND integer primary key, VERSION integer not null)",
              "insert into counters values ('ORDER', 0, 'Номер заказа', '0', 1, '57', '', 0)",
              "insert into numerators values ('ORDERNO', 'Номер заказа', "
              "'''З-'' + NextCounter(''ORDER'')', 0)",
              "insert into counter_versions values (4, 60)"})
            db.Execute(QString::fromUtf8(statement));
    }
    const auto next = [&](const char* method, const QString& code) {
        TDemoClient client(site);
        client.LoginOnOwnLine(QStringLiteral("ivanova"), password);
        return DispatchCall(client.Session().Server(), QString::fromLatin1(method), {TDispArg(Variant(code))})
            .ToString();
    };
    site.StartOnFreePort();
    EXPECT_EQ(next("NextCounter", QStringLiteral("ORDER")), QStringLiteral("58"));
    EXPECT_EQ(next("NextNumerator", QStringLiteral("ORDERNO")), QStringLiteral("З-59"));
    EXPECT_EQ(site.Stop(SIGINT), 0) << site.Output().toStdString();
    ASSERT_TRUE(site.Start()) << site.Ended().err.toStdString();
    EXPECT_EQ(next("NextCounter", QStringLiteral("ORDER")), QStringLiteral("60"));
    EXPECT_EQ(site.Stop(SIGINT), 0) << site.Output().toStdString();
}

// INSTALL writes the unit only when the settings select the service, whatever the word's case;
// UNINSTALL removes it.
TEST_F(ServerHostProgram, OnlyTheServiceModeInstallsAService) {
    const struct {
        const char* start;
        bool installed;
    } cases[] = {{"sErViCe", true}, {"Application", false}};
    for (const auto& c : cases) {
        TServerProcess site;
        site.Write(QStringLiteral("Bin/ServerHost.ini"), QByteArray("[MAIN]\nStart=") + c.start + '\n');
        site.Write(QStringLiteral("units/systemctl"), QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n")
                                                          .arg(site.Path(QStringLiteral("calls")))
                                                          .toUtf8());
        QFile::setPermissions(site.Path(QStringLiteral("units/systemctl")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        site.SetVariable(QStringLiteral("VORNA_SYSTEMD_UNIT_DIR"), site.Path(QStringLiteral("units")));
        site.SetVariable(QStringLiteral("VORNA_SYSTEMCTL"), site.Path(QStringLiteral("units/systemctl")));
        const QString unit = QStringLiteral("units/QzQuarvoService.service");

        const auto install = site.RunServerToEnd({QStringLiteral("-install")});
        EXPECT_EQ(install.exitCode, 0) << c.start << install.err.toStdString();
        EXPECT_EQ(QFile::exists(site.Path(unit)), c.installed) << c.start;
        if (!c.installed) {
            EXPECT_TRUE(install.err.contains(QStringLiteral("Start=Service"))) << install.err.toStdString();
            EXPECT_TRUE(site.Read(QStringLiteral("calls")).isEmpty());
            continue;
        }
        const QString text = QString::fromUtf8(site.Read(unit));
        EXPECT_TRUE(
            text.contains(QStringLiteral("ExecStart=\"") + QStringLiteral(VORNA_SERVERHOST_EXE) + u'"'))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Environment=\"VORNA_INSTALL_ROOT=") + site.Root() + u'"'));
        EXPECT_EQ(site.Read(QStringLiteral("calls")), "daemon-reload\nenable QzQuarvoService.service\n");
        const auto uninstall = site.RunServerToEnd({QStringLiteral("/UNINSTALL")});
        EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err.toStdString();
        EXPECT_FALSE(QFile::exists(site.Path(unit)));
    }
}

// REGSERVER and UNREGSERVER read the settings and nothing else: a package that does not exist is
// not even tried, and no store is made.
TEST_F(ServerHostProgram, RegistrationSwitchesLoadNothing) {
    for (const char* word : {"-regserver", "/UnRegServer"}) {
        TServerProcess site;
        site.Write(QStringLiteral("Bin/ServerHost.ini"), "[MAIN]\nStart=Service\n[Packages]\nmissing.so\n");
        const auto run = site.RunServerToEnd({QString::fromLatin1(word)});
        EXPECT_EQ(run.exitCode, 0) << word << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("SysData/users.cds")))) << word;
        EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Bin/ServerHost.crt")))) << word;
    }
}

// Without a window system the windowed server says why and ends before it loads anything: no
// display named at all, and a display named that cannot be reached.
TEST_F(ServerHostProgram, TheApplicationModeWithoutADisplaySaysWhyAndEnds) {
    const struct {
        const char* name;
        const char* display;
        const char* reason;
    } cases[] = {{"no display", "", "DISPLAY"},
                 {"unreachable display", ":8471", "не может показать свои окна"}};
    for (const auto& c : cases) {
        TServerProcess site;
        site.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QString());
        site.SetVariable(QStringLiteral("WAYLAND_DISPLAY"), QString());
        site.SetVariable(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        const auto run = site.RunServerToEnd({});
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Start=Service")))
            << c.name << ": " << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("SysData/users.cds")))) << c.name;
    }
}

// The first start of an empty site makes its certificate and its administrator, whose password
// is shown once and never logged; a second server on the machine ends without loading or
// opening anything; a port held by someone else ends the start with the port's message.
TEST_F(ServerHostProgram, FirstStartSecondServerAndABusyPort) {
    TServerProcess first;
    first.Write(QStringLiteral("Bin/ServerHost.ini"), "[MAIN]\nStart=Service\n[Socket Server]\nPorts=211\n");
    first.StartOnFreePort();
    const QString shown = first.Output();
    const qsizetype at = shown.indexOf(QStringLiteral("с паролем "));
    ASSERT_GE(at, 0) << shown.toStdString();
    const QString password = shown.mid(at + 10).section(u'\n', 0, 0);
    EXPECT_EQ(password.size(), 16);
    EXPECT_FALSE(QString::fromUtf8(first.Read(QStringLiteral("Log/ServerHost.log"))).contains(password));
    EXPECT_TRUE(QString::fromUtf8(first.Read(QStringLiteral("Log/ServerHost.log")))
                    .contains(QStringLiteral("Сервер приложений VORNA запущен")));
    EXPECT_TRUE(QFile::exists(first.Path(QStringLiteral("Bin/ServerHost.crt"))));
    EXPECT_EQ(QFile::permissions(first.Path(QStringLiteral("Bin/ServerHost.key"))) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFileDevice::Permissions());

    TServerProcess second(first.Runtime());
    second.Write(QStringLiteral("Bin/ServerHost.ini"), "[MAIN]\nStart=Service\n");
    const auto again = second.RunServerToEnd({});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже запущен"))) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("порты")));
    EXPECT_FALSE(QFile::exists(second.Path(QStringLiteral("SysData/users.cds"))));

    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    TServerProcess busy;
    busy.Write(QStringLiteral("Bin/ServerHost.ini"),
               QStringLiteral("[MAIN]\nStart=Service\n[Socket Server]\nPorts=%1\n")
                   .arg(holder.serverPort())
                   .toUtf8());
    const auto refused = busy.RunServerToEnd({});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("Error opening port %1 with error: ").arg(holder.serverPort())))
        << refused.err.toStdString();

    EXPECT_EQ(first.Stop(), 0) << first.Output().toStdString();
    ASSERT_TRUE(first.Start()) << first.Ended().err.toStdString();
    EXPECT_FALSE(first.Output().contains(QStringLiteral("с паролем")));
    EXPECT_EQ(first.Stop(), 0);
}

// The service manager's side of the notification protocol: a datagram socket of the test's own.
class TNotifySocket {
public:
    explicit TNotifySocket(const QString& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || size_t(name.size()) >= sizeof(address.sun_path)) return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~TNotifySocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TNotifySocket(const TNotifySocket&) = delete;
    TNotifySocket& operator=(const TNotifySocket&) = delete;

    bool Bound() const noexcept { return m_bound; }
    const QString& Path() const noexcept { return m_path; }
    // The next message, or an empty one when none came in time.
    QByteArray Next(int timeoutMs) const {
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMs) != 1) return {};
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
        return got > 0 ? QByteArray(buffer, qsizetype(got)) : QByteArray();
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
};

// Started by a manager that waits for readiness, the service says it is ready once it listens,
// with its ports, and says when it begins to stop.
TEST_F(ServerHostProgram, TheServiceTellsItsManagerWhenItIsReadyAndWhenItStops) {
    if (!ServiceNotifySupported()) GTEST_SKIP() << "built without libsystemd";
    TServerProcess site;
    TNotifySocket manager(site.Path(QStringLiteral("notify")));
    ASSERT_TRUE(manager.Bound());
    site.Write(QStringLiteral("Bin/ServerHost.ini"), "[MAIN]\nStart=Service\n[Socket Server]\nPorts=211\n");
    site.SetVariable(QStringLiteral("NOTIFY_SOCKET"), manager.Path());
    const quint16 port = site.StartOnFreePort();
    EXPECT_EQ(QString::fromUtf8(manager.Next(10000)),
              QStringLiteral("READY=1\nSTATUS=Порты %1 (TLS)").arg(port));
    EXPECT_EQ(site.Stop(), 0) << site.Output().toStdString();
    EXPECT_EQ(manager.Next(10000), QByteArray("STOPPING=1"));
    EXPECT_TRUE(manager.Next(0).isEmpty());
}

const QString TrayLine = QStringLiteral("окно сервера скрыто, значок в области уведомлений");
const QString NoTrayLine = QStringLiteral("нет области уведомлений");

// Waits until the server has said where its window went.
QString WindowLine(TServerProcess& site) {
    QElapsedTimer bound;
    bound.start();
    for (;;) {
        const QString output = site.Output();
        if (output.contains(TrayLine) || output.contains(NoTrayLine) || !site.Running() ||
            bound.elapsed() > 120000)
            return output;
        QThread::msleep(50);
    }
}

// A desktop with a tray: the windowed server starts hidden with its icon there and stops in
// order on SIGTERM.
TEST_F(ServerHostProgram, WithADisplayTheWindowedServerStartsHiddenWithItsTrayIcon) {
    TVirtualDesktop desktop;
    ASSERT_TRUE(desktop.Error().isEmpty()) << desktop.Error().toStdString();
    TServerProcess site;
    site.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    site.SetVariable(QStringLiteral("WAYLAND_DISPLAY"), QString());
    site.SetVariable(QStringLiteral("DISPLAY"), desktop.Name());
    // The demo site (its users made with quick hashes), switched to the windowed mode.
    site.InstallDemo(QStringLiteral("windowed-admin-1"), QStringLiteral("windowed-user-1"));
    QByteArray ini = site.Read(QStringLiteral("Bin/ServerHost.ini"));
    ini.replace("Start=Service", "Start=Application").replace("TrayIcon=0", "TrayIcon=1");
    site.Write(QStringLiteral("Bin/ServerHost.ini"), ini);
    // The tray comes up beside the server's first start; a start that found none yet is repeated.
    QString output;
    for (int attempt = 0; attempt < 5; ++attempt) {
        site.StartOnFreePort();
        output = WindowLine(site);
        if (!output.contains(NoTrayLine)) break;
        site.Stop();
    }
    EXPECT_TRUE(output.contains(TrayLine)) << output.toStdString();
    EXPECT_EQ(site.Stop(), 0) << site.Output().toStdString();
    EXPECT_TRUE(site.Ended().err.contains(QStringLiteral("Сервер приложений VORNA остановлен")))
        << site.Ended().err.toStdString();
}

// A desktop without a tray: the windowed server shows its window; a second start of the program
// asks it to show that window again and ends at once, leaving the first one running.
TEST_F(ServerHostProgram, ASecondWindowedStartShowsTheFirstServersWindow) {
    TVirtualDesktop desktop(false);
    ASSERT_TRUE(desktop.Error().isEmpty()) << desktop.Error().toStdString();
    TServerProcess site;
    site.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    site.SetVariable(QStringLiteral("WAYLAND_DISPLAY"), QString());
    site.SetVariable(QStringLiteral("DISPLAY"), desktop.Name());
    site.Write(QStringLiteral("Bin/ServerHost.ini"),
               "[MAIN]\nStart=Application\nTrayIcon=1\n[Socket Server]\nPorts=211\n");
    site.StartOnFreePort();
    const QString first = WindowLine(site);
    ASSERT_TRUE(first.contains(NoTrayLine)) << first.toStdString();

    const TServerProcess::TRun second = site.RunServerToEnd({});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("уже запущен: его окно показано")))
        << second.err.toStdString();
    EXPECT_TRUE(site.Running());
    EXPECT_TRUE(site.Output().contains(QStringLiteral("повторный запуск программы: окно сервера показано")))
        << site.Output().toStdString();
    EXPECT_EQ(site.Stop(), 0) << site.Output().toStdString();
}

} // namespace
