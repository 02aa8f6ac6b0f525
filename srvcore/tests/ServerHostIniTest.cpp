/*
 * Checks how the server's settings travel between an ini text and typed fields, and what a save
 * does to the file. Most tests write a file or pass lines to SetStrings, look at the fields,
 * change some, call UpdateFile and then open the same file with a second object, so that what is
 * compared has really been stored. Whole states are compared as lists of texts, which Settings
 * builds in the same order as Defaults. The last two tests redirect the installation root to a
 * folder of their own, because there the object finds its file by itself.
 */
#include "srvcore/QzAppServerManager.h"
#include "srvcore/SvrIni.h"
#include "support/IsolatedSettings.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/Files.h>
#include <registry/Registry.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class ServerHostIni : public ::testing::Test {
protected:
    // Only builds the path and creates nothing, so a test that has not called Write starts from a
    // missing file.
    QString File(const QString& name = "ServerHost.ini") const { return m_dir.filePath(name); }
    // Replaces a file of the same name and returns its path for the constructor under test. The
    // file is closed when the function returns, so the text is on disk before the caller opens it.
    QString Write(const QByteArray& text, const QString& name = "ServerHost.ini") const {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return File(name);
    }
    // A missing file reads as an empty text. The file is opened without line-end translation, so
    // "\r\n" stays visible to the comparisons.
    QString Text(const QString& name = "ServerHost.ini") const {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
};

// Every setting as "Section.Key=value", for whole comparisons.
QStringList Settings(const TServerHostIni& ini) {
    // The list covers Main, Socket and SMTP; the Messenger section has a test of its own. A line
    // added here needs its counterpart at the same place in Defaults, because lists are compared
    // by position.
    const auto b = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    const TServerHostMainSettings& m = ini.Main;
    const TServerHostSocketSettings& s = ini.Socket;
    const TServerHostSMTPSettings& t = ini.SMTP;
    return {"MAIN.Start=" + m.Start,
            "MAIN.TrayIcon=" + b(m.TrayIcon),
            "MAIN.InspectProviders=" + m.InspectProviders,
            "MAIN.Messenger=" + m.Messenger,
            "MAIN.AllowUserAlready=" + b(m.AllowUserAlready),
            "MAIN.SimpleLogin=" + QString::number(m.SimpleLogin),
            "MAIN.Security=" + m.Security,
            "MAIN.Contents=" + m.Contents,
            "MAIN.Numerators=" + m.Numerators,
            "MAIN.EmbededSocket=" + b(m.EmbededSocket),
            "MAIN.ForceDisconnectTimeout=" + QString::number(m.ForceDisconnectTimeout),
            "MAIN.DynamicBusinessModules=" + m.DynamicBusinessModules,
            "MAIN.CommonBusinessModules=" + m.CommonBusinessModules,
            "MAIN.LoginHashThreads=" + QString::number(m.LoginHashThreads),
            "MAIN.AllowEmptyPasswords=" + b(m.AllowEmptyPasswords),
            "MAIN.MaxLocksPerUser=" + QString::number(m.MaxLocksPerUser),
            "MAIN.PublicQuotaMB=" + QString::number(m.PublicQuotaMB),
            "MAIN.PublicMaxFiles=" + QString::number(m.PublicMaxFiles),
            "MAIN.HeapArenas=" + QString::number(m.HeapArenas),
            "Socket.Ports=" + s.Ports,
            "Socket.HttpPorts=" + s.HttpPorts,
            "Socket.RegisteredOnly=" + b(s.RegisteredOnly),
            "Socket.AllowXML=" + b(s.AllowXML),
            "Socket.ShowHost=" + b(s.ShowHost),
            "Socket.TlsPlain=" + b(s.TlsPlain),
            "Socket.TlsCertificateFile=" + s.TlsCertificateFile,
            "Socket.TlsKeyFile=" + s.TlsKeyFile,
            "Socket.MaxConnections=" + QString::number(s.MaxConnections),
            "Socket.MaxConnectionsPerAddress=" + QString::number(s.MaxConnectionsPerAddress),
            "Socket.MaxPendingLoginsPerAddress=" + QString::number(s.MaxPendingLoginsPerAddress),
            "Socket.LoginTimeout=" + QString::number(s.LoginTimeout),
            "Socket.RequestTimeout=" + QString::number(s.RequestTimeout),
            "Socket.LoginRequestLimit=" + QString::number(s.LoginRequestLimit),
            "Socket.MemoryBudget=" + QString::number(s.MemoryBudget),
            "SMTP.Host=" + t.Host,
            "SMTP.Port=" + QString::number(t.Port),
            "SMTP.UserID=" + t.UserID,
            "SMTP.UserPassword=" + t.UserPassword,
            "SMTP.FromAddress=" + t.FromAddress,
            "SMTP.ToAddress=" + t.ToAddress,
            "SMTP.Authentication=" + b(t.Authentication)};
}

