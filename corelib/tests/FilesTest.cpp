/*
 * Exercises the helpers for names, folders, texts and system places, and the version reader,
 * mostly against real files in temporary folders. The free functions report failure through their
 * result, as false, an empty string or -1, while TVersionInfo throws ESystemError for a missing
 * file. Texts are saved as UTF-8, and the reader also takes code page 1251 and a byte order mark.
 * The program folder test redirects the machine hive through an environment variable, which holds
 * for the whole process and is therefore set back at its end.
 */
#include "corelib/Files.h"
#include "corelib/CodePages.h"
#include "corelib/SysErrors.h"
#include "corelib/VersionInfo.h"

#include <registry/TRegistry.h>
#include <testing/FileSizeLimit.h>
#include <variant/SysUtils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Creates the file, or cuts an existing one down to the given bytes; f closes it on leaving, so
// the content is on disk when the caller goes on. A failed ASSERT leaves this helper alone, and
// the calling test runs on.
void Touch(const QString& name, const QByteArray& bytes = {}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Files, SeparatorsAndValidNames) {
    EXPECT_EQ(AddBackslash("/opt/x"), "/opt/x/");
    EXPECT_EQ(AddBackslash("/opt/x/"), "/opt/x/");
    EXPECT_EQ(AddBackslash("C:\\x\\"), "C:\\x\\");
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(DeleteBackslash("/opt/x/"), "/opt/x");
    EXPECT_EQ(DeleteBackslash("/opt/x\\"), "/opt/x");
    EXPECT_EQ(DeleteBackslash("/opt/x"), "/opt/x");
    EXPECT_EQ(DeleteBackslash("/"), "/");

    // Quotation marks, the vertical bar and even an empty name count as valid here, unlike in the
    // stricter plain-name check of the next test.
    const struct {
        const char* name;
        bool valid;
    } names[] = {{"report.txt", true}, {"a|b", true},  {"say \"hi\"", true}, {"Отчёт 1.xls", true},
                 {"what?", false},     {"a*b", false}, {"a/b", false},       {"a\\b", false},
                 {"c:x", false},       {"<x>", false}, {"tab\there", false}, {"", true}};
    for (const auto& n : names)
        EXPECT_EQ(IsValidFileName(QString::fromUtf8(n.name)), n.valid) << n.name;
    // Each refused character becomes one blank, so the length stays 8: the slash, colon, question
    // mark and control character are replaced, and the bar is kept.
    EXPECT_EQ(MakeValidFileName("a/b:c?\x01|"), "a b c  |");
}

TEST(Files, NamesFromOutsideStayInsideTheirFolder) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const struct {
        const char* name;
        bool plain;
    } names[] = {{"form.dfm", true},     {"Отчёт 1.frf", true}, {"..x", true},   {"", false},
                 {".", false},           {"..", false},         {"a/b", false},  {"a\\b", false},
                 {"/etc/passwd", false}, {"../up.txt", false},  {"C:\\x", false}};
    for (const auto& n : names) {
        const QString name = QString::fromUtf8(n.name);
        EXPECT_EQ(IsPlainFileName(name), n.plain) << n.name;
        // A plain name is joined to the folder and a refused one gives an empty path, so a caller
        // has to test for empty before opening.
        EXPECT_EQ(ConfinedFilePath(dir.path(), name), n.plain ? dir.filePath(name) : QString()) << n.name;
    }
    // The zero character is joined in as a QChar because a C string in the table would end at it.
    EXPECT_FALSE(IsPlainFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    EXPECT_TRUE(ConfinedFilePath(QString(), QStringLiteral("a.txt")).isEmpty());
    // What a user types: blanks around a name are his, blanks alone and control characters not.
    const struct {
        const char* name;
        bool plain;
    } typed[] = {{" Склад.svr ", true}, {"   ", false}, {"a\nb.svr", false}, {"a\tb", false},
                 {"a\x7f", false},     {"..", false},  {"a/b.svr", false}};
    for (const auto& t : typed)
        EXPECT_EQ(IsPlainTypedFileName(QString::fromUtf8(t.name)), t.plain) << t.name;

    // A link already standing under the name leads where it points: inside passes, outside not.
    ASSERT_TRUE(SaveTextToFile(dir.filePath("inside.txt"), "x"));
    ASSERT_TRUE(QFile::link(dir.filePath("inside.txt"), dir.filePath("near.txt")));
    // The target does not exist yet, so this link dangles; refusal is checked in this state and
    // again once the target is there.
    ASSERT_TRUE(QFile::link(outside.filePath("secret.txt"), dir.filePath("far.txt")));
    EXPECT_EQ(ConfinedFilePath(dir.path(), "near.txt"), dir.filePath("near.txt"));
    EXPECT_TRUE(ConfinedFilePath(dir.path(), "far.txt").isEmpty());
    ASSERT_TRUE(SaveTextToFile(outside.filePath("secret.txt"), "s"));
    EXPECT_TRUE(ConfinedFilePath(dir.path(), "far.txt").isEmpty());
}

