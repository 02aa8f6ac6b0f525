// File names from clients resolved inside their folder kinds: what is refused (absolute names,
// "..", links out of the folder, the system kind, the administrator's kinds, the server's secret
// files) and what is let through.

#include "PublicFiles.h"
#include "ServerFiles.h"

#include "support/ServerSite.h"

#include <corelib/ConsoleSettings.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Checks how file names sent by clients become server paths, and how files that users store in
// Public are charged to them. SetUp() lays out real files and links, some leading out of Public,
// and Resolve() and ListNames() are judged against them. Resolve() returns a path or throws
// EServerFileError, so refusals are read from the exception's message. The quota tests skip that
// step and hand full paths to TPublicFiles, which keeps the writers in PublicOwners.json and a
// journal beside it; a second object on the same files plays the part of a restart.
class ServerFiles : public ServerSite {
protected:
    static inline const QString Ivanova = QStringLiteral("Иванова");
    static inline const QString Petrov = QStringLiteral("Петров");
    // A fatal failure in here, or in Make() called from here, keeps gtest from running the test's
    // body, so no test goes on with a link missing.
    void SetUp() override {
        ServerSite::SetUp();
        Make(Public("a.txt"));
        Make(Public("sub/b.txt"));
        Make(Bin("appserver.ini"));
        Make(Bin("dbconnect.ini"));
        // Makes "out/appserver.ini" look like a plain name below Public although it lands in Bin.
        ASSERT_TRUE(QFile::link(DeskClientSettings().GetBinPath(), Public("out")));
        ASSERT_TRUE(QFile::link(Bin("appserver.ini"), Public("outfile")));
        // QFile::exists() follows links and says false for this one, so an existence check alone
        // would take it for a new file, and a write would go to the target outside.
        ASSERT_TRUE(QFile::link(Root() + QStringLiteral("/nowhere/x"), Public("dangling")));
        // The counterpart: a link as such is no ground for refusal, only where it leads.
        ASSERT_TRUE(QFile::link(Public("a.txt"), Public("inside")));
    }
    // The name is joined without a separator, so this relies on GetPaths() ending in a slash.
    static QString Public(const char* name) {
        return DeskClientSettings().GetPaths(fdPublic) + QString::fromUtf8(name);
    }
    static QString Bin(const char* name) {
        return DeskClientSettings().GetBinPath() + QString::fromUtf8(name);
    }
    // Returns void because ASSERT needs it; a failure leaves only this helper, not its caller.
    static void Make(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
};

TEST_F(ServerFiles, NamesStayInsideTheirFolder) {
    const QString adminOnly = QStringLiteral("Эта операция разрешена только Администратору");
    const QString badName = QStringLiteral("Недопустимое имя файла");
    const QString badFolder = QStringLiteral("Папка этого вида недоступна");
    const QString secret = QStringLiteral("сервер не передает");
    const struct {
        const char* what;
        // An int, not the enum, so that numbers outside it, such as 15 and -1, can be tried.
        int kind;
        const char* name;
        TServerFileUse use;
        bool admin;
        QString refusal;            // empty: resolved
        const char* path = nullptr; // the resolved path's end
    } cases[] = {
        {"plain", fdPublic, "a.txt", TServerFileUse::fuRead, false, {}, "Public/a.txt"},
        {"backslash", fdPublic, "sub\\b.txt", TServerFileUse::fuRead, false, {}, "Public/sub/b.txt"},
        {"link inside", fdPublic, "inside", TServerFileUse::fuRead, false, {}, "Public/inside"},
        {"new file below", fdPublic, "new/c.txt", TServerFileUse::fuWrite, false, {}, "Public/new/c.txt"},
        {"mask", fdPublic, "sub/*.txt", TServerFileUse::fuList, false, {}, "Public/sub/*.txt"},
        {"dot dot", fdPublic, "../Bin/appserver.ini", TServerFileUse::fuRead, false, badName},
        {"dot dot inside", fdPublic, "sub/../a.txt", TServerFileUse::fuRead, false, badName},
        {"absolute", fdPublic, "/etc/passwd", TServerFileUse::fuRead, false, badName},
        {"empty", fdPublic, "", TServerFileUse::fuRead, false, badName},
        {"folder link out", fdPublic, "out/appserver.ini", TServerFileUse::fuRead, false, badName},
        {"file link out", fdPublic, "outfile", TServerFileUse::fuWrite, false, badName},
        {"dangling link", fdPublic, "dangling", TServerFileUse::fuWrite, false, badName},
        {"mask in folder part", fdPublic, "s*/b.txt", TServerFileUse::fuList, false, badName},
        {"mask out", fdPublic, "../*", TServerFileUse::fuList, false, badName},
        {"mask by a link out", fdPublic, "out/*", TServerFileUse::fuList, false, badName},
        {"mask read as a name", fdPublic, "*.txt", TServerFileUse::fuRead, false, badName},
        {"system kind", fdSystem, "x", TServerFileUse::fuRead, true, badFolder},
        {"kind out of range", 15, "x", TServerFileUse::fuRead, true, badFolder},
        {"negative kind", -1, "x", TServerFileUse::fuRead, true, badFolder},
        {"Bin for a user", fdBin, "appserver.ini", TServerFileUse::fuRead, false, adminOnly},
        {"Bin for the administrator",
         fdBin,
         "appserver.ini",
         TServerFileUse::fuRead,
         true,
         {},
         "Bin/appserver.ini"},
        {"settings never read", fdBin, "ServerHost.ini", TServerFileUse::fuRead, true, secret},
        {"connections never read", fdBin, "DBCONNECT.INI", TServerFileUse::fuRead, true, secret},
        {"key never read", fdBin, "ServerHost.key", TServerFileUse::fuRead, true, secret},
        {"settings written",
         fdBin,
         "ServerHost.ini",
         TServerFileUse::fuWrite,
         true,
         {},
         "Bin/ServerHost.ini"},
        {"units for a user", fdUnits, "a.pas", TServerFileUse::fuList, false, adminOnly},
    };
    // Built without a key path; ServerHost.key has to be refused for reading even so.
    const TServerFiles files;
    for (const auto& c : cases) {
        // The try is inside the loop, so a refusal ends its own row and the rest are still
        // checked.
        try {
            const QString path = files.Resolve(c.kind, QString::fromUtf8(c.name), c.use, c.admin);
            // Reached only when nothing was thrown, so a row that names a refusal fails here.
            EXPECT_TRUE(c.refusal.isEmpty()) << c.what << ": resolved to " << path.toStdString();
            if (c.path) {
                EXPECT_TRUE(path.endsWith(QString::fromUtf8(c.path))) << c.what << ": " << path.toStdString();
                // The ending alone would also fit a Public folder under some other root.
                EXPECT_TRUE(path.startsWith(Root())) << c.what;
            }
        } catch (const EServerFileError& e) {
            EXPECT_FALSE(c.refusal.isEmpty()) << c.what << ": " << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.refusal)) << c.what << ": " << e.Message().toStdString();
        }
    }
}