// The state when a file says nothing. The SMTP values are empty and the port is 0 only as long as
// there is no [SMTP] section; an empty section is enough to give port 25 and names taken from the
// machine and the user.
const QStringList Defaults = {"MAIN.Start=Application",
                              "MAIN.TrayIcon=1",
                              "MAIN.InspectProviders=",
                              "MAIN.Messenger=",
                              "MAIN.AllowUserAlready=1",
                              "MAIN.SimpleLogin=0",
                              "MAIN.Security=",
                              "MAIN.Contents=",
                              "MAIN.Numerators=",
                              "MAIN.EmbededSocket=0",
                              "MAIN.ForceDisconnectTimeout=10",
                              "MAIN.DynamicBusinessModules=",
                              "MAIN.CommonBusinessModules=",
                              "MAIN.LoginHashThreads=0",
                              "MAIN.AllowEmptyPasswords=0",
                              "MAIN.MaxLocksPerUser=1000",
                              "MAIN.PublicQuotaMB=1024",
                              "MAIN.PublicMaxFiles=1000",
                              "MAIN.HeapArenas=8",
                              "Socket.Ports=211",
                              "Socket.HttpPorts=",
                              "Socket.RegisteredOnly=1",
                              "Socket.AllowXML=1",
                              "Socket.ShowHost=0",
                              "Socket.TlsPlain=0",
                              "Socket.TlsCertificateFile=",
                              "Socket.TlsKeyFile=",
                              "Socket.MaxConnections=1100",
                              "Socket.MaxConnectionsPerAddress=256",
                              "Socket.MaxPendingLoginsPerAddress=32",
                              "Socket.LoginTimeout=60",
                              "Socket.RequestTimeout=120",
                              "Socket.LoginRequestLimit=64",
                              "Socket.MemoryBudget=1024",
                              "SMTP.Host=",
                              "SMTP.Port=0",
                              "SMTP.UserID=",
                              "SMTP.UserPassword=",
                              "SMTP.FromAddress=",
                              "SMTP.ToAddress=",
                              "SMTP.Authentication=0"};

// The six rights of group and others. Combined with a file's permissions by a bitwise AND, it
// leaves nothing when only the owner has access.
QFileDevice::Permissions OthersAndGroup() {
    return QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
           QFile::ExeOther;
}

} // namespace

TEST_F(ServerHostIni, MissingFileGivesTheDefaultsAndSavesNoSMTPKeys) {
    TServerHostIni ini(File());
    EXPECT_EQ(Settings(ini), Defaults);
    EXPECT_EQ(ini.GetStartMode(), TQuarvoServerStartMode::smApplication);
    // The file is listed although it does not exist yet: this is the name UpdateFile will write
    // to.
    EXPECT_THAT(ini.SettingsFiles(), ElementsAre(File()));

    ini.UpdateFile();
    // Settings still at their defaults are not written into a new file, so the saved text names
    // none of these. Reading it back must then give the same defaults.
    EXPECT_THAT(Text().toStdString(), Not(HasSubstr("SMTP")));
    EXPECT_THAT(Text().toStdString(), Not(HasSubstr("EmbededSocket")));
    EXPECT_THAT(Text().toStdString(), Not(HasSubstr("Tls")));
    EXPECT_THAT(Text().toStdString(), Not(HasSubstr("Security")));
    EXPECT_THAT(Text().toStdString(), Not(HasSubstr("MaxConnections")));
    TServerHostIni back(File());
    EXPECT_EQ(Settings(back), Defaults);

    TServerHostIni memory; // no file: defaults, nothing listed, nothing written
    EXPECT_EQ(Settings(memory), Defaults);
    EXPECT_TRUE(memory.SettingsFiles().isEmpty());
    memory.UpdateFile();
}

