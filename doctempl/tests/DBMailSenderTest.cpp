// Template, blob, dataset sender and an SMTP sink on a loopback port, end to end: one mail per
// queued record with its subject, recipients, body and attachments; a record that cannot be
// mailed, a refused login, a cancelled run; the senders' settings errors.

#include "doctempl/DBSendMail.h"
#include "doctempl/MailSession.h"
#include "doctempl/QzSendMail.h"
#include "doctempl/RTFDocTemplates.h"

#include "support/MailTables.h"
#include "support/SmtpSink.h"

#include <dataset/DataSource.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the text of the exception, or an empty string when nothing is thrown, so comparing it with
// a message also proves that the call threw. Exceptions of other types pass through and fail the
// test.
QString MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// Prepares a queue as an application would: the template turns two people into two blob records,
// then subject and addresses are filled in and the sender is pointed at the sink. Each test
// therefore starts with two mails ready to send and changes only what it is about.
class DBMailSender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString rtf = dir.filePath(QStringLiteral("Счет.rtf"));
        QFile file(rtf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The closing brace is no letter, so it ends the name and stays in the document.
        file.write("{\\rtf1 ^Name}");
        file.close();
        // The link to the people and the template are needed only while the queue is filled. The
        // queue's link is a member because the sender goes on using it after SetUp.
        TDataSource peopleLink(people.get());
        TRTFDocTemplate templ;
        templ.SetDataSource(&peopleLink);
        templ.SetTargetSource(&queueLink);
        templ.SetTargetField(QStringLiteral("Blob"));
        templ.SetBodyText({QStringLiteral("Здравствуйте, ^Name!")});
        templ.SetAttachedFiles({rtf});
        // With packing on, the sender also has to recognise and unpack the blobs.
        templ.SetUseCompression(true);
        templ.Execute();
        // Execute leaves the queue at the record it appended last. Records were added in the order
        // of `persons`, so walking both together from the start gives each person the right blob.
        queue->First();
        for (const TPerson& person : persons) {
            queue->Edit();
            queue->FieldByName(QStringLiteral("Subject"))->SetAsString(QStringLiteral("Счет для ") + person.Name);
            // The whole address text, with its prefixes and separators, goes into one field;
            // splitting it is left to the sender.
            queue->FieldByName(QStringLiteral("SendTo"))->SetAsString(person.Email);
            queue->Post();
            queue->Next();
        }
        sender.SetDataSource(&queueLink);
        sender.SetHost(QStringLiteral("127.0.0.1"));
        sender.SetPort(QString::number(sink.Port()));
        sender.SetFromAddress(QStringLiteral("shop@site.test"));
        sender.SetSubjectField(QStringLiteral("Subject"));
        sender.SetToAddressField(QStringLiteral("SendTo"));
        sender.SetMailBlobField(QStringLiteral("Blob"));
    }

    QTemporaryDir dir;
    // The addresses mix the accepted forms: a line feed and a semicolon as separators, a prefix
    // with and without a blank after it, in upper and lower case.
    const std::vector<TPerson> persons{
        {QStringLiteral("Иван"), QStringLiteral("ivan@site.test\nCC: boss@site.test\nbcc:audit@site.test")},
        {QStringLiteral("Анна"), QStringLiteral("anna@site.test; cc:x@site.test")}};
    std::unique_ptr<TClientDataSet> people = People(persons);
    std::unique_ptr<TClientDataSet> queue = MailQueue();
    // Declared after the queue it points to and before the sender that uses it. Members are
    // destroyed in reverse, so neither outlives what it depends on.
    TDataSource queueLink{queue.get()};
    TSmtpSink sink;
    TDBMailSender sender;
};

TEST_F(DBMailSender, OneMailPerRecord) {
    std::vector<quint16> progress;
    // Only the range of the percentages is checked later, not their number or values.
    sender.OnSendProgress = [&](TDBMailSender&, quint16 percent) { progress.push_back(percent); };
    int after = 0;
    sender.OnAfterSendMessage = [&](TSmtpClient&) { ++after; };
    ASSERT_TRUE(sender.Execute()) << sender.LastError().toStdString();
    EXPECT_EQ(sender.SentCount(), 2);
    EXPECT_EQ(after, 2);
    // The indexes below need two mails, so the test stops here if they do not arrive.
    ASSERT_TRUE(sink.WaitForMail(2));
    const std::vector<TReceivedMail> mail = sink.Mail();
    EXPECT_EQ(mail[0].Header("Subject"), QStringLiteral("Счет для Иван"));
    EXPECT_EQ(mail[0].Header("From"), QStringLiteral("<shop@site.test>"));
    EXPECT_EQ(mail[0].Header("To"), QStringLiteral("<ivan@site.test>"));
    EXPECT_EQ(mail[0].Header("Cc"), QStringLiteral("<boss@site.test>"));
    // The blind copy appears among the envelope recipients but in neither of the headers checked
    // above. The order is To, Cc, Bcc.
    EXPECT_EQ(mail[0].Recipients, (QStringList{QStringLiteral("ivan@site.test"), QStringLiteral("boss@site.test"),
                                               QStringLiteral("audit@site.test")}));
    // The final CR LF comes from the template, which ends every body line with one.
    EXPECT_EQ(mail[0].Text(), QStringLiteral("Здравствуйте, Иван!\r\n"));
    ASSERT_TRUE(mail[0].Attachment(QStringLiteral("Счет.rtf")));
    // "Иван" in an RTF template becomes four Windows-1251 escapes: c8, e2, e0 and ed.
    EXPECT_EQ(mail[0].Attachment(QStringLiteral("Счет.rtf"))->Data, QByteArray("{\\rtf1 \\'c8\\'e2\\'e0\\'ed}"));
    EXPECT_EQ(mail[1].Header("Subject"), QStringLiteral("Счет для Анна"));
    EXPECT_EQ(mail[1].Recipients, (QStringList{QStringLiteral("anna@site.test"), QStringLiteral("x@site.test")}));
    EXPECT_FALSE(progress.empty());
    for (const quint16 percent : progress)
        EXPECT_LE(percent, 100);

    // The blob of the current record, read by the sender.
    queue->First();
    EXPECT_EQ(sender.GetBodyTextFromBlob(), QStringLiteral("Здравствуйте, Иван!\r\n"));
    QStringList files;
    sender.GetFilesListFromBlob(files);
    // The blob keeps the full path given to the template, not just the file name.
    EXPECT_EQ(files, QStringList{dir.filePath(QStringLiteral("Счет.rtf"))});
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    // The file is found by its bare name in capitals, so the lookup ignores both folder and letter
    // case, Cyrillic included.
    sender.GetFileFromBlob(QStringLiteral("СЧЕТ.RTF"), content);
    EXPECT_EQ(content.data(), QByteArray("{\\rtf1 \\'c8\\'e2\\'e0\\'ed}"));
}

