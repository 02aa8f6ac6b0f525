/*
 * Checks the two settings classes: TMemIniFile works on lines in memory until UpdateFile writes
 * them, and TIniFile goes to the file with each call. Look-ups ignore case, while the file keeps
 * its own spelling, comments, line breaks and encoding. Tests put exact bytes on disk, edit
 * through the class and compare the bytes afterwards, because an unwanted change of layout would
 * not show in the values read. The table at the end runs one edit per case against a newly written
 * file.
 */
#include "corelib/IniFiles.h"

#include "corelib/CodePages.h"

#include <variant/Exceptions.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace {

// Decodes the literal as UTF-8, as the Cyrillic names and values need.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// A file that cannot be opened reads as empty, so a missing file looks the same as an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Replaces the whole content; f is closed on return, so an object constructed afterwards reads the
// complete bytes.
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
    // The first "=" ends the key and later ones belong to the value; blanks around both are cut
    // off.
    EXPECT_EQ(ini.ReadString(Q("MAIN DB"), Q("connectionstring"), Q("?")), Q("Provider=SQLite;Data Source=a.db"));
    EXPECT_EQ(ini.ReadString(Q("пакеты"), Q("КЛЮЧ"), Q("?")), Q("Значение"));
    // A line starting with a semicolon is a comment even when it holds "=", so the default comes
    // back.
    EXPECT_EQ(ini.ReadString(Q("Main DB"), Q("; a comment"), Q("?")), Q("?"));
    EXPECT_EQ(ini.ReadString(Q("none"), Q("x"), Q("def")), Q("def"));
    QStringList list;
    ini.ReadSections(list);
    // The repeated header adds no second entry, and the first spelling is the one reported.
    EXPECT_EQ(list, QStringList({Q("Main DB"), Q("Пакеты")}));
    ini.ReadSection(Q("main db"), list);
    EXPECT_EQ(list, QStringList({Q("ConnectionString"), Q("Hint")}));
    ini.ReadSectionValues(Q("Main DB"), list);
    // Here the lines come back as written, less their outer blanks: the blanks around "=" and the
    // bare line stay, while comments and empty lines are left out.
    EXPECT_EQ(list, QStringList({Q("ConnectionString = Provider=SQLite;Data Source=a.db"), Q("bare line"),
                                 Q("Hint=second header goes on with the first")}));
    EXPECT_TRUE(ini.SectionExists(Q("ПАКЕТЫ")));
    EXPECT_TRUE(ini.ValueExists(Q("Main DB"), Q("HINT")));
    EXPECT_FALSE(ini.ValueExists(Q("Main DB"), Q("bare line")));
}

TEST(IniFiles, HeadersAndKeysAmongBlanksAndLineBreaks) {
    TMemIniFile ini;
    // Blanks inside the brackets are not part of the name, and "[]" opens a section whose name is
    // empty.
    ini.SetBytes(QByteArray("  [ Отступ ]  \r\n k = v \r\n=без ключа\r\n[]\r\nпусто=1\r\n[x\r\nk=нет\r\n"));
    EXPECT_EQ(ini.ReadString(Q("отступ"), Q("K"), Q("?")), Q("v"));
    EXPECT_EQ(ini.ReadString(Q(""), Q("пусто"), Q("?")), Q("1"));
    // "[x" is no header: its key is the empty section's.
    EXPECT_EQ(ini.ReadString(Q(""), Q("k"), Q("?")), Q("нет"));
    EXPECT_EQ(ini.ReadString(Q("x"), Q("k"), Q("?")), Q("?"));
}