// Every value set here differs from its default. A key that was not written or not read would come
// back as the default and show up in the comparison of the two lists.
TEST_F(ServerHostIni, EveryKeyRoundTrips) {
    TServerHostIni ini(File());
    ini.SetStartMode(TQuarvoServerStartMode::smService);
    // The values follow the order of the members up to CommonBusinessModules; the later members
    // are set by name below.
    ini.Main = {"Service",     false,         "inspect.so",    "messenger.so", false, 1,
                "security.so", "contents.so", "numerators.so", true,           0,     "dyn1.so,dyn2.so",
                "common.pas"};
    ini.Main.LoginHashThreads = 3;
    ini.Main.AllowEmptyPasswords = true;
    ini.Main.MaxLocksPerUser = 40;
    ini.Main.PublicQuotaMB = 0;
    ini.Main.PublicMaxFiles = 7;
    ini.Main.HeapArenas = 0;
    ini.Socket = {.Ports = "211,212",
                  .HttpPorts = "8443, 8444",
                  .RegisteredOnly = false,
                  .AllowXML = false,
                  .ShowHost = true,
                  .TlsPlain = true,
                  .TlsCertificateFile = "Bin/tls/server.crt",
                  .TlsKeyFile = "Bin/tls/server.key",
                  .MaxConnections = 50,
                  .MaxConnectionsPerAddress = 7,
                  .MaxPendingLoginsPerAddress = 0,
                  .LoginTimeout = 10,
                  .RequestTimeout = 30,
                  .LoginRequestLimit = 16,
                  .MemoryBudget = 256};
    // The password holds "=" and ";", so reading must split a line at its first "=" and must not
    // take the rest for a comment. Authentication has to be on, since the password is not saved
    // without it.
    ini.SMTP = {"mail.example.ru", 26, "robot", "p@ss=w;rd", "robot@example.ru", "admin@example.ru", true};
    const QStringList written = Settings(ini);
    ini.UpdateFile();

    TServerHostIni back(File());
    EXPECT_EQ(Settings(back), written);
    EXPECT_EQ(back.GetStartMode(), TQuarvoServerStartMode::smService);
    // 26 is used because the section's default of 25 would not be written.
    EXPECT_THAT(Text().toStdString(), HasSubstr("Port=26"));
    // The blank after the comma in "8443, 8444" is allowed when the text is turned into port
    // numbers.
    EXPECT_EQ(back.GetHttpPorts(), (QList<int>{8443, 8444}));
}

// Only the whole word counts, in any case: a trailing blank or an extra letter makes it an
// ordinary application, as does an empty text. The mode is worked out from Main.Start at each
// call, so changing the field is enough.
TEST_F(ServerHostIni, StartModeComparesTheWholeTextIgnoringCase) {
    const std::pair<QString, TQuarvoServerStartMode> cases[] = {
        {"service", TQuarvoServerStartMode::smService},
        {"SERVICE", TQuarvoServerStartMode::smService},
        {"Service ", TQuarvoServerStartMode::smApplication},
        {"Services", TQuarvoServerStartMode::smApplication},
        {"Application", TQuarvoServerStartMode::smApplication},
        {"", TQuarvoServerStartMode::smApplication}};
    TServerHostIni ini;
    for (const auto& [start, mode] : cases) {
        ini.Main.Start = start;
        EXPECT_EQ(ini.GetStartMode(), mode) << start.toStdString();
    }
    // SetStrings refills the typed fields from the given lines, so the mode follows at once
    // without a file.
    ini.SetStrings({"[MAIN]", "Start=service"});
    EXPECT_EQ(ini.GetStartMode(), TQuarvoServerStartMode::smService);
    ini.SetStartMode(TQuarvoServerStartMode::smApplication);
    EXPECT_EQ(ini.Main.Start, "Application");
}

TEST_F(ServerHostIni, SMTPSectionWritesOnlyWhatDiffersAndWhatAuthenticationNeeds) {
    // The section is empty but present, and that alone replaces the empty defaults by the
    // machine's name, the user's name and port 25.
    Write("[SMTP]\n");
    TServerHostIni ini(File());
    const QString computer = GetComputerName(), user = GetUserName();
    EXPECT_EQ(ini.SMTP.Host, computer);
    EXPECT_EQ(ini.SMTP.Port, 25);
    EXPECT_EQ(ini.SMTP.UserID, user);
    EXPECT_EQ(ini.SMTP.FromAddress, user + '@' + computer);
    EXPECT_EQ(ini.SMTP.UserPassword, QString());
    EXPECT_FALSE(ini.SMTP.Authentication);

    ini.SMTP.UserPassword = "secret";
    ini.UpdateFile(); // the defaults read stay unwritten; without authentication, so does the password
    QStringList smtp;
    TServerHostIni back(File());
    back.ReadSectionValues("SMTP", smtp);
    // The password was set, yet the section stays empty: nothing else differs from what was read,
    // and authentication is off.
    EXPECT_THAT(smtp, ElementsAre());
    EXPECT_EQ(back.SMTP.UserPassword, QString());

    back.SMTP.Host = "mail.example";
    back.SMTP.Port = 587;
    back.SMTP.Authentication = true;
    back.SMTP.UserPassword = "secret";
    back.UpdateFile(); // with authentication the account goes with it; the user read is unchanged
    TServerHostIni third(File());
    third.ReadSectionValues("SMTP", smtp);
    // UserID equals its default and is written all the same, because authentication is on and
    // needs the account. FromAddress is still at its default and stays out of the file.
    EXPECT_THAT(smtp, ElementsAre("Host=mail.example", "Port=587", "Authentication=1", "UserID=" + user,
                                  "UserPassword=secret"));
}

