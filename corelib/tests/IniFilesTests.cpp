#include "corelib/IniFiles.h"

#include "corelib/CodePages.h"

#include <variant/Exceptions.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(IniFiles, LooksUpIgnoringCaseAndKeepsSpelling) {
    TMemIniFile ini;
    ini.SetStrings({Q("; connections"), Q("[Main DB]"), Q("  ConnectionString = Provider=SQLite;Data Source=a.db  "),
                    Q("; a comment=not a key"), Q("bare line"), Q(""), Q("[Пакеты]"), Q("Ключ=Значение"),
                    Q("[main db]"), Q("Hint=second header goes on with the first")});
    EXPECT_EQ(ini.ReadString(Q("MAIN DB"), Q("connectionstring"), Q("?")), Q("Provider=SQLite;Data Source=a.db"));
    EXPECT_EQ(ini.ReadString(Q("пакеты"), Q("КЛЮЧ"), Q("?")), Q("Значение"));
    EXPECT_EQ(ini.ReadString(Q("Main DB"), Q("; a comment"), Q("?")), Q("?"));
    EXPECT_EQ(ini.ReadString(Q("none"), Q("x"), Q("def")), Q("def"));
    QStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list, QStringList({Q("Main DB"), Q("Пакеты")}));
    ini.ReadSection(Q("main db"), list);
    EXPECT_EQ(list, QStringList({Q("ConnectionString"), Q("Hint")}));
    ini.ReadSectionValues(Q("Main DB"), list);
    EXPECT_EQ(list, QStringList({Q("ConnectionString = Provider=SQLite;Data Source=a.db"), Q("bare line"),
                                 Q("Hint=second header goes on with the first")}));
    EXPECT_TRUE(ini.SectionExists(Q("ПАКЕТЫ")));
    EXPECT_TRUE(ini.ValueExists(Q("Main DB"), Q("HINT")));
    EXPECT_FALSE(ini.ValueExists(Q("Main DB"), Q("bare line")));
}

TEST(IniFiles, NumbersAndBooleans) {
    TMemIniFile ini;
    ini.SetStrings({Q("[S]"), Q("a=42"), Q("b=$1F"), Q("c=0x10"), Q("d=x"), Q("t=True"), Q("f=0"), Q("m=-1")});
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("a"), 0), 42);
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("b"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("c"), 0), 16);
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("d"), 7), 7);
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("missing"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(Q("S"), Q("t"), false));
    EXPECT_FALSE(ini.ReadBool(Q("S"), Q("f"), true));
    EXPECT_TRUE(ini.ReadBool(Q("S"), Q("m"), false));
    EXPECT_TRUE(ini.ReadBool(Q("S"), Q("d"), true));
    ini.WriteBool(Q("S"), Q("t"), false);
    ini.WriteInteger(Q("S"), Q("n"), -5);
    EXPECT_EQ(ini.ReadString(Q("S"), Q("t"), QString()), Q("0"));
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("n"), 0), -5);
}

TEST(IniFiles, UpdateFileKeepsLayoutCommentsLineBreaksAndPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("dbconnect.ini"));
    WriteAll(path, "; site databases\r\n[Main]\r\nConnectionString=x\r\n\r\n[Other]\r\nHint=h\r\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TMemIniFile ini(path);
    ini.WriteString(Q("Main"), Q("Hint"), Q("основная"));
    ini.WriteString(Q("main"), Q("CONNECTIONSTRING"), Q("y"));
    ini.WriteString(Q("New"), Q("Key"), QString());
    ini.DeleteKey(Q("Other"), Q("hint"));
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), Q("; site databases\r\n[Main]\r\nConnectionString=y\r\nHint=основная\r\n\r\n"
                               "[Other]\r\n\r\n[New]\r\nKey=\r\n")
                                 .toUtf8());
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ini.EraseSection(Q("OTHER"));
    ini.EraseSection(Q("New"));
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), QByteArray("; site databases\r\n[Main]\r\nConnectionString=y\r\nHint=") +
                                 Q("основная").toUtf8() + "\r\n\r\n");

    TMemIniFile memoryOnly;
    memoryOnly.WriteString(Q("A"), Q("B"), Q("C"));
    EXPECT_NO_THROW(memoryOnly.UpdateFile());
    TMemIniFile nowhere(dir.filePath(Q("no/such/folder.ini")));
    nowhere.WriteString(Q("A"), Q("B"), Q("C"));
    EXPECT_THROW(nowhere.UpdateFile(), EWriteError);
}

TEST(IniFiles, ReadsCodePage1251WhenTheBytesAreNotUtf8) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("old.ini"));
    WriteAll(path, StrToCp1251(Q("[Соединение]\r\nПодсказка=Основная база\r\n")));
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(Q("соединение"), Q("подсказка"), QString()), Q("Основная база"));
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), Q("[Соединение]\r\nПодсказка=Основная база\r\n").toUtf8());
    WriteAll(path, QByteArray("\xEF\xBB\xBF") + Q("[Б]\nк=в\n").toUtf8());
    ini.Rename(path, true);
    EXPECT_EQ(ini.ReadString(Q("б"), Q("К"), QString()), Q("в"));
}

TEST(IniFiles, IniFileReadsAndWritesTheFileAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("live.ini"));
    TIniFile ini(path);
    ini.WriteString(Q("S"), Q("k"), Q("1"));
    EXPECT_EQ(ReadAll(path), QByteArray("[S]\nk=1\n"));
    WriteAll(path, "[S]\nk=2\n[T]\nx=y\n");
    EXPECT_EQ(ini.ReadString(Q("S"), Q("k"), QString()), Q("2"));
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, QStringList({Q("S"), Q("T")}));
    ini.EraseSection(Q("S"));
    EXPECT_EQ(ReadAll(path), QByteArray("[T]\nx=y\n"));
}