TEST(IniFiles, NumbersAndBooleans) {
    TMemIniFile ini;
    ini.SetStrings({Q("[S]"), Q("a=42"), Q("b=$1F"), Q("c=0x10"), Q("d=x"), Q("t=True"), Q("f=0"), Q("m=-1")});
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("a"), 0), 42);
    // A dollar sign marks hexadecimal as 0x does: 1F is 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("b"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("c"), 0), 16);
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("d"), 7), 7);
    EXPECT_EQ(ini.ReadInteger(Q("S"), Q("missing"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(Q("S"), Q("t"), false));
    EXPECT_FALSE(ini.ReadBool(Q("S"), Q("f"), true));
    // A number other than 0 counts as true; text that is neither a number nor a flag gives the
    // default, as in the next line.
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
    // Narrow permissions are set before the edit, so a save that fell back to the usual ones would
    // show.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TMemIniFile ini(path);
    // The new key goes right after the section's last key, ahead of the blank line that parts it
    // from [Other].
    ini.WriteString(Q("Main"), Q("Hint"), Q("основная"));
    // The value changes but the key keeps the file's spelling, ConnectionString.
    ini.WriteString(Q("main"), Q("CONNECTIONSTRING"), Q("y"));
    ini.WriteString(Q("New"), Q("Key"), QString());
    // The section loses its last key, yet its header stays until EraseSection removes it.
    ini.DeleteKey(Q("Other"), Q("hint"));
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), Q("; site databases\r\n[Main]\r\nConnectionString=y\r\nHint=основная\r\n\r\n"
                               "[Other]\r\n\r\n[New]\r\nKey=\r\n")
                                 .toUtf8());
    // Qt reports the current user's rights beside the owner's, so both pairs are expected though
    // only the owner's were set.
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ini.EraseSection(Q("OTHER"));
    ini.EraseSection(Q("New"));
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), QByteArray("; site databases\r\n[Main]\r\nConnectionString=y\r\nHint=") +
                                 Q("основная").toUtf8() + "\r\n\r\n");

    TMemIniFile memoryOnly;
    memoryOnly.WriteString(Q("A"), Q("B"), Q("C"));
    // Without a file name there is nowhere to write, and UpdateFile returns quietly.
    EXPECT_NO_THROW(memoryOnly.UpdateFile());
    // A missing folder is no error when the object is constructed or edited; it shows when
    // UpdateFile tries to write.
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
    ini.WriteString(Q("Соединение"), Q("Подсказка"), Q("Запасная база"));
    ini.UpdateFile();
    // The file was read as code page 1251 and goes back in it as long as the new text fits.
    EXPECT_EQ(ReadAll(path), StrToCp1251(Q("[Соединение]\r\nПодсказка=Запасная база\r\n")));
    // A character code page 1251 lacks turns the file into UTF-8 rather than losing it.
    ini.WriteString(Q("Соединение"), Q("Подсказка"), Q("база ✓"));
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), Q("[Соединение]\r\nПодсказка=база ✓\r\n").toUtf8());
    WriteAll(path, QByteArray("\xEF\xBB\xBF") + Q("[Б]\nк=в\n").toUtf8());
    // The file was replaced behind the object's back; Rename with true reads it again even though
    // the path is the same, and the mark is not taken as part of the first header.
    ini.Rename(path, true);
    EXPECT_EQ(ini.ReadString(Q("б"), Q("К"), QString()), Q("в"));
}

TEST(IniFiles, IniFileReadsAndWritesTheFileAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("live.ini"));
    TIniFile ini(path);
    ini.WriteString(Q("S"), Q("k"), Q("1"));
    // A file started from nothing gets plain line feeds and no blank line before its first
    // section.
    EXPECT_EQ(ReadAll(path), QByteArray("[S]\nk=1\n"));
    // A change from outside must be seen by the next read, so TIniFile may not answer from lines
    // it read earlier.
    WriteAll(path, "[S]\nk=2\n[T]\nx=y\n");
    EXPECT_EQ(ini.ReadString(Q("S"), Q("k"), QString()), Q("2"));
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, QStringList({Q("S"), Q("T")}));
    ini.EraseSection(Q("S"));
    EXPECT_EQ(ReadAll(path), QByteArray("[T]\nx=y\n"));
}