TEST_F(ServerHostIni, DamagedValuesFallBackToTheirDefaults) {
    TServerHostIni ini;
    // Each damaged key falls back on its own and does not affect its neighbours. The words
    // "maybe", "yes" and "on" are not read as booleans, so TrayIcon takes its default of true
    // while EmbededSocket and Authentication take false.
    ini.SetStrings({"[MAIN]", "TrayIcon=maybe", "AllowUserAlready=", "SimpleLogin=one", "EmbededSocket=yes",
                    "ForceDisconnectTimeout=10min", "[Socket Server]", "RegisteredOnly=?", "AllowXML=TRUE",
                    "ShowHost=2", "[SMTP]", "Port=smtp", "Authentication=on"});
    EXPECT_TRUE(ini.Main.TrayIcon);
    EXPECT_TRUE(ini.Main.AllowUserAlready);
    EXPECT_EQ(ini.Main.SimpleLogin, 0);
    EXPECT_FALSE(ini.Main.EmbededSocket);
    EXPECT_EQ(ini.Main.ForceDisconnectTimeout, 10);
    EXPECT_TRUE(ini.Socket.RegisteredOnly);
    EXPECT_TRUE(ini.Socket.AllowXML);
    EXPECT_TRUE(ini.Socket.ShowHost); // any integer but 0 is true
    // The fallback is 25 and not 0, because the section is present.
    EXPECT_EQ(ini.SMTP.Port, 25);
    EXPECT_FALSE(ini.SMTP.Authentication);

    // These are proper integers but lie outside 1 to 65535, so they count as damaged too.
    for (const char* port : {"0", "-25", "65536"}) {
        ini.SetStrings({"[SMTP]", QStringLiteral("Port=") + port});
        EXPECT_EQ(ini.SMTP.Port, 25) << port;
    }
    // The dollar sign marks hexadecimal: 1D1 is 256 + 13 * 16 + 1 = 465.
    ini.SetStrings({"[SMTP]", "Port=$1D1"}); // hexadecimal is an integer
    EXPECT_EQ(ini.SMTP.Port, 465);
    // The timeout has no such lower limit: a negative number is kept and not replaced by the
    // default of 10.
    ini.SetStrings({"[MAIN]", "ForceDisconnectTimeout=-1"}); // no idle drop, as written
    EXPECT_EQ(ini.Main.ForceDisconnectTimeout, -1);
}

TEST_F(ServerHostIni, EmptyTextsDeleteTheirKeysOtherSectionsStay) {
    // The text mixes the server's own keys with things it has no field for: a comment, an unknown
    // key, a section of business modules and a section whose line has no "=". A save must leave
    // these as they are.
    Write("; server of the branch\n[MAIN]\nSecurity=sec.so\nOwn=kept\n[CT_CONSOLE]\nMDBROWSER=formsvc.so\n"
          "[Formats]\nDecimalSeparator=,\n[Packages]\nsrvbind.so\n");
    TServerHostIni ini(File());
    EXPECT_EQ(ini.Main.Security, "sec.so");
    // Clearing a text removes its key from the file instead of leaving "Security=" behind.
    ini.Main.Security.clear();
    ini.Socket.Ports.clear();
    ini.UpdateFile();

    const std::string text = Text().toStdString();
    EXPECT_THAT(text, Not(HasSubstr("Security")));
    EXPECT_THAT(text, Not(HasSubstr("Ports")));
    // The fragments include the line breaks and neighbouring lines, so the check also covers that
    // a section's lines stay together.
    for (const char* kept : {"; server of the branch\n", "Own=kept\n", "[CT_CONSOLE]\nMDBROWSER=formsvc.so\n",
                             "[Formats]\nDecimalSeparator=,\n", "[Packages]\nsrvbind.so\n"})
        EXPECT_THAT(text, HasSubstr(kept));
    TServerHostIni back(File());
    EXPECT_EQ(back.Main.Security, QString()); // the built-in store
    // An empty list of ports cannot be stored as such: with the key gone, the next read gives the
    // default 211.
    EXPECT_EQ(back.Socket.Ports, "211");
}