TEST(Files, FoldersSizesAndTexts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deep = dir.filePath("a/b/c");
    EXPECT_FALSE(DirExists(deep));
    // A trailing slash is accepted, and a second call on a folder that already exists still
    // succeeds.
    EXPECT_TRUE(CreateDirs(deep + "/"));
    EXPECT_TRUE(DirExists(deep));
    EXPECT_TRUE(CreateDirs(deep));

    const QString file = dir.filePath("text.txt");
    // A missing file and a folder both give -1, which keeps them apart from an empty file of size
    // 0.
    EXPECT_EQ(FileGetSize(file), -1);
    EXPECT_EQ(FileGetSize(dir.path()), -1);
    EXPECT_TRUE(SaveTextToFile(file, "Строка 1\n"));
    EXPECT_TRUE(AppendTextFile(file, "Строка 2\n"));
    EXPECT_EQ(LoadTextFromFile(file), "Строка 1\nСтрока 2\n");
    // The size counts UTF-8 bytes: a line has six two-byte letters and three single bytes, 15 in
    // all, so two lines give 30 bytes for 18 characters.
    EXPECT_EQ(FileGetSize(file), QByteArray("Строка 1\nСтрока 2\n").size());
    EXPECT_TRUE(SaveTextToFile(file, "x"));
    EXPECT_EQ(LoadTextFromFile(file), "x");
    EXPECT_EQ(LoadTextFromFile(dir.filePath("missing")), "");
    EXPECT_FALSE(SaveTextToFile(dir.filePath("no/such/folder/f.txt"), "x"));

    // These bytes are not valid UTF-8, which is what makes the reader take them as code page 1251.
    Touch(file, StrToCp1251("Старый файл")); // written by the Windows system
    EXPECT_EQ(LoadTextFromFile(file), "Старый файл");
    // The letter after the escape is Cyrillic; a Latin c would be read as one more hexadecimal
    // digit of it.
    Touch(file, "\xEF\xBB\xBFс меткой");
    EXPECT_EQ(LoadTextFromFile(file), "с меткой");
}

TEST(Files, ATextSaveCutShortLeavesTheOldText) {
    QTemporaryDir dir;
    const QString file = dir.filePath("text.txt");
    ASSERT_TRUE(SaveTextToFile(file, "старый текст"));
    {
        // The text needs 200000 bytes in UTF-8, two for each letter, against a limit of 4096. The
        // inner block ends the limit object's life before the old text is read back.
        const TFileSizeLimit limit(4096);
        EXPECT_FALSE(SaveTextToFile(file, QString(100000, u'н')));
    }
    EXPECT_EQ(LoadTextFromFile(file), "старый текст");
}

TEST(Files, GetFileNamesByMaskAndAttributes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Touch(dir.filePath("b.svr"));
    Touch(dir.filePath("A.SVR"));
    Touch(dir.filePath("c.cli"));
    Touch(dir.filePath("noext"));
    Touch(dir.filePath(".hidden.svr"));
    QDir(dir.path()).mkdir("sub.svr");
    // The stale entry shows that a call replaces the list instead of adding to it.
    QStringList names{"old"};

    GetFileNames(names, dir.filePath("*.svr"), faAnyFile & ~faDirectory & ~faHidden);
    EXPECT_THAT(names, ElementsAre("A.SVR", "b.svr"));
    GetFileNames(names, dir.filePath("*.svr"), faAnyFile);
    EXPECT_THAT(names, ElementsAre(".hidden.svr", "A.SVR", "b.svr", "sub.svr"));
    // As in Windows masks, this one also matches a name without a dot; attributes of 0 leave out
    // hidden entries and folders.
    GetFileNames(names, dir.filePath("*.*"), 0);
    EXPECT_THAT(names, ElementsAre("A.SVR", "b.svr", "c.cli", "noext"));
    GetFileNames(names, dir.filePath("?.cli"), 0);
    EXPECT_THAT(names, ElementsAre("c.cli"));
    GetFileNames(names, dir.filePath("missing/*"), faAnyFile);
    EXPECT_TRUE(names.isEmpty());
}

