#pragma once
// What the messenger's tests against the real ServerHost of a demo site share: the demo's users,
// another user's session on a connection of its own, and the login of the process's session.

#include "support/MessengerFixture.h"
#include "support/SiteSession.h"

#include "messenger/MessengerHistory.h"

#include <dataclient/ServerConnections.h>
#include <dataset/Fields.h>
#include <dataset/Params.h>
#include <rpc/Dispatch.h>
#include <variant/SysUtils.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {

const QString AdminPassword = Q("admin-1");
const QString UserPassword = Q("продавец-1");
const TGUID SellerID = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A03}");
const TGUID SecondSellerID = TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A04}");

// Another user's session with the same site, on a connection of its own.
class TOtherSession {
public:
    TOtherSession(const QString& user, const QString& password) {
        const TQzSocketConnection& own = SocketConnection();
        m_line.SetHost(own.Host());
        m_line.SetPort(own.Port());
        m_line.SetTls(own.Tls());
        m_line.SetServerName(own.ServerName());
        m_line.SetServerGUID(own.ServerGUID());
        m_line.SetCallTimeoutMs(300000);
        m_line.SetConnected(true);
        m_server = m_line.AppServer().ToInterface<IDispatch>();
        TParams clientInfo;
        clientInfo.CreateParam(TFieldType::ftString, Q("ConnectName"), TParamType::ptInput)
            ->SetAsString(Q("CT_CONSOLE"));
        std::vector<TDispArg> login{TDispArg(Variant(user)),    TDispArg(Variant(password)),
                                    TDispArg(PackCallParams(clientInfo)), TDispArg::ByRef(Variant()),
                                    TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant())};
        if (DispatchCall(*m_server, Q("Login"), login).ToInt() != 0)
            throw std::runtime_error("login refused: " + user.toStdString());
    }
    ~TOtherSession() {
        m_server.reset();
        m_line.Close();
    }

    // The server's ReceiveData for this session's user.
    int Receive(QString& subject, QString& sender, bool canRemove) {
        std::vector<TDispArg> args{TDispArg::ByRef(Variant(QString())), TDispArg::ByRef(Variant(QString())),
                                   TDispArg::ByRef(Variant::FromDate(0)), TDispArg::ByRef(Variant(0)),
                                   TDispArg::ByRef(Variant()),             TDispArg(Variant(canRemove))};
        const int count = DispatchCall(*m_server, Q("ReceiveData"), args).ToInt();
        subject = args[0].value.ToString();
        sender = args[1].value.ToString();
        return count;
    }
    Variant Call(const QString& name, std::vector<TDispArg>&& args) {
        return DispatchCall(*m_server, name, args);
    }

private:
    TQzSocketConnection m_line;
    std::shared_ptr<IDispatch> m_server;
};

// The process's application object: one with widgets, made once, as the console needs one. It
// lives to the end of the process: the widgets' own clean-up at exit must find it there.
inline void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "messenger_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

// The login service logging `user` in, and the session's cached copies in a folder of the test's.
inline void LogInAs(TSiteSession& session, const QString& user) {
    EnsureApplication();
    SetLoginService(std::make_shared<TCredentialsLogin>(user, UserPassword));
    DeskClientSettings().SetValue(TDeskValue::AppDataDir, session.appData.path());
    DeskClientSettings().CheckDirs();
}

} // namespace