TEST_F(ServerHostIni, FileNamesAreReadWithSlashes) {
    TServerHostIni ini;
    // The doubled backslashes are single ones in the ini text. The conversion covers the
    // comma-separated list as well, where both names must come out changed.
    ini.SetStrings({"[MAIN]", "Security=..\\Security\\security.so", "Contents=Store\\contents.so",
                    "Messenger=Bin\\messenger.so", "Numerators=Bin\\num.so", "InspectProviders=a\\b.so",
                    "DynamicBusinessModules=Bin\\one.so,Bin\\two.so",
                    "CommonBusinessModules=Units\\common.pas", "[CT_CONSOLE]", "MDBROWSER=Forms\\formsvc.so",
                    "[Socket Server]", "TlsCertificateFile=Bin\\tls\\a.crt", "TlsKeyFile=Bin\\tls\\a.key"});
    EXPECT_EQ(ini.Main.Security, "../Security/security.so");
    EXPECT_EQ(ini.Main.Contents, "Store/contents.so");
    EXPECT_EQ(ini.Main.Messenger, "Bin/messenger.so");
    EXPECT_EQ(ini.Main.Numerators, "Bin/num.so");
    EXPECT_EQ(ini.Main.InspectProviders, "a/b.so");
    EXPECT_EQ(ini.Main.DynamicBusinessModules, "Bin/one.so,Bin/two.so");
    EXPECT_EQ(ini.Main.CommonBusinessModules, "Units/common.pas");
    EXPECT_EQ(ini.Socket.TlsCertificateFile, "Bin/tls/a.crt");
    EXPECT_EQ(ini.Socket.TlsKeyFile, "Bin/tls/a.key");
    // Section and key are found whatever their case, and the module's name gets slashes like the
    // typed fields. An unknown section or key gives an empty text.
    EXPECT_EQ(ini.GetBusinessModule("ct_console", "mdbrowser"), "Forms/formsvc.so");
    EXPECT_EQ(ini.GetBusinessModule("CT_CONSOLE", "missing"), QString());
    EXPECT_EQ(ini.GetBusinessModule("missing", "MDBROWSER"), QString());
}

TEST_F(ServerHostIni, MessengerBoundsTakeTheirDefaultsUnlessSetAndNeverGoNegative) {
    TServerHostIni ini;
    ini.SetStrings({"[MAIN]", "Start=Service"});
    // The expected values come from a freshly made settings object and not from numbers repeated
    // here, so a changed default does not break the test.
    const TServerHostMessengerSettings defaults;
    EXPECT_EQ(ini.Messenger.MaxMessageLength, defaults.MaxMessageLength);
    EXPECT_EQ(ini.Messenger.SendRateSeconds, defaults.SendRateSeconds);
    // Zero is a valid setting and is kept, while the negative number and the text that is no
    // number both fall back to the default.
    ini.SetStrings({"[Messenger]", "MaxMessageLength=100", "MaxWaitingPerSender=0", "MaxWaitingPerRecipient=-5",
                    "SendRateMessages=x", "SendRateSeconds=7"});
    EXPECT_EQ(ini.Messenger.MaxMessageLength, 100);
    EXPECT_EQ(ini.Messenger.MaxWaitingPerSender, 0); // off
    EXPECT_EQ(ini.Messenger.MaxWaitingPerRecipient, defaults.MaxWaitingPerRecipient);
    EXPECT_EQ(ini.Messenger.SendRateMessages, defaults.SendRateMessages);
    EXPECT_EQ(ini.Messenger.SendRateSeconds, 7);
}

TEST_F(ServerHostIni, BusinessModuleAliases) {
    TServerHostIni ini;
    ini.SetStrings({"[CT_CONSOLE]", "Reports=reports.so", "MDBROWSER=formsvc.so", "admin=admin.so"});
    // The entry is there to show what happens to a list that is not empty: an unknown section
    // leaves it alone, a known one replaces its content.
    QStringList list = {"untouched"};
    ini.GetBusinessModuleAliases("CT_WEB", &list);
    EXPECT_THAT(list, ElementsAre("untouched"));
    // A null list is accepted and the call does nothing.
    ini.GetBusinessModuleAliases("CT_CONSOLE", nullptr);
    ini.GetBusinessModuleAliases("ct_console", &list);
    // A comparison by character code would put "admin" last, as capitals come before small
    // letters. Passing false as the third argument keeps the order of the file.
    EXPECT_THAT(list, ElementsAre("admin", "MDBROWSER", "Reports")); // sorted ignoring case
    ini.GetBusinessModuleAliases("CT_CONSOLE", &list, false);
    EXPECT_THAT(list, ElementsAre("Reports", "MDBROWSER", "admin"));
}