// A listing names the links that stay in the folder, never those that lead out of it or nowhere.
TEST_F(ServerFiles, AListingLeavesOutLinksOutOfTheFolder) {
    const TServerFiles files;
    const QString mask = files.Resolve(fdPublic, QStringLiteral("*"), TServerFileUse::fuList, false);
    // Gone are "out", "outfile" and "dangling". The folder "sub" isn't listed either, though it
    // lies inside.
    EXPECT_EQ(TServerFiles::ListNames(mask, TServerFiles::Folder(fdPublic)),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("inside")}));
    // The links are weighed only against a folder that is passed in, so a caller that must hide
    // those leading out has to give it.
    EXPECT_TRUE(TServerFiles::ListNames(mask).contains(QStringLiteral("outfile"))) << "without the folder";
}

// What users write to Public counts against their quota, at the size each file has; a file they
// replace counts no more, one gone from the folder is forgotten, and another user's files are
// theirs. The writers are kept across a restart.
TEST_F(ServerFiles, PublicFilesAreHeldToEachUsersQuota) {
    const QString owners = Root() + QStringLiteral("/SysData/PublicOwners.json");
    const QString folder = DeskClientSettings().GetPaths(fdPublic);
    const QByteArray kb(1024, 'q');
    {
        // The limits are 3072 bytes and, with 0, no bound on the number of files.
        TPublicFiles publicFiles(3 * 1024, 0, folder, owners);
        publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("one.bin"), kb + kb);
        // 2048 bytes held and 2048 more make 4096, over 3072. The refusal has to come before the
        // file is created, as the next check shows.
        EXPECT_THROW(publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("two.bin"), kb + kb),
                     EServerFileError);
        EXPECT_FALSE(QFile::exists(Public("two.bin")));
        // The old 2048 bytes are taken off first, so the sum is 3072, and reaching the limit
        // exactly is allowed. Adding without that would give 5120 and a refusal.
        publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("one.bin"), kb + kb + kb); // replaces it
        // The same name that was refused to the other user: a refused write must not leave a claim
        // on it.
        publicFiles.Write(QStringLiteral("petrov"), Petrov, Public("two.bin"), kb + kb);
        EXPECT_EQ(publicFiles.Used(QStringLiteral("ivanova")), 3 * 1024);
        EXPECT_EQ(publicFiles.Used(QStringLiteral("petrov")), 2 * 1024);
    }
    // Neither the group nor others may read who wrote what; the mask leaves just those two bits
    // for the comparison.
    EXPECT_EQ(QFile::permissions(owners) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    TPublicFiles again(3 * 1024, 0, folder, owners);
    EXPECT_EQ(again.Used(QStringLiteral("ivanova")), 3 * 1024);
    try {
        // One byte is enough: 3072 + 1 passes the limit.
        again.Write(QStringLiteral("ivanova"), Ivanova, Public("three.bin"), QByteArray(1, 'q'));
        ADD_FAILURE() << "the quota was passed";
    } catch (const EServerFileError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("заняли бы больше"))) << e.Message().toStdString();
    }
    // Removed behind the object's back. The next write has to notice it, or 3072 + 1024 would be
    // refused.
    ASSERT_TRUE(QFile::remove(Public("one.bin")));
    again.Write(QStringLiteral("ivanova"), Ivanova, Public("three.bin"), kb);
    EXPECT_EQ(again.Used(QStringLiteral("ivanova")), 1024);
    // Zero means no limit, yet the bytes are still counted: 1024 from three.bin and 8192 from
    // big.bin make 9216. The object "again" is still alive here, so its write must have reached
    // the disk at once and not wait for its destructor.
    TPublicFiles unlimited(0, 0, folder, owners);
    unlimited.Write(QStringLiteral("ivanova"), Ivanova, Public("big.bin"), QByteArray(8 * 1024, 'q'));
    EXPECT_EQ(unlimited.Used(QStringLiteral("ivanova")), 9 * 1024);
}