TEST(Files, SystemFolders) {
    const QString temp = GetTempDir();
    EXPECT_FALSE(temp.isEmpty());
    EXPECT_FALSE(temp.endsWith(u'/') || temp.endsWith(u'\\'));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The call creates the empty file as well as naming it, so the name is taken when the second
    // call looks for one.
    const QString first = GetTempFileName(dir.path(), "qz");
    const QString second = GetTempFileName(dir.path(), "qz");
    EXPECT_TRUE(QFileInfo(first).isFile());
    EXPECT_EQ(QFileInfo(first).size(), 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("qz"));
    EXPECT_TRUE(first.endsWith(".tmp"));
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(GetTempFileName(dir.filePath("missing"), "qz").isEmpty());
    // An empty folder argument means the temp folder, whereas a missing folder gives an empty
    // name.
    EXPECT_TRUE(QFileInfo(GetTempFileName("", "qz")).absolutePath().startsWith(temp));
    QFile::remove(GetTempFileName("", "qz"));

    EXPECT_GT(DriveFree(dir.path()), 0);
    EXPECT_GE(DriveSize(dir.path()), DriveFree(dir.path()));
    EXPECT_EQ(DriveFree(dir.filePath("missing/drive")), -1);
    EXPECT_EQ(DriveSize(""), -1);

    EXPECT_FALSE(GetComputerName().isEmpty());
    EXPECT_LE(GetComputerName().size(), 15);
    EXPECT_FALSE(GetUserName().isEmpty());
    EXPECT_TRUE(GetModuleFileName().endsWith("corelib_tests"));
    // RTLD_NOLOAD returns a handle to the library already in the process without loading it; the
    // handle still counts as a reference, hence the dlclose below.
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_TRUE(GetModuleFileName(libc).contains("libc"));
    ::dlclose(libc);
    EXPECT_TRUE(GetWindowsDir().isEmpty());
    EXPECT_TRUE(GetSystemDir().isEmpty());
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), QDir::homePath());
    EXPECT_TRUE(GetSpecialFolderPath(0x0A).isEmpty()); // the recycle bin is no folder

    // A bare name is searched for, an absolute path comes back unchanged, and a name not found
    // gives an empty string.
    EXPECT_TRUE(QFileInfo(SearchExecutePath("sh")).isExecutable());
    EXPECT_EQ(SearchExecutePath("/bin/sh"), "/bin/sh");
    EXPECT_TRUE(SearchExecutePath("no-such-program-here").isEmpty());
}

TEST(Files, ProgramFilesFolderComesFromTheMachineHive) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray old = qgetenv("VORNA_MACHINE_HIVE");
    // Points the registry at a hive file in the temporary folder, so the value written below stays
    // out of the machine's own hive. With no value there yet, the answer is the default "/opt".
    qputenv("VORNA_MACHINE_HIVE", QFile::encodeName(dir.filePath("machine.hive")));
    EXPECT_EQ(GetProgramFilesDir(), "/opt");
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", true));
    reg.WriteString("ProgramFilesDir", "/srv/programs/");
    // The new value is seen at once, so the folder must not be remembered from the earlier call;
    // the trailing slash is dropped.
    EXPECT_EQ(GetProgramFilesDir(), "/srv/programs");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROGRAM_FILES), "/srv/programs");
    qputenv("VORNA_MACHINE_HIVE", old);
}

TEST(Files, VersionInfoOfAFileWithoutAVersionResource) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("module.so");
    Touch(file, "x");
    TVersionInfo info(file);
    EXPECT_FALSE(info.HasVersionInfo());
    EXPECT_EQ(info.GetVersion(), 0u);
    EXPECT_EQ(info.GetFileDescription(), "");
    EXPECT_EQ(info.GetVersionValue("Anything"), "");
    // A TDateTime counts days, so 1.0 / 86400 allows a difference of one second.
    EXPECT_NEAR(info.GetVerFileDateTime(), QDateTimeToDateTime(QFileInfo(file).lastModified()), 1.0 / 86400);
    EXPECT_THROW(TVersionInfo(dir.filePath("missing")), ESystemError);
    // A failed change of file must leave the object on its earlier one, as the name check below
    // shows.
    EXPECT_THROW(info.SetFileName(dir.filePath("missing")), ESystemError);
    EXPECT_EQ(info.FileName(), file);
}