TEST_F(ServerHostIni, RegisterModuleSavesBusinessModulesOnly) {
    TServerHostIni ini(File());
    // The call saves the file by itself; the second object finds the module without any UpdateFile
    // here.
    ASSERT_TRUE(ini.RegisterModule("CT_CONSOLE", "REPORTS", "reports.PAS"));
    TServerHostIni back(File());
    EXPECT_EQ(back.GetBusinessModule("CT_CONSOLE", "REPORTS"), "reports.PAS");
    EXPECT_EQ(Settings(back), Defaults); // the typed fields were written with it

    const QString before = Text();
    // Three kinds of input are refused: the server's own sections, also with other case or blanks
    // around the name; empty section or key names; and texts that would not read back as the one
    // line meant. A key "A=B" would split at its first "=", and a line break in a value would
    // begin new lines, even a new section.
    const std::tuple<QString, QString, QString> refused[] = {
        {"MAIN", "Security", "evil.PAS"},
        {" smtp ", "UserPassword", "x"},
        {"Formats", "DecimalSeparator", "x"},
        {"packages", "evil.so", ""},
        {"Socket Server", "Ports", "1"},
        {"Messenger", "MaxMessageLength", "0"},
        {"", "X", "x.PAS"},
        {"CT_CONSOLE]\n[MAIN", "Security", "evil.PAS"},
        {"CT_CONSOLE", "X\n[MAIN]\nSecurity", "evil.PAS"},
        {"CT_CONSOLE", "A=B", "x.PAS"},
        {"CT_CONSOLE", "[MAIN]", "x.PAS"},
        {"CT_CONSOLE", ";X", "x.PAS"},
        {"CT_CONSOLE", " ", "x.PAS"},
        {"CT_CONSOLE", "X", "x.PAS\r\n[MAIN]\r\nSecurity=evil.PAS"}};
    for (const auto& [section, key, value] : refused)
        EXPECT_FALSE(ini.RegisterModule(section, key, value))
            << section.toStdString() << "/" << key.toStdString();
    // A refusal happens before anything is saved, so the file is the same to the last character.
    EXPECT_EQ(Text(), before);

    // The folder does not exist, so the file cannot be written. The caller learns this from the
    // result and not from an exception.
    TServerHostIni nowhere(File("missing/ServerHost.ini"));
    EXPECT_FALSE(nowhere.RegisterModule("CT_CONSOLE", "REPORTS", "reports.PAS"));
}

TEST_F(ServerHostIni, TheSavedFileIsTheOwnersOnly) {
    const QString existing = Write("[MAIN]\nStart=Application\n");
    // Group and others are given read access first, so that the check after the save shows the
    // rights being taken away and not merely missing from the start.
    ASSERT_TRUE(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                    QFile::ReadOther));
    TServerHostIni ini(existing);
    ini.SMTP = {"mail", 25, "robot", "secret", "", "", false};
    ini.UpdateFile(); // without authentication no password is written, the rights close all the same
    EXPECT_THAT(Text().toStdString(), Not(HasSubstr("secret")));
    EXPECT_EQ(QFile::permissions(existing) & OthersAndGroup(), QFileDevice::Permissions());
    ini.SMTP.Authentication = true;
    ini.UpdateFile();
    EXPECT_THAT(Text().toStdString(), HasSubstr("UserPassword=secret"));
    EXPECT_EQ(QFile::permissions(existing) & OthersAndGroup(), QFileDevice::Permissions());

    // A file that did not exist before must end up closed in the same way, with no earlier
    // permissions to start from.
    TServerHostIni fresh(File("new.ini"));
    fresh.SMTP = ini.SMTP;
    fresh.UpdateFile();
    EXPECT_EQ(QFile::permissions(File("new.ini")) & OthersAndGroup(), QFileDevice::Permissions());
    EXPECT_EQ(TServerHostIni(File("new.ini")).SMTP.UserPassword, "secret");
}

