// The SMTP client against the sink of the tests: the message as it arrives (headers, copies and
// blind copies, body, attachments), two mails over one connection, a refused login, a server
// that is not there, and a cancelled client.

#include "mail/SmtpClient.h"

#include "support/SmtpSink.h"

#include <testing/TestPorts.h>

#include <gtest/gtest.h>

namespace {

// Settings for a server on the loopback address. Unless login is asked for, Send() does not pass
// the user and password on to libcurl.
TSmtpServer Sink(quint16 port, bool login = false) {
    TSmtpServer server;
    server.Host = QStringLiteral("127.0.0.1");
    server.Port = port;
    server.Login = login;
    server.UserID = QStringLiteral("mailer");
    server.Password = QStringLiteral("secret-7");
    return server;
}

// A mail that takes the harder paths: the sender's name, the subject and one file name need
// encoded words, the text has a bare LF and no final line break, and one attachment is nothing but
// zero bytes.
TMailMessage Letter() {
    TMailMessage m;
    m.FromName = QStringLiteral("Отдел продаж");
    m.From = QStringLiteral("sales@site.test");
    m.To = {QStringLiteral("ivan@site.test")};
    m.Cc = {QStringLiteral("boss@site.test")};
    m.Bcc = {QStringLiteral("audit@site.test")};
    m.Subject = QStringLiteral("Счет №7");
    m.Text = QStringLiteral("Добрый день!\nСчет во вложении.");
    m.Attachments = {{QStringLiteral("счет.rtf"), QByteArray("{\\rtf1 x}")}, {QStringLiteral("a.bin"), QByteArray(3, '\0')}};
    return m;
}

TEST(SmtpClient, TheMessageArrivesWithItsRecipientsBodyAndAttachments) {
    TSmtpSink sink;
    TSmtpClient client(Sink(sink.Port(), true));
    std::vector<qint64> progress;
    // Called from inside Send() on this thread, so the vector needs no lock.
    client.OnProgress = [&](qint64 sent, qint64 total) {
        EXPECT_LE(sent, total);
        progress.push_back(sent);
    };
    ASSERT_TRUE(client.Send(Letter()).Ok());
    ASSERT_TRUE(client.Send(Letter()).Ok());
    ASSERT_TRUE(sink.WaitForMail(2));
    EXPECT_EQ(sink.Connections(), 1); // the connection stays for the next mail
    const TReceivedMail mail = sink.Mail()[0];
    EXPECT_EQ(mail.Header("Subject"), QStringLiteral("Счет №7"));
    EXPECT_EQ(mail.Header("From"), QStringLiteral("Отдел продаж <sales@site.test>"));
    EXPECT_EQ(mail.Header("To"), QStringLiteral("<ivan@site.test>"));
    EXPECT_EQ(mail.Header("Cc"), QStringLiteral("<boss@site.test>"));
    EXPECT_FALSE(mail.Headers.contains("audit")); // a blind copy is in the envelope only
    // The blind copy is delivered like the others; the expected order is To, Cc, Bcc.
    EXPECT_EQ(mail.Recipients, (QStringList{QStringLiteral("ivan@site.test"), QStringLiteral("boss@site.test"),
                                            QStringLiteral("audit@site.test")}));
    // The client has turned the LF into CRLF and added one at the end.
    EXPECT_EQ(mail.Text(), QStringLiteral("Добрый день!\r\nСчет во вложении.\r\n"));
    ASSERT_TRUE(mail.Attachment(QStringLiteral("счет.rtf")));
    EXPECT_EQ(mail.Attachment(QStringLiteral("счет.rtf"))->Data, QByteArray("{\\rtf1 x}"));
    ASSERT_TRUE(mail.Attachment(QStringLiteral("a.bin")));
    EXPECT_EQ(mail.Attachment(QStringLiteral("a.bin"))->Data, QByteArray(3, '\0'));
    // Login was asked for, so at least one AUTH command must have reached the sink.
    EXPECT_TRUE(sink.Commands().filter(QStringLiteral("AUTH")).size() >= 1);
    ASSERT_FALSE(progress.empty());
}

// The 535 from the sink has to come out as sfLogin, not as a general send failure. The reason must
// not contain the password, and no message may have been delivered.
TEST(SmtpClient, ARefusedLoginIsALoginFailure) {
    TSmtpSink sink;
    sink.RefuseLogin(true);
    TSmtpClient client(Sink(sink.Port(), true));
    const TSmtpResult result = client.Send(Letter());
    EXPECT_EQ(result.Failure, TSmtpFailure::sfLogin) << result.Reason.toStdString();
    EXPECT_FALSE(result.Reason.contains(QStringLiteral("secret-7")));
    EXPECT_TRUE(sink.Mail().empty());
}

// Two ways to the same failure: a port where the connection is refused, reported by libcurl, and
// an empty host, which Send() turns down before it makes a handle.
TEST(SmtpClient, NoServerIsAConnectFailure) {
    const quint16 port = TestPort(); // nothing listens there
    TSmtpClient client(Sink(port));
    EXPECT_EQ(client.Send(Letter()).Failure, TSmtpFailure::sfConnect);
    TSmtpServer noHost = Sink(port);
    noHost.Host.clear();
    EXPECT_EQ(TSmtpClient(noHost).Send(Letter()).Failure, TSmtpFailure::sfConnect);
}

// A cancel made ahead of Send() still counts, and the same client works again after ResetCancel().
// The final count of one shows that just the second mail arrived.
TEST(SmtpClient, ACancelledClientSendsNothingUntilReset) {
    TSmtpSink sink;
    TSmtpClient client(Sink(sink.Port()));
    client.Cancel();
    EXPECT_EQ(client.Send(Letter()).Failure, TSmtpFailure::sfCancelled);
    client.ResetCancel();
    EXPECT_TRUE(client.Send(Letter()).Ok());
    ASSERT_TRUE(sink.WaitForMail(1));
    EXPECT_EQ(sink.Mail().size(), 1u);
}

// Checks the URL alone; no connection is made. At first the port decides: 465 gives smtps and 587
// gives smtp. With ssSmtps set, 587 gives smtps as well.
TEST(SmtpClient, SmtpsOnItsPortOrWhenAsked) {
    TSmtpServer server = Sink(465);
    EXPECT_EQ(TSmtpClient(server).Url(), QStringLiteral("smtps://127.0.0.1:465"));
    server.Port = 587;
    EXPECT_EQ(TSmtpClient(server).Url(), QStringLiteral("smtp://127.0.0.1:587"));
    server.Security = TSmtpSecurity::ssSmtps;
    EXPECT_EQ(TSmtpClient(server).Url(), QStringLiteral("smtps://127.0.0.1:587"));
}

} // namespace
