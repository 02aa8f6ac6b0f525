// The settings files as the administrator's console sees them: secrets blanked going out, kept
// as stored when they come back blank.

#include "SettingsSecrets.h"

#include <gtest/gtest.h>

namespace {

QByteArray B(const char* text) {
    return QByteArray(text);
}

TEST(SettingsSecrets, BlankingEmptiesEverySecretAndNothingElse) {
    const struct {
        const char* name;
        const char* text;
        const char* blanked;
    } cases[] = {
        {"secret key", "[SMTP]\nHost=mail\nUserPassword=p@ss word\n", "[SMTP]\nHost=mail\nUserPassword=\n"},
        {"ADO entry up to ;", "[A]\nConnectionString=Provider=X;User ID=u;Password=a b;Data Source=d\r\n",
         "[A]\nConnectionString=Provider=X;User ID=u;Password=;Data Source=d\r\n"},
        {"PostgreSQL entry up to a blank",
         "[P]\nConnectionString=Provider=PostgreSQL;host=h password=s3cret dbname=d\n",
         "[P]\nConnectionString=Provider=PostgreSQL;host=h password='' dbname=d\n"},
        {"quoted PostgreSQL entry", "[P]\nConnectionString=Provider=PostgreSQL;password='a b' user=u\n",
         "[P]\nConnectionString=Provider=PostgreSQL;password='' user=u\n"},
        {"pwd spelling", "[A]\nConnectionString=Provider=X;PWD=z\n", "[A]\nConnectionString=Provider=X;PWD=\n"},
        {"no secret", "; a comment with password=x\n[A]\nHint=Без пароля\n",
         "; a comment with password=x\n[A]\nHint=Без пароля\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlankSettingsSecrets(QByteArray(c.text)), QByteArray(c.blanked)) << c.name;
}

TEST(SettingsSecrets, BlankSecretsComingBackKeepTheStoredOnes) {
    const QByteArray stored = B("[A]\nConnectionString=Provider=X;Password=a b;Data Source=d\nHint=old\n"
                                "[P]\nConnectionString=Provider=PostgreSQL;host=h password=s3cret\n"
                                "[SMTP]\nHost=mail\nUserPassword=mailpass\n");
    // What the console sends back after editing a hint, from the blanked copy.
    QByteArray incoming = BlankSettingsSecrets(stored);
    incoming.replace("Hint=old", "Hint=new");
    EXPECT_EQ(KeepBlankSettingsSecrets(incoming, stored),
              B("[A]\nConnectionString=Provider=X;Password=a b;Data Source=d\nHint=new\n"
                "[P]\nConnectionString=Provider=PostgreSQL;host=h password=s3cret\n"
                "[SMTP]\nHost=mail\nUserPassword=mailpass\n"));
}

TEST(SettingsSecrets, TypedSecretsStandAndDroppedKeysComeBack) {
    const QByteArray stored = B("[A]\nConnectionString=Provider=X;Password=old\n[SMTP]\nUserPassword=keep\n");
    // A password typed anew is written as typed; a secret key that a writer left out (a settings
    // object drops empty keys) keeps its stored value; a section dropped whole stays dropped.
    EXPECT_EQ(KeepBlankSettingsSecrets(B("[A]\nConnectionString=Provider=X;Password=new\n[SMTP]\nHost=m\n"), stored),
              B("[A]\nConnectionString=Provider=X;Password=new\n[SMTP]\nHost=m\nUserPassword=keep\n"));
    EXPECT_EQ(KeepBlankSettingsSecrets(B("[A]\nConnectionString=Provider=X;Password=\n"), stored),
              B("[A]\nConnectionString=Provider=X;Password=old\n"));
    // A new connection has nothing stored to take.
    EXPECT_EQ(KeepBlankSettingsSecrets(B("[B]\nConnectionString=Provider=X;Password=\n"), stored),
              B("[B]\nConnectionString=Provider=X;Password=\n"));
}

} // namespace