// One rule for the ports of the socket transport: a port's own section, else "Socket Server".
TEST_F(ServerHostIni, PortSettingsComeFromThePortsSectionElseTheSocketSection) {
    // Port 211 has no section of its own and takes 4 and 9 from "Socket Server". Port 212 has one,
    // so it gets 20 from there, and its missing Timeout becomes 0 instead of 9.
    Write("[Socket Server]\nPorts=211, 212\nThreadCacheSize=4\nTimeout=9\n"
          "[212]\nPort=212\nThreadCacheSize=20\nInterceptGUID={X}\n");
    TServerHostIni ini(File("ServerHost.ini"));
    EXPECT_EQ(ini.GetSocketPorts(), (QList<int>{211, 212}));
    const TServerHostPortSettings first = ini.ReadPortSettings(211);
    EXPECT_EQ(first.Port, 211);
    EXPECT_EQ(first.ThreadCacheSize, 4);
    EXPECT_EQ(first.Timeout, 9);
    const TServerHostPortSettings second = ini.ReadPortSettings(212);
    EXPECT_EQ(second.ThreadCacheSize, 20);
    EXPECT_EQ(second.InterceptGUID, "{X}");
    EXPECT_EQ(second.Timeout, 0); // a port with its own section takes nothing from "Socket Server"

    // The values are the port, the size of the thread cache, the intercept GUID and the timeout.
    // The call leaves 300 as the only port and drops the section of 212 at once, in memory; the
    // file follows with UpdateFile.
    ini.SetSinglePort({300, 5, "", 60});
    EXPECT_EQ(ini.Socket.Ports, "300");
    EXPECT_FALSE(ini.SectionExists("212"));
    ini.UpdateFile();
    TServerHostIni back(File("ServerHost.ini"));
    EXPECT_EQ(back.GetSocketPorts(), QList<int>{300});
    const TServerHostPortSettings written = back.ReadPortSettings(300);
    EXPECT_EQ(written.ThreadCacheSize, 5);
    EXPECT_EQ(written.Timeout, 60);

    // One bad entry refuses the whole list: "211,-1" throws although 211 is valid. The text is
    // checked when the ports are asked for, not when the field is assigned.
    for (const char* ports : {"21x", "0", "70000", "211,-1"}) {
        back.Socket.Ports = ports;
        EXPECT_THROW(back.GetSocketPorts(), EConvertError) << ports;
    }
    // The same limits hold here: 0 is no valid port, so the call throws instead of storing it.
    EXPECT_THROW(back.SetSinglePort({0, 10, "", 0}), EConvertError);
}

// A save writes what changed, where it stands: values nobody changed keep their spelling and
// lines, limits at their defaults stay listed, the one port renumbered keeps its section's
// comment, and a file saved without a change is not touched.
TEST_F(ServerHostIni, SavingChangesOnlyTheLinesOfChangedSettings) {
    // The text holds what a careless rewrite would change: the mark at its start, "\r\n" line
    // ends, "service" and "False" in their own spelling, a backslash in a path, a limit equal to
    // its default, blank lines and a comment above a section.
    const QByteArray text = "\xEF\xBB\xBF; the site's server\r\n[MAIN]\r\nStart=service\r\nTrayIcon=False\r\n"
                            "Security=Bin\\sec.so\r\n\r\n[Socket Server]\r\nPorts=2211\r\nMaxConnections=1100\r\n"
                            "\r\n; the listener\r\n[2211]\r\nTimeout=60\r\n";
    Write(text);
    {
        TServerHostIni ini(File());
        // Both calls set what the file already says. The file must keep "service" in small
        // letters, since the mode is the same.
        ini.SetStartMode(TQuarvoServerStartMode::smService);
        ini.SetSinglePort(ini.ReadPortSettings(2211));
        ini.UpdateFile();
    }
    EXPECT_EQ(Text(), QString::fromUtf8(text));
    {
        TServerHostIni ini(File());
        TServerHostPortSettings port = ini.ReadPortSettings(2211);
        // The settings are read under the old number and then renumbered, so the port's section is
        // renamed where it stands and its comment remains above it.
        port.Port = 2300;
        port.Timeout = 90;
        ini.SetSinglePort(port);
        ini.Main.ForceDisconnectTimeout = 20;
        ini.UpdateFile();
    }
    // The expected text is the original with three replacements, so any other difference fails the
    // test. The new timeout key belongs after the last key of [MAIN], ahead of the blank line that
    // ends the section.
    EXPECT_EQ(Text().toStdString(), QString::fromUtf8(QByteArray(text)
                          .replace("Ports=2211", "Ports=2300")
                          .replace("[2211]\r\nTimeout=60", "[2300]\r\nTimeout=90")
                          .replace("Bin\\sec.so\r\n", "Bin\\sec.so\r\nForceDisconnectTimeout=20\r\n")).toStdString());
}

