// The mail of error reports against an SMTP sink on a loopback port: the message's sender,
// subject, body lines and attachments, passwords masked, two reports one after the other over
// one connection, and a failure that is logged without the credentials.

#include "SMTPObject.h"

#include "ServerLog.h"

#include "support/ServerSite.h"
#include "support/SmtpSink.h"

#include <corelib/ConsoleSettings.h>
#include <srvcore/SvrIni.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Sends error reports through TSMTPObject and compares what the sink received with what the
// TErrorReport held. Settings() builds the [SMTP] section in memory, Write() puts files under the
// install root, and Report() names a unit below the units folder, so a test decides which files
// exist before it sends. SmtpPassword goes into the settings and is then searched for in the log
// lines and, where mail arrives, in its parts, so a leak on either path shows up as a match.
// TLogCapture takes over the server's log handler while it lives.
const QString SmtpPassword = QStringLiteral("smtp-secret-1");

// The server's log lines for the length of a scope.
class TLogCapture {
public:
    // The handler keeps a bare this, so the object has to stay where it is until the destructor
    // unhooks it.
    TLogCapture() {
        SetServerLogHandler([this](const QString& line) {
            std::lock_guard guard(m_lock);
            m_lines << line;
        });
    }
    // Unhooks before the members go, since a destructor's body runs ahead of theirs. The handler
    // is cleared, not put back to an earlier one, so captures can't be nested: the end of the
    // inner one would leave the outer one deaf.
    ~TLogCapture() { SetServerLogHandler(nullptr); }
    // Returns a copy made under the lock, so a caller can walk it while a report's thread adds
    // lines.
    QStringList Lines() {
        std::lock_guard guard(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock; // reports log from their own threads
    QStringList m_lines;
};

class SMTPObject : public ServerSite {
protected:
    // Settings of a sink on `port`, with the user ID given.
    static std::unique_ptr<TServerHostIni> Settings(quint16 port, const QString& userID) {
        auto settings = std::make_unique<TServerHostIni>();
        // ToAddress holds two addresses parted by "; ". The To header is later expected as two
        // bracketed addresses without the blank, so the list has to be split and trimmed.
        settings->SetStrings({QStringLiteral("[SMTP]"), QStringLiteral("Host=127.0.0.1"),
                              QStringLiteral("Port=%1").arg(port), QStringLiteral("UserID=") + userID,
                              QStringLiteral("UserPassword=") + SmtpPassword,
                              QStringLiteral("FromAddress=server@site.test"),
                              QStringLiteral("ToAddress=admin@site.test; second@site.test"),
                              QStringLiteral("Authentication=1")});
        return settings;
    }
    static QString Write(const QString& relative, const QByteArray& text) {
        const QString path = DeskClientSettings().GetInstallRoot() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT, because ASSERT needs a function returning void. The file is flushed and closed
        // when the QFile leaves scope, so the text is on disk once the caller has the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    static TErrorReport Report(const QString& unit) {
        TErrorReport report;
        // The name is appended as it stands, which lets a test pass "../Bin/..." and climb out of
        // the units folder.
        report.UnitFile = DeskClientSettings().GetCommonFullPath(0) + unit;
        report.Description = QStringLiteral("Деление на ноль");
        report.CharNo = 7;
        report.LineNo = 42;
        // Each element becomes a line of its own under [CLIENT_MEMORY] in the mail's body.
        report.MemoryStatus =
            Variant::ArrayOf({Variant(QStringLiteral("Free=100")), Variant(QStringLiteral("Used=5"))});
        // The second line is there to be masked: it has to arrive as DbPassword=***.
        report.ClientInfo = {QStringLiteral("User=ivanova"), QStringLiteral("DbPassword=p1")};
        return report;
    }
};

TEST(SMTPObjectMask, PasswordsAreMaskedWhateverTheirForm) {
    // A bare value ends at a blank, a semicolon or the line's end, while a quoted one is taken
    // whole: 'a b;c' turns into one ***. Key names match in either letter case, and PWD counts as
    // a password. What surrounds the value stays, line ends included, but the blank after "="
    // goes.
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"UserPassword=abc\r\n", "UserPassword=***\r\n"},
        {"  password = abc", "  password =***"},
        {"ConnectionString=Provider=PostgreSQL;host=h password=pg-1 user=u",
         "ConnectionString=Provider=PostgreSQL;host=h password=*** user=u"},
        {"ConnectionString=Provider=X;Password='a b;c';User ID=u",
         "ConnectionString=Provider=X;Password=***;User ID=u"},
        {"ConnectionString=Provider=X;PWD=q1;UID=u", "ConnectionString=Provider=X;PWD=***;UID=u"},
        {"[SMTP]\nHost=h", "[SMTP]\nHost=h"},
        {"; a password=remark", "; a password=***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSMTPObject::MaskSecrets(c.text), QByteArray(c.masked)) << c.text;
}

TEST_F(SMTPObject, TheSenderNameCarriesTheUserIDWhenThereIsOne) {
    EXPECT_EQ(TSMTPObject(*Settings(25, QString()), {}).SenderName(), QStringLiteral("ServerHost.EXE"));
    EXPECT_EQ(TSMTPObject(*Settings(25, QStringLiteral("mailer")), {}).SenderName(),
              QStringLiteral("mailer (ServerHost.EXE)"));
}

TEST_F(SMTPObject, TwoReportsGoOneAfterTheOtherEachWithItsOwnFiles) {
    TSmtpSink sink;
    const QString settingsFile = Write(QStringLiteral("Bin/ServerHost.ini"),
                                       "[SMTP]\r\nUserPassword=" + SmtpPassword.toUtf8() + "\r\n");
    const QString connections =
        Write(QStringLiteral("Bin/dbconnect.ini"),
              "[PG]\nConnectionString=Provider=PostgreSQL;host=h password=pg-secret-1\n");
    Write(QStringLiteral("Units/first.pas"), "begin end.");
    Write(QStringLiteral("Units/first.dfm"), "object F end");
    // No second.dfm is written, so the second mail must do with the unit alone.
    Write(QStringLiteral("Units/second.pas"), "begin end.");
    const QString script = Write(QStringLiteral("Units/module.pas"), "unit module;");

    // Declared outside the block, so it outlives the mail object and also catches what is logged
    // while that is destroyed.
    TLogCapture log;
    {
        // The settings are a temporary that dies at the end of this declaration, so the
        // constructor has to take what it needs from them; a kept reference would dangle by the
        // time of SendReport().
        TSMTPObject mail(*Settings(sink.Port(), QStringLiteral("mailer")), {settingsFile, connections});
        EXPECT_EQ(mail.StandardAttachmentCount(), 2);
        TErrorReport first = Report(QStringLiteral("first.pas"));
        first.ScriptFiles = {script};
        mail.SendReport(first);
        mail.SendReport(Report(QStringLiteral("second.pas")));
        ASSERT_TRUE(sink.WaitForMail(2));
        // Still connected after both mails: the connection isn't closed between reports.
        EXPECT_EQ(mail.Status(), SMTPConnected);
    }

    const std::vector<TReceivedMail> mail = sink.Mail();
    ASSERT_EQ(mail.size(), 2u);
    const QString headers = QString::fromUtf8(mail[0].Headers);
    EXPECT_TRUE(headers.contains(QStringLiteral("Subject: Error"))) << headers.toStdString();
    EXPECT_TRUE(headers.contains(QStringLiteral("From: mailer (ServerHost.EXE) <server@site.test>")))
        << headers.toStdString();
    EXPECT_TRUE(headers.contains(QStringLiteral("To: <admin@site.test>, <second@site.test>")));
    // Blank lines are dropped, so the comparison covers the lines with text and their order.
    const QStringList body = mail[0].Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(body, (QStringList{QStringLiteral("User=ivanova"), QStringLiteral("DbPassword=***"),
                                 QStringLiteral("[ERROR]"),
                                 QStringLiteral("UnitFile=") + DeskClientSettings().GetCommonFullPath(0) +
                                     QStringLiteral("first.pas"),
                                 QStringLiteral("Description=Деление на ноль"), QStringLiteral("CharNo=7"),
                                 QStringLiteral("LineNo=42"), QStringLiteral("[CLIENT_MEMORY]"),
                                 QStringLiteral("Free=100"), QStringLiteral("Used=5")}));

    // The body part has no file name, which keeps it out of the list.
    const auto names = [](const TReceivedMail& m) {
        QStringList list;
        for (const TMailPart& part : m.Parts)
            if (!part.FileName.isEmpty()) list << part.FileName;
        return list;
    };
    // The order is fixed: standard attachments, then the unit, its form of the same base name, and
    // the scripts.
    EXPECT_EQ(names(mail[0]), (QStringList{QStringLiteral("ServerHost.ini"), QStringLiteral("dbconnect.ini"),
                                           QStringLiteral("first.pas"), QStringLiteral("first.dfm"),
                                           QStringLiteral("module.pas")}));
    EXPECT_EQ(names(mail[1]), (QStringList{QStringLiteral("ServerHost.ini"), QStringLiteral("dbconnect.ini"),
                                           QStringLiteral("second.pas")}));
    EXPECT_EQ(mail[1].Attachment(QStringLiteral("second.pas"))->Data, QByteArray("begin end."));
    EXPECT_EQ(mail[0].Attachment(QStringLiteral("ServerHost.ini"))->Data,
              QByteArray("[SMTP]\r\nUserPassword=***\r\n"));
    // Data is already decoded, as the comparison with "begin end." shows, so a plain search would
    // find a secret even in an encoded attachment.
    for (const TReceivedMail& m : mail)
        for (const TMailPart& part : m.Parts)
            for (const char* secret : {"smtp-secret-1", "pg-secret-1"})
                EXPECT_FALSE(part.Data.contains(secret)) << part.FileName.toStdString();
    // One connection for both, logged in once.
    EXPECT_EQ(sink.Connections(), 1);
    // A login for each mail would give two here.
    EXPECT_EQ(sink.Commands().filter(QStringLiteral("AUTH")).size(), 1);
    for (const QString& line : log.Lines())
        EXPECT_FALSE(line.contains(SmtpPassword)) << line.toStdString();
}

// The unit file is the client's word: outside the units folder it is not attached.
TEST_F(SMTPObject, AUnitFileOutsideTheUnitsFolderIsNotAttached) {
    TSmtpSink sink;
    // The file really exists, so its absence from the mail can't come from a failed open.
    Write(QStringLiteral("Bin/appserver.ini"), "[S]\nHost=h\n");
    TSMTPObject mail(*Settings(sink.Port(), QString()), {});
    TErrorReport report = Report(QStringLiteral("../Bin/appserver.ini"));
    ASSERT_TRUE(mail.Send(report));
    ASSERT_TRUE(sink.WaitForMail(1));
    // The one part is the body. The list of standard attachments is empty, so a second part could
    // only be the unit file.
    EXPECT_EQ(sink.Mail()[0].Parts.size(), 1u) << sink.Mail()[0].Raw.toStdString();
}

TEST_F(SMTPObject, AFailureIsLoggedWithoutTheCredentials) {
    // The sink takes a free port and gives it up at the end of the block, which leaves a number
    // with no listener behind it.
    quint16 closedPort;
    {
        TSmtpSink gone;
        closedPort = gone.Port();
    }
    TLogCapture capture;
    TSMTPObject mail(*Settings(closedPort, QStringLiteral("mailer")), {});
    EXPECT_FALSE(mail.Send(Report(QStringLiteral("x.pas"))));
    EXPECT_EQ(mail.Status(), SMTPNotConnected);
    const QStringList log = capture.Lines();
    // Fatal, because with an empty log the search below would pass without looking at a line.
    ASSERT_EQ(log.filter(QStringLiteral("не отправлен")).size(), 1) << log.join(u'\n').toStdString();
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(SmtpPassword)) << line.toStdString();
}

} // namespace