TEST_F(DBMailSender, AFailedMailIsReportedAndNotCounted) {
    queue->First();
    queue->Edit();
    // Only the first record loses its address; the second stays intact to show that the run goes
    // on after a failure.
    queue->FieldByName(QStringLiteral("SendTo"))->SetAsString(QString());
    queue->Post();
    std::vector<std::pair<int, QString>> errors;
    sender.OnSMTPError = [&](TDBMailSender&, int code, const QString& text) { errors.emplace_back(code, text); };
    // One failed mail makes the whole run false, although the other was sent and counted.
    EXPECT_FALSE(sender.Execute());
    EXPECT_EQ(sender.SentCount(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, -1);
    EXPECT_FALSE(sender.LastError().isEmpty());
    ASSERT_TRUE(sink.WaitForMail(1));
    // The only mail received is the second person's, so nothing was sent for the record without an
    // address.
    EXPECT_EQ(sink.Mail()[0].Header("Subject"), QStringLiteral("Счет для Анна"));
}

TEST_F(DBMailSender, ARefusedLoginSendsNothing) {
    sink.RefuseLogin(true);
    sender.SetUserId(QStringLiteral("shop"));
    sender.SetUserPasswd(QStringLiteral("wrong"));
    // A refused login is thrown, unlike a record that cannot be mailed, which is reported through
    // OnSMTPError.
    EXPECT_EQ(MessageOf([&] { sender.Execute(); }), QStringLiteral("Ошибка авторизации."));
    EXPECT_EQ(sender.SentCount(), 0);
    EXPECT_TRUE(sink.Mail().empty());
    // The exception must not leave the queue with its controls disabled.
    EXPECT_FALSE(queue->ControlsDisabled());

    // The sink still refuses logins here, so a delivered mail proves that this sender did not try
    // one.
    TQzMailSender one;
    one.SetHost(QStringLiteral("127.0.0.1"));
    one.SetPort(QString::number(sink.Port()));
    one.SetFromAddress(QStringLiteral("shop@site.test"));
    one.SetSendTo(QStringLiteral("ivan@site.test"));
    // Without the login flag the sender does not log in, and the sink takes the mail.
    EXPECT_TRUE(one.Execute()) << one.LastError().toStdString();
    ASSERT_TRUE(sink.WaitForMail(1));
}

TEST_F(DBMailSender, CancelEmptyQueueAndSettingsErrors) {
    // Cancels at the first record, before its mail is sent; the run then returns false with a
    // count of 0.
    sender.BeforeProcessRecord = [](TDBMailSender& s) { s.Cancel(); };
    EXPECT_FALSE(sender.Execute());
    EXPECT_TRUE(sender.GetCanceled());
    EXPECT_EQ(sender.SentCount(), 0);

    // Without this reset the handler would cancel the later runs as well.
    sender.BeforeProcessRecord = nullptr;
    auto empty = MailQueue();
    // Local to the test, so the sender is pointed elsewhere below before this link goes away.
    TDataSource emptyLink(empty.get());
    sender.SetDataSource(&emptyLink);
    // An empty queue counts as success, and no mail is sent.
    EXPECT_TRUE(sender.Execute());
    EXPECT_EQ(sender.SentCount(), 0);

    sender.SetDataSource(nullptr);
    EXPECT_EQ(MessageOf([&] { sender.Execute(); }), QStringLiteral("Не указан источник данных."));
    sender.SetDataSource(&queueLink);
    // A port that is no number gives the same message as a server that cannot be reached.
    sender.SetPort(QStringLiteral("порт"));
    EXPECT_EQ(MessageOf([&] { sender.Execute(); }), QStringLiteral("Ошибка соединения."));

    TQzMailSender one;
    one.SetHost(QStringLiteral("127.0.0.1"));
    // Port 1 passes the range check, so this run really tries to connect and relies on nothing
    // listening there.
    one.SetPort(QStringLiteral("1"));
    one.SetSendTo(QStringLiteral("ivan@site.test"));
    EXPECT_EQ(MessageOf([&] { one.Execute(); }), QStringLiteral("Ошибка соединения."));
    // None of the runs above, cancelled, empty or failed, may have reached the sink.
    EXPECT_TRUE(sink.Mail().empty());
}

} // namespace