// The file of the Bin folder, the packages it lists and the registry of an installation made
// for each test.
class ServerHostIniOfTheInstallation : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        // The earlier root is remembered before it is replaced, so that TearDown can put it back.
        m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
        ASSERT_TRUE(QDir().mkpath(Bin()));
        // Puts a real loadable library into the Bin folder under the name that the [Packages]
        // section of the test lists.
        ASSERT_TRUE(QFile::link(QStringLiteral(VORNA_TEST_LIBS_DIR "/libsrvpkg.so"), Bin() + "srvbind.so"));
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the root is restored before the base class clears
        // its own settings away.
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
        IsolatedSettings::TearDown();
    }
    // Ends with a slash, so file names can be appended directly.
    QString Bin() const { return Root() + "/Bin/"; }

private:
    QString m_savedRoot;
};

TEST_F(ServerHostIniOfTheInstallation, ReportBodyInItsOrderWithoutThePassword) {
    // The two values set here are where the report takes the owner and the organisation from.
    const RegKey key = RegKey(HKEY_LOCAL_MACHINE).Create("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    key.SetValue("RegisteredOwner", RegValue::String("Иванов"));
    key.SetValue("RegisteredOrganization", RegValue::String("ООО Ромашка"));
    QFile file(Bin() + "SERVERHOST.INI"); // found whatever its case
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[MAIN]\nStart=Service\n[SMTP]\nAuthentication=1\nUserPassword=secret\n"
               "[Packages]\nsrvbind.so\nmissing.so\n");
    // Closing flushes the text to disk, which has to happen before the settings object reads it.
    file.close();

    // No file name is given: the object looks for its file in the Bin folder under the redirected
    // root.
    TServerHostIni ini(true, false);
    EXPECT_EQ(ini.GetStartMode(), TQuarvoServerStartMode::smService);
    EXPECT_EQ(ini.SMTP.UserPassword, "secret");
    EXPECT_THAT(ini.SettingsFiles(), ElementsAre(Bin() + "SERVERHOST.INI"));
    EXPECT_NE(ini.Packages()[0].Handle, nullptr);

    // The [MAIN] part of the report is compared with what GetAppServerInfo returns, so it needs no
    // fixed values for the running machine.
    TParams info;
    GetAppServerInfo(&info);
    QStringList expected = {"[MAIN]"};
    for (int i = 0; i < info.Count(); ++i)
        expected << info[i]->Name() + '=' + VarToStr(info[i]->Value());
    expected << "[REGISTERED]"
             << "Owner=Иванов"
             << "Organization=ООО Ромашка"
             << "[PACKAGES_LOADING]"
             << "srvbind.so=loaded"
             << "missing.so=error"
             << "[MEMORY_START]";
    const QStringList body = *ini.GetInfoListForPackages();
    ASSERT_GT(body.size(), expected.size());
    // Only the beginning is compared line by line. The memory figures after [MEMORY_START] differ
    // from run to run, so they are only searched for one known name.
    EXPECT_EQ(body.mid(0, expected.size()), expected);
    EXPECT_THAT(body.mid(expected.size()).join(' ').toStdString(), HasSubstr("TotalPhys="));
    // The password is loaded, as checked above, yet no line of the report may contain it, whatever
    // part the line belongs to.
    for (const QString& line : body)
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();

    ini.SetStrings({"[MAIN]"}); // rebuilt: no loading, no memory status this time
    // The four lines gone are the heading of the packages, the two packages and the heading of the
    // memory status, so the report now ends with the organisation.
    EXPECT_EQ(ini.GetInfoListForPackages()->size(), expected.size() - 4);
    EXPECT_EQ(ini.GetInfoListForPackages()->last(), "Organization=ООО Ромашка");
}

TEST_F(ServerHostIniOfTheInstallation, NewFileOfTheBinFolderKeepsItsSpelling) {
    TServerHostIni ini(false, false);
    EXPECT_EQ(Settings(ini), Defaults);
    // Differs from the default, so that the object opened at the end can show that the new file
    // was really read.
    ini.Main.TrayIcon = false;
    ini.UpdateFile();
    EXPECT_TRUE(QFile::exists(Bin() + "ServerHost.ini"));
    EXPECT_FALSE(TServerHostIni(false, false).Main.TrayIcon);
}
