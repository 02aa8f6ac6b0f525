// The senders' SMTP settings from the real ServerHost on a demo site of the test's own: the
// public keys reach the client and the password does not, a mail that needs it fails with the
// login error before anything is sent, and the server's own error-report mail still goes.

#include "doctempl/DBSendMail.h"
#include "doctempl/QzSendMail.h"

#include "support/SiteSession.h"
#include "support/SmtpSink.h"

#include <rpc/Dispatch.h>

#include <gtest/gtest.h>

namespace {

const QString UserPassword = Q("продавец-1");
const QString SmtpPassword = Q("smtp-secret-9");

TEST(ServerSMTPSettings, PublicKeysOnlyReachTheClient) {
    TSmtpSink sink;
    TSiteSession session;
    session.LogInAsSeller(UserPassword);
    session.MakeSite(Q("admin-1"), UserPassword);
    const QByteArray ini = session.site->Read(Q("Bin/ServerHost.ini")) + "\n[SMTP]\nHost=127.0.0.1\nPort=" +
                           QByteArray::number(sink.Port()) + "\nUserID=mailer\nUserPassword=" +
                           SmtpPassword.toUtf8() +
                           "\nFromAddress=server@site.test\nToAddress=admin@site.test\nAuthentication=1\n";
    session.site->Write(Q("Bin/ServerHost.ini"), ini);
    session.StartSite(Q("SHOP=libDemoShop.so"));
    session.ConnectSession();
    ASSERT_FALSE(HasFatalFailure());

    auto server = session.session.GetAppServer().ToInterface<IDispatch>();
    ASSERT_TRUE(server);
    const Variant answer = DispatchCall(*server, Q("GetSMTPSettings"));
    QStringList lines;
    for (int i = answer.LowBound(); i <= answer.HighBound(); ++i)
        lines << answer.GetElement(i).ToString();
    EXPECT_EQ(lines, (QStringList{Q("[SMTP]"), Q("Host=127.0.0.1"), Q("Port=%1").arg(sink.Port()),
                                  Q("FromAddress=server@site.test"), Q("Authentication=1")}));

    TQzMailSender one;
    one.SetUserId(Q("old"));
    one.SetUserPasswd(Q("old"));
    one.GetSMTPParamsFromServer();
    EXPECT_EQ(one.Host(), Q("127.0.0.1"));
    EXPECT_EQ(one.Port(), QString::number(sink.Port()));
    EXPECT_EQ(one.FromAddress(), Q("server@site.test"));
    EXPECT_TRUE(one.LoginRequired());
    EXPECT_TRUE(one.UserId().isEmpty());
    EXPECT_TRUE(one.UserPasswd().isEmpty());
    one.SetSendTo(Q("ivan@site.test"));
    try {
        one.Execute();
        ADD_FAILURE() << "sent without a password";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("Ошибка авторизации."));
    }

    TDBMailSender queue;
    queue.GetSMTPParamsFromServer();
    EXPECT_EQ(queue.Host(), Q("127.0.0.1"));
    EXPECT_TRUE(queue.UserPasswd().isEmpty());

    // The server's error report still reaches the mailbox, logged in with the server's password.
    DispatchCall(*server, Q("SendError"),
                 {TDispArg(Variant(Q("shop.pas"))), TDispArg(Variant(Q("Деление на ноль"))), TDispArg(Variant(3)),
                  TDispArg(Variant(1)), TDispArg(Variant(Q("Свободно=100")))});
    ASSERT_TRUE(sink.WaitForMail(1)) << session.site->Output().toStdString();
    EXPECT_EQ(sink.Mail().size(), 1u);
    EXPECT_EQ(sink.Mail()[0].Header("Subject"), Q("Error"));
    EXPECT_TRUE(sink.Commands().filter(Q("AUTH")).size() >= 1);
    session.EndSession(HasFailure());
}

} // namespace