// Empty files count by number: a user has at most the limit's files, whatever their size; her
// own file written again is not one more, another's file is not hers to replace even with room
// to spare, and a file the administrator deleted makes room.
TEST_F(ServerFiles, PublicFilesOfAUserAreCountedEmptyOnesToo) {
    const QString owners = Root() + QStringLiteral("/SysData/PublicOwners.json");
    // No limit on bytes, three files at most.
    TPublicFiles publicFiles(0, 3, DeskClientSettings().GetPaths(fdPublic), owners);
    publicFiles.Write(QStringLiteral("petrov"), Petrov, Public("his.txt"), QByteArray());
    for (const char* name : {"e1.txt", "e2.txt", "e3.txt"})
        publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public(name), QByteArray());
    try {
        // Her three empty files fill the limit; petrov's file takes no place in her count.
        publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("e4.txt"), QByteArray());
        ADD_FAILURE() << "a fourth file was written";
    } catch (const EServerFileError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("не больше 3 ваших файлов"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(Public("e4.txt")));
    // She is at her limit here, so either rule could refuse. The try block after Forget() tells
    // them apart.
    EXPECT_THROW(publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("his.txt"), QByteArray()),
                 EServerFileError);
    // Already hers, so the count stays at three and the write passes at the limit.
    publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("e2.txt"), QByteArray("written again"));
    EXPECT_EQ(publicFiles.Files(QStringLiteral("ivanova")), 3);

    // Brings her count from 3 to 2. With room to spare, the refusal that follows can only be about
    // whose file it is.
    publicFiles.Forget(Public("e1.txt"));
    try {
        publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("his.txt"), QByteArray("hers now"));
        ADD_FAILURE() << "she replaced his file";
    } catch (const EServerFileError& e) {
        // The whole text is compared: it names the file without its path and doesn't say who owns
        // it.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Файл \"his.txt\" не сохранен: этот файл папки Public сохранил "
                                 "другой пользователь. Заменить его может только Администратор"));
    }
    // Still empty, so the refused write neither replaced nor truncated his file.
    EXPECT_EQ(QFile(Public("his.txt")).size(), 0);
    publicFiles.Write(QStringLiteral("petrov"), Petrov, Public("his.txt"), QByteArray("still his"));
    EXPECT_EQ(publicFiles.Files(QStringLiteral("ivanova")), 2);
    EXPECT_EQ(publicFiles.Files(QStringLiteral("petrov")), 1);
    // His file gone by other means: its name is anyone's again.
    ASSERT_TRUE(QFile::remove(Public("his.txt")));
    // Her count goes from 2 to 3, and his drops to 0 because the name passes to her.
    publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("his.txt"), QByteArray());
    EXPECT_EQ(publicFiles.Files(QStringLiteral("ivanova")), 3);
    EXPECT_EQ(publicFiles.Files(QStringLiteral("petrov")), 0);
    // She holds e2.txt, his.txt and e3.txt, a full three. The write below passes only if the
    // missing file is struck off before the limit is applied.
    ASSERT_TRUE(QFile::remove(Public("e3.txt")));
    // One deleted by other means makes room when she needs it.
    publicFiles.Write(QStringLiteral("ivanova"), Ivanova, Public("e5.txt"), QByteArray());
    EXPECT_EQ(publicFiles.Files(QStringLiteral("ivanova")), 3);
}