// What a settings file holds that the programs do not expect stays as it is, whatever is written
// around it; only the line of the key written changes, and a value already there changes nothing.
TEST(IniFiles, EditsInPlaceAndKeepsWhatItDoesNotKnow) {
    // Since an empty After means no change, a case that should end with an empty file cannot be
    // written in this table.
    struct TCase {
        const char* Name;
        QByteArray Before;
        std::function<void(TMemIniFile&)> Edit;
        QByteArray After; // empty: the bytes stay as they were, and the file is not written
    };
    const std::vector<TCase> cases = {
        {"the same value", "[S]\nk = v\n", [](TMemIniFile& i) { i.WriteString(Q("s"), Q("K"), Q("v")); }, {}},
        {"the same number and flag in another spelling",
         "[S]\nn=0042\nb=True\n",
         [](TMemIniFile& i) {
             // Numbers and flags are compared by value: 0042 already is 42 and True already is
             // true, so neither line is rewritten as 42 or 1.
             i.WriteInteger(Q("S"), Q("n"), 42);
             i.WriteBool(Q("S"), Q("b"), true);
         },
         {}},
        {"a byte order mark and CR-LF", "\xEF\xBB\xBF[S]\r\na=1\r\nb=2\r\n",
         [](TMemIniFile& i) { i.WriteString(Q("S"), Q("b"), Q("3")); }, "\xEF\xBB\xBF[S]\r\na=1\r\nb=3\r\n"},
        {"a new key at the end of its section, before the next section's comment",
         "[S]\na=1\n; b follows\n\n; the next one\n[T]\nc=2\n",
         [](TMemIniFile& i) { i.WriteString(Q("S"), Q("n"), Q("x")); },
         "[S]\na=1\nn=x\n; b follows\n\n; the next one\n[T]\nc=2\n"},
        {"duplicate keys: the first is read and written, the second kept", "[S]\nk=1\nk=2\n",
         [](TMemIniFile& i) {
             EXPECT_EQ(i.ReadString(Q("S"), Q("k"), {}), Q("1"));
             i.WriteString(Q("S"), Q("k"), Q("5"));
         },
         "[S]\nk=5\nk=2\n"},
        {"lines without \"=\", blanks and unknown sections",
         "  ; indented comment\n[Odd]\nbare line\n   spaced = 1   \n[S]\nk=1\n[Unknown]\nx\n",
         [](TMemIniFile& i) { i.WriteString(Q("S"), Q("k"), Q("2")); },
         "  ; indented comment\n[Odd]\nbare line\n   spaced = 1   \n[S]\nk=2\n[Unknown]\nx\n"},
        {"a section written twice stays in two parts", "[S]\na=1\n[T]\nt=1\n[s]\nb=2\n",
         [](TMemIniFile& i) {
             // The existing key is changed in the part where it stands, and the new key c goes to
             // the end of the last part.
             i.WriteString(Q("S"), Q("b"), Q("3"));
             i.WriteString(Q("S"), Q("c"), Q("4"));
         },
         "[S]\na=1\n[T]\nt=1\n[s]\nb=3\nc=4\n"},
        {"a last line without a line break", "[S]\nk=1",
         [](TMemIniFile& i) { i.WriteString(Q("S"), Q("n"), Q("2")); }, "[S]\nk=1\nn=2"},
        {"a deleted key takes only its line", "[S]\n; about k\nk=1\nm=2\n",
         [](TMemIniFile& i) { i.DeleteKey(Q("S"), Q("k")); }, "[S]\n; about k\nm=2\n"},
        {"a list kept as lines: comments stay, a removed line goes, a new one joins its neighbour",
         "[Packages]\na.so\n; b is the second\nb.so\nc.so\n\n[Next]\n",
         [](TMemIniFile& i) {
             // The new list is matched against the old lines: a.so and b.so stay with the comment
             // between them, c.so goes, and n.so follows b.so ahead of the blank line.
             i.SetSectionValues(Q("Packages"), {Q("a.so"), Q("b.so"), Q("n.so")});
         },
         "[Packages]\na.so\n; b is the second\nb.so\nn.so\n\n[Next]\n"},
        {"a list unchanged",
         "[Packages]\na.so\n; c\nb.so\n",
         [](TMemIniFile& i) {
             i.SetSectionValues(Q("packages"), {Q("a.so"), Q("b.so")});
         },
         {}},
        {"an erased section leaves the next section's comment", "[A]\na=1\n\n; about B\n[B]\nb=1\n",
         [](TMemIniFile& i) { i.EraseSection(Q("A")); }, "; about B\n[B]\nb=1\n"},
        {"each change of the sections is seen by the next look-up", "[A]\na=1\n[B]\nb=1\n",
         [](TMemIniFile& i) {
             // This look-up comes first so that a position remembered from it would be stale once
             // [A] is erased and [B] moves up from the third line to the first.
             EXPECT_EQ(i.ReadString(Q("B"), Q("b"), {}), Q("1"));
             i.WriteString(Q("C"), Q("c"), Q("1"));
             i.EraseSection(Q("A"));
             EXPECT_EQ(i.ReadString(Q("B"), Q("b"), {}), Q("1"));
             EXPECT_TRUE(i.RenameSection(Q("B"), Q("D")));
             // After the rename the old name must find nothing, and the next line finds the same
             // key under the new one.
             EXPECT_EQ(i.ReadString(Q("B"), Q("b"), Q("none")), Q("none"));
             EXPECT_EQ(i.ReadString(Q("D"), Q("b"), {}), Q("1"));
             i.WriteString(Q("C"), Q("d"), Q("2"));
             // Taking b out shortens the part before [C], so the look-up that follows has to find
             // d one line higher.
             i.DeleteKey(Q("D"), Q("b"));
             EXPECT_EQ(i.ReadString(Q("C"), Q("d"), {}), Q("2"));
         },
         "[D]\n\n[C]\nc=1\nd=2\n"},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(Q("case.ini"));
        WriteAll(path, c.Before);
        // The constructor reads the file, so the bytes have to be on disk before this line.
        TMemIniFile ini(path);
        c.Edit(ini);
        // Asked before UpdateFile, so it reflects the edit alone; writing a value that is already
        // there must leave it false.
        EXPECT_EQ(ini.Modified(), !c.After.isEmpty());
        EXPECT_NO_THROW(ini.UpdateFile());
        // Whole bytes are compared, so a lost mark, a changed line break or an added last one
        // fails the case.
        EXPECT_EQ(ReadAll(path), c.After.isEmpty() ? c.Before : c.After);
        QFile::remove(path);
    }
}
