// The pieces of a transit run that need no server: the settings file, task parameters and the
// confinement of local file names to the Public folder.

#include "SyncSettings.h"
#include "TransitRun.h"

#include <dataset/Params.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The rights are set after closing, so the file ends up with exactly `rights`, whatever the umask
// gave it at creation.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text, QFile::Permissions rights) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QFile::setPermissions(path, rights);
    return path;
}

} // namespace

TEST(SyncSettings, TargetsAreDescriptionsWithASectionOtherThanTheOwnSiteInFileOrder) {
    QTemporaryDir dir;
    const QString path = Write(dir, QStringLiteral("SyncServer.ini"),
                               "[SRCDATA]\nSender=Центр\n[SENDER]\nSection=Центр\nLogin=sync\nPass=s1\n"
                               "Domain={A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A01}\nProfile=not a guid\n"
                               "[Центр]\nLogin=x\n[Юг]\nLogin=south\nPass=s2\n[Север]\nLogin=north\n",
                               QFile::ReadOwner | QFile::WriteOwner);
    const TSyncSettings settings = TSyncSettings::Load(path);
    EXPECT_EQ(settings.LocalSection(), QStringLiteral("QzDB"));
    EXPECT_EQ(settings.Sender(), QStringLiteral("Центр"));
    EXPECT_EQ(settings.SenderCredentials().Login, QStringLiteral("sync"));
    EXPECT_EQ(GUIDToString(settings.SenderCredentials().Domain), QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A01}"));
    // A GUID that cannot be parsed is read as the zero one and does not make Load fail.
    EXPECT_EQ(settings.SenderCredentials().Profile, TGUID{});
    // The result keeps the order of the list passed in: the file has Юг before Север, yet Север
    // comes first. центр drops out because it equals the Sender when case is ignored, Запад
    // because it has no section.
    EXPECT_EQ(settings.Targets({QStringLiteral("Север"), QStringLiteral("центр"), QStringLiteral("Запад"),
                                QStringLiteral("Юг")}),
              (QStringList{QStringLiteral("Север"), QStringLiteral("Юг")}));
    EXPECT_EQ(settings.Credentials(QStringLiteral("Юг")).Pass, QStringLiteral("s2"));
}

TEST(SyncSettings, AFileOthersMayReadOrWriteOrThatIsMissingIsRefused) {
    QTemporaryDir dir;
    // Both sets give the owner read and write and add one right each, group read and then write
    // for others, so a single extra right is enough for a refusal.
    for (const QFile::Permissions rights :
         {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther}) {
        const QString path = Write(dir, QStringLiteral("SyncServer.ini"), "[SENDER]\nPass=secret\n", rights);
        try {
            TSyncSettings::Load(path);
            ADD_FAILURE() << "read";
        } catch (const ESyncSettingsError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("chmod 600")));
            // main puts the text of this exception into the log, so the password must not appear
            // in it.
            EXPECT_FALSE(e.Message().contains(QStringLiteral("secret")));
        }
    }
    EXPECT_THROW(TSyncSettings::Load(dir.filePath(QStringLiteral("none.ini"))), ESyncSettingsError);
}

TEST(TransitTask, ValuesBecomeBoundParametersAndTheTextStaysAsWritten) {
    const QString command = QStringLiteral("update t set A = :N, B = :NAME where C = :MISSING");
    TParams params;
    const auto fields = [](const QString& field, QString& value) {
        if (field.compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0) value = QStringLiteral("7");
        else if (field == QStringLiteral("NAME")) value = QStringLiteral("x' or '1'='1");
        else return false;
        return true;
    };
    // Of the five pairs two become parameters: the spaces around N and ID are dropped, MISSING
    // goes because the record lacks NOSUCH, =ID has no name and broken has no equals sign. With
    // _ExecSQL_ and _DBConnection_ that makes the 4 counted below.
    BuildTaskParams(command, QStringLiteral(" N = ID ,NAME=NAME,MISSING=NOSUCH,=ID,broken"), QStringLiteral("DEMO"),
                    fields, params);
    ASSERT_EQ(params.Count(), 4);
    EXPECT_EQ(params.FindParam(QStringLiteral("N"))->AsString(), QStringLiteral("7"));
    // The quotes come through neither doubled nor escaped, since the value is bound and is not
    // part of the SQL text.
    EXPECT_EQ(params.FindParam(QStringLiteral("NAME"))->AsString(), QStringLiteral("x' or '1'='1"));
    EXPECT_EQ(params.FindParam(QStringLiteral("MISSING")), nullptr);
    EXPECT_EQ(params.FindParam(QStringLiteral("_ExecSQL_"))->AsString(), command);
    EXPECT_EQ(params.FindParam(QStringLiteral("_DBConnection_"))->AsString(), QStringLiteral("DEMO"));
}

TEST(TransitFiles, LocalNamesStayInsideThePublicFolder) {
    QTemporaryDir dir;
    const QString publicDir = dir.filePath(QStringLiteral("Public"));
    ASSERT_TRUE(QDir().mkpath(publicDir + QStringLiteral("/TRANSIT")));
    // out leads to the system's temporary folder, outside Public, so a name through it must be
    // refused though its text has no .. in it.
    ASSERT_TRUE(QFile::link(QDir::tempPath(), publicDir + QStringLiteral("/out")));
    // Backslashes count as separators and a leading one is dropped. The .sql file does not exist,
    // so the answer must not depend on its being there.
    EXPECT_EQ(ConfinedPublicPath(publicDir, QStringLiteral("\\TRANSIT\\{1}.sql")),
              publicDir + QStringLiteral("/TRANSIT/{1}.sql"));
    EXPECT_EQ(ConfinedPublicPath(publicDir, QStringLiteral("docs/a.txt")), publicDir + QStringLiteral("/docs/a.txt"));
    // A leading slash means the top of Public here, not the root of the disk.
    EXPECT_EQ(ConfinedPublicPath(publicDir, QStringLiteral("/etc/passwd")), publicDir + QStringLiteral("/etc/passwd"));
    // TRANSIT/../../x starts inside the folder and leaves it only at the second .., so a look at
    // the start of the name would not be enough.
    for (const char* bad : {"../Bin/SyncServer.ini", "TRANSIT/../../x", "", "out/x", "out"})
        EXPECT_TRUE(ConfinedPublicPath(publicDir, QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(TransitInbox, AKeyIsTheSameForEveryDeliveryOfADocumentAndNoOtherDocuments) {
    const QString doc = QStringLiteral("{00000000-0000-0000-0000-0000000000D1}");
    const QString key = TransitInboxID(QStringLiteral("A"), doc);
    TGUID parsed;
    EXPECT_TRUE(TryStringToGUID(key, parsed)) << key.toStdString();
    EXPECT_EQ(key.size(), 38);
    EXPECT_EQ(TransitInboxID(QStringLiteral("A"), doc), key);
    // Two sites may use the same outbox ID; the sender in the key keeps their rows apart in the
    // target's inbox.
    EXPECT_NE(TransitInboxID(QStringLiteral("B"), doc), key);
    EXPECT_NE(TransitInboxID(QStringLiteral("A"), QStringLiteral("{00000000-0000-0000-0000-0000000000D2}")), key);
    EXPECT_NE(key, doc);
}