// Writes append to a journal beside the owners file, which is folded in now and then: the
// owners file stays what readers of it know, and the writers survive a restart, a torn last
// line of the journal too.
TEST_F(ServerFiles, TheWritersOfPublicFilesAreKeptByAJournalFoldedNowAndThen) {
    const QString owners = Root() + QStringLiteral("/SysData/PublicOwners.json");
    const QString journal = owners + QStringLiteral(".journal");
    const QString folder = DeskClientSettings().GetPaths(fdPublic);
    // Enough writes to pass the folding threshold three times, with ten left over.
    const int count = TPublicFiles::JournalFoldLines * 3 + 10;
    {
        TPublicFiles publicFiles(0, 0, folder, owners);
        // Even numbers go to petrov and odd ones to ivanova, with sizes running 0, 1, 2. The
        // second argument is the same for both, so the stored owner can only come from the first.
        for (int i = 0; i < count; ++i)
            publicFiles.Write(i % 2 ? QStringLiteral("ivanova") : QStringLiteral("petrov"), Ivanova,
                              folder + QStringLiteral("many/%1.txt").arg(i), QByteArray(i % 3, 'x'));
        publicFiles.Forget(folder + QStringLiteral("many/1.txt"));
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // With a line for each write and no folding, the journal would hold at least "count" lines
        // by now.
        EXPECT_LT(file.readAll().count('\n'), count) << "folded on the way";
        EXPECT_EQ(QFile::permissions(journal) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }
    QFile stored(owners);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QJsonObject folded = QJsonDocument::fromJson(stored.readAll()).object();
    EXPECT_GE(folded.size(), TPublicFiles::JournalFoldLines);
    // The earliest write, so it belongs to the first fold. The key is the path relative to the
    // folder, and the value is the user's key, not the display name.
    EXPECT_EQ(folded.value(QStringLiteral("many/0.txt")).toString(), QStringLiteral("petrov"));
    {
        QFile torn(journal);
        ASSERT_TRUE(torn.open(QIODevice::Append));
        // Half a record without a line end, as a crash in mid-write would leave. It names a file
        // petrov already owns, so skipping it must leave the earlier record in force.
        torn.write("{\"path\":\"many/2.txt\",\"ow");
    }
    TPublicFiles again(0, 0, folder, owners);
    // The odd numbers below count are count / 2, less the forgotten many/1.txt; the even ones are
    // the rest. A count of 10 would give 4 and 5, a count of 11 would give 4 and 6.
    EXPECT_EQ(again.Files(QStringLiteral("ivanova")), count / 2 - 1);
    EXPECT_EQ(again.Files(QStringLiteral("petrov")), count - count / 2);
    qint64 bytes = 0;
    // Adds up the sizes of the odd files as they were written, leaving out the forgotten first: 3,
    // 5 and 7 give 0, 2 and 1 bytes, and so on.
    for (int i = 1; i < count; i += 2)
        bytes += i == 1 ? 0 : i % 3;
    EXPECT_EQ(again.Used(QStringLiteral("ivanova")), bytes);
    EXPECT_FALSE(QFile::exists(journal)) << "folded at the start";
}

TEST_F(ServerFiles, OnlyTheOpenKindsAreEveryUsers) {
    // Walks the whole range, so a kind put between these two must either be the administrator's or
    // be added to the list below. One placed after fdForms would go unchecked.
    for (int kind = fdUnits; kind <= fdForms; ++kind) {
        const bool open = kind == fdAppData || kind == fdHelp || kind == fdPublic || kind == fdReports ||
                          kind == fdSchemes || kind == fdForms;
        EXPECT_EQ(TServerFiles::IsAdminKind(TQzFileDir(kind)), !open)
            << FileDirToStr(TQzFileDir(kind)).toStdString();
    }
}

// The connections file and the listeners' key are secret wherever the settings put them.
TEST_F(ServerFiles, SecretsAreKnownByWhereTheSettingsPutThem) {
    // Both files lie in Public, which is open to users, so only the settings can make them secret.
    Make(Public("keys/site.pem"));
    Make(Public("conn.txt"));
    // The settings object is shared, so the old value is put back at the end. The checks between
    // are EXPECTs because a failed ASSERT would return before that.
    const QString saved = DeskClientSettings().Value(TDeskValue::DBConnectionsIniFile);
    DeskClientSettings().SetValue(TDeskValue::DBConnectionsIniFile, Public("conn.txt"));
    const TServerFiles files(Public("keys/site.pem"));
    EXPECT_TRUE(files.IsSecretFile(Public("keys/site.pem")));
    EXPECT_TRUE(files.IsSecretFile(Public("conn.txt")));
    EXPECT_FALSE(files.IsSecretFile(Public("a.txt")));
    // The sync run's settings hold other sites' passwords, in any folder and letter case.
    EXPECT_TRUE(files.IsSecretFile(Bin("SyncServer.ini")));
    // The test creates neither of these two files: the name alone decides.
    EXPECT_TRUE(files.IsSecretFile(Public("syncserver.INI")));
    DeskClientSettings().SetValue(TDeskValue::DBConnectionsIniFile, saved);
}

} // namespace
