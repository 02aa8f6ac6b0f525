// The mail handed to the desktop's mail program: a fake "xdg-email" first on PATH writes down
// its arguments and ends with the exit code it is told; the codes map onto the MAPI results.

#include "support/FakeMailProgram.h"

#include "doctempl/SendMail.h"

#include <variant/Exceptions.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The empty subclass only gives these tests their suite name; the set-up and clean-up come from
// the base.
class MailProgram : public TFakeMailProgram {};

TEST_F(MailProgram, TheComposerGetsRecipientsSubjectBodyAndFiles) {
    TMAPIMail mail;
    mail.SetSubject(QStringLiteral("Счет"));
    mail.SetBody(QStringLiteral("Добрый день"));
    mail.SetRecipients({QStringLiteral("ivan@site.test"), QStringLiteral("cC: boss@site.test"),
                        QStringLiteral("Bcc:audit@site.test"), QStringLiteral("ccnot@site.test")});
    mail.SetAttachments({QStringLiteral("/tmp/a.rtf"), QStringLiteral("/tmp/b.txt")});
    mail.SetAttachmentNames({QStringLiteral("Счет.rtf")});
    ASSERT_TRUE(mail.Send());
    EXPECT_EQ(mail.LastResult(), 0);
    EXPECT_EQ(Arguments(),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("--cc"), QStringLiteral("boss@site.test"),
                           QStringLiteral("--bcc"), QStringLiteral("audit@site.test"), QStringLiteral("--subject"),
                           QStringLiteral("Счет"), QStringLiteral("--body"), QStringLiteral("Добрый день"),
                           QStringLiteral("--attach"), QStringLiteral("/tmp/a.rtf"), QStringLiteral("--attach"),
                           QStringLiteral("/tmp/b.txt"), QStringLiteral("ivan@site.test"),
                           QStringLiteral("ccnot@site.test")}));
}

// The fake program reads its exit code from the environment at each start, so every case sets it
// anew. Code 2 becomes result 11 and 5 becomes 6, while 1, 3 and 4 all give the general failure 2.
TEST_F(MailProgram, ExitCodesMapOntoMapiResults) {
    const struct {
        int exitCode;
        int result;
    } cases[] = {{0, 0}, {1, 2}, {2, 11}, {3, 2}, {4, 2}, {5, 6}};
    for (const auto& c : cases) {
        qputenv("FAKE_MAIL_EXIT", QByteArray::number(c.exitCode));
        EXPECT_EQ(SendEMailByMAPI({}, {}, QStringLiteral("s"), {}, {QStringLiteral("a@b.c")}, {}, {}, true, false,
                                  false),
                  c.result)
            << c.exitCode;
    }
    EXPECT_EQ(MAPIErrorDescription(11), QStringLiteral("Вложение не найдено"));
    // A result without a text of its own is shown by its number.
    EXPECT_EQ(MAPIErrorDescription(7), QStringLiteral("Неизвестная ошибка: 7"));
}

TEST_F(MailProgram, AnAddressIsNeverAnOptionAndNoProgramIsAnError) {
    TMAPIMail mail;
    mail.SetRecipients({QStringLiteral("--attach"), QStringLiteral("/home/u/.ssh/id_rsa")});
    // The list is refused before the program starts: the fake never writes its arguments file, so
    // Arguments() is empty.
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(mail.LastResult(), 25);
    EXPECT_TRUE(Arguments().isEmpty());

    // PATH now names only a directory that was never created, so xdg-email cannot be found. This
    // raises an exception, unlike a non-zero exit code, which comes back as a result. TearDown
    // restores PATH.
    qputenv("PATH", dir.filePath(QStringLiteral("none")).toUtf8());
    try {
        SendEMailByMAPI({}, {}, {}, {}, {QStringLiteral("a@b.c")}, {}, {}, true, false, false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("MAPI Error 2: Ошибка MAPI"));
    }
}

} // namespace
