/*
 * Drives TRegistry and RegKey against real hive files in the fixture's temporary folder. A test
 * usually opens or creates a key, writes through it, then checks the result through the same
 * object, a second one or the file itself. Expected failures are caught as text and compared with
 * the message, so the wording is part of what is tested. Several tests change or replace the hive
 * file from outside, or make it impossible to write, to pin down when it is read again and what
 * survives a failed save.
 */
#include "registry/HiveText.h"
#include "registry/TRegistry.h"
#include "support/HiveFixture.h"
#include "testing/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// An empty result stands both for an empty file and for one that could not be opened.
QByteArray ReadFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, since the fixture names a "machine" subfolder without making
// it. A failed ASSERT here leaves only this helper, not the calling test.
void WriteFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A call that unexpectedly succeeds yields "no error", which then fails the comparison with the
// expected message. Exceptions of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

using Registry = HiveFixture;

TEST_F(Registry, KeysAndValuesKeepTypesAndAreFoundIgnoringCase) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\VORNA\\4.0\\Client"), true));
    reg.WriteString(QStringLiteral("UnitsDir"), QStringLiteral("/opt/VORNA/Units"));
    reg.WriteExpandString(QStringLiteral("Profile"), QStringLiteral("%UserAppData%\\Profile"));
    reg.WriteInteger(QStringLiteral("Count"), -5);
    reg.WriteBool(QStringLiteral("Flag"), true);
    reg.WriteFloat(QStringLiteral("Ratio"), 2.5);
    // The length is given explicitly because the first byte is zero: read as a C string, the array
    // would be empty.
    reg.WriteBinaryData(QStringLiteral("Blob"), QByteArray("\x00\x01\x02", 3));

    // Names the root that the default constructor above must have chosen, otherwise nothing would
    // be found here.
    TRegistry other(HKEY_CURRENT_USER);
    ASSERT_TRUE(other.OpenKeyReadOnly(QStringLiteral("software\\vorna\\4.0\\CLIENT")));
    EXPECT_EQ(other.ReadString(QStringLiteral("unitsdir")), QStringLiteral("/opt/VORNA/Units"));
    EXPECT_EQ(other.GetDataType(QStringLiteral("Profile")), rdExpandString);
    EXPECT_EQ(other.ReadString(QStringLiteral("Profile")), QStringLiteral("%UserAppData%\\Profile"));
    EXPECT_EQ(other.ReadInteger(QStringLiteral("Count")), -5);
    EXPECT_TRUE(other.ReadBool(QStringLiteral("Flag")));
    EXPECT_EQ(other.ReadFloat(QStringLiteral("Ratio")), 2.5);
    EXPECT_EQ(other.ReadBinaryData(QStringLiteral("Blob")), QByteArray("\x00\x01\x02", 3));
    // The size is in bytes of UTF-16 text with its terminating null: 16 characters and the null,
    // 17 * 2 = 34.
    EXPECT_EQ(other.GetDataSize(QStringLiteral("UnitsDir")), (16 + 1) * 2);
    EXPECT_EQ(other.GetDataSize(QStringLiteral("Missing")), -1);
    QStringList names;
    other.GetValueNames(names);
    // Names come back in the order they were written and in their original case, although lookup
    // ignores case.
    EXPECT_THAT(names, ElementsAre("UnitsDir", "Profile", "Count", "Flag", "Ratio", "Blob"));

    // The machine hive is another file.
    TRegistry machine(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists(QStringLiteral("\\SOFTWARE\\VORNA")));
    EXPECT_TRUE(QFileInfo::exists(UserHive()));
    EXPECT_FALSE(QFileInfo::exists(MachineHive()));
}

TEST_F(Registry, ReadersOfTheRegistryObject) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Test"), true));
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("12"));
    reg.WriteInteger(QStringLiteral("Number"), 12);
    // A missing string reads as empty, while a missing integer raises.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
    EXPECT_EQ(MessageOf([&] { reg.ReadInteger(QStringLiteral("Missing")); }), "Failed to get data for 'Missing'");
    // Nothing is converted between types: the text "12" is no integer, and the integer 12 is
    // neither a string nor a float.
    EXPECT_EQ(MessageOf([&] { reg.ReadInteger(QStringLiteral("Text")); }), "Invalid data type for 'Text'");
    EXPECT_EQ(MessageOf([&] { reg.ReadString(QStringLiteral("Number")); }), "Invalid data type for 'Number'");
    EXPECT_EQ(MessageOf([&] { reg.ReadFloat(QStringLiteral("Number")); }), "Invalid data type for 'Number'");
}

TEST_F(Registry, SubKeysAreListedSortedAndDeletedWithWhatTheyHold) {
    TRegistry reg;
    for (const char* name : {"b", "C", "a"}) ASSERT_TRUE(reg.CreateKey(QStringLiteral("\\Root\\") + name));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Root\\b"), false));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Deep\\Deeper"), true));  // relative to the open key
    reg.WriteInteger(QStringLiteral("X"), 1);
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Root\\b\\Deep\\Deeper"));

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Root"), false));
    QStringList keys;
    reg.GetKeyNames(keys);
    // Sorting ignores case. By character code "C" (67) would come before "a" (97).
    EXPECT_THAT(keys, ElementsAre("a", "b", "C"));
    // Relative to the open key \Root, and matched to "b" in spite of the case. The Deep\Deeper
    // branch goes with it.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("B")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Root\\b\\Deep")));
    // Deleting a key that is already gone returns false and does not raise.
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("b")));
    // The doubled backslash leaves an empty name in the path, which is refused even when creating
    // is allowed.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Root\\Bad\\\\Path"), true));
}

TEST_F(Registry, ReadOnlyKeysAndDeletedKeysRefuseWrites) {
    TRegistry reg;
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("\\K")));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\K")));
    EXPECT_THAT(MessageOf([&] { reg.WriteInteger(QStringLiteral("V"), 1); }),
                HasSubstr("Failed to set data for 'V': Registry key 'HKEY_CURRENT_USER\\K' is open for reading only"));

    // Reopened for writing, so that the write below fails because the key is gone and not because
    // it is read-only.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), false));
    TRegistry other;
    ASSERT_TRUE(other.DeleteKey(QStringLiteral("\\K")));
    // Asking about a value of a deleted key just answers false; only writing raises.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("V")));
    EXPECT_THAT(MessageOf([&] { reg.WriteInteger(QStringLiteral("V"), 1); }),
                HasSubstr("Registry key 'HKEY_CURRENT_USER\\K' does not exist"));
    EXPECT_FALSE(other.KeyExists(QStringLiteral("\\K")));  // not brought back by the write
}

TEST_F(Registry, SavedAtomicallyOnlyWhenSomethingChangedAndPrivateToTheUser) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
    reg.WriteString(QStringLiteral("V"), QStringLiteral("x"));
    const QFileInfo first(UserHive());
    EXPECT_EQ(first.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const QByteArray before = ReadFile(UserHive());
    // Writing an equal value and deleting a missing one change nothing, so neither may touch the
    // file.
    reg.WriteString(QStringLiteral("V"), QStringLiteral("x"));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Missing")));
    EXPECT_EQ(QFileInfo(UserHive()).lastModified(), first.lastModified());
    EXPECT_EQ(ReadFile(UserHive()), before);
    // A temporary file left behind by a save would show up here; the lock file stays beside the
    // hive.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList({"user.hive", "user.hive.lock"}));
}

TEST_F(Registry, ASaveThatRunsOutOfRoomFailsAndKeepsTheOldHive) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
    reg.WriteString(QStringLiteral("V"), QStringLiteral("old"));
    const QByteArray before = ReadFile(UserHive());
    {
        // Leaves 16 bytes beyond the old hive, far too few for the 4096 characters written next.
        // The block ends the limit before the checks that follow.
        TFileSizeLimit limit(before.size() + 16);
        EXPECT_THAT(MessageOf([&] { reg.WriteString(QStringLiteral("V"), QString(4096, QLatin1Char('n'))); }),
                    HasSubstr("Cannot write registry hive"));
    }
    EXPECT_EQ(ReadFile(UserHive()), before);
    // The refused value must not linger in the object either.
    EXPECT_EQ(reg.ReadString(QStringLiteral("V")), QStringLiteral("old"));
}

TEST_F(Registry, AChangeMadeOutsideIsReadBackAtTheNextAccess) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
    reg.WriteInteger(QStringLiteral("V"), 1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("V")), 1);
    QByteArray text = ReadFile(UserHive());
    // The replacement has the same length, so the file's size alone would not give the change
    // away.
    text.replace("dword:00000001", "dword:00000002");
    WriteFile(UserHive() + ".new", text);
    // QFile::rename does not overwrite an existing file, so the old hive has to go first.
    ASSERT_TRUE(QFile::remove(UserHive()));
    ASSERT_TRUE(QFile::rename(UserHive() + ".new", UserHive()));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("V")), 2);
    ASSERT_TRUE(QFile::remove(UserHive()));
    // A hive file that is missing counts as empty, unlike one that is damaged or unreadable.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("V")));
}

TEST_F(Registry, DamagedUnreadableOrUnwritableHivesAreReportedNotEmpty) {
    WriteFile(UserHive(), "VORNA registry hive 1\n[K]\n\"V\"=dword:zz\n");
    TRegistry reg;
    EXPECT_THAT(MessageOf([&] { reg.KeyExists(QStringLiteral("\\K")); }),
                HasSubstr("user.hive' is damaged: line 3: a dword value needs 8 hexadecimal digits"));
    // Writing has to be refused too, as a save would replace the damaged text.
    EXPECT_THAT(MessageOf([&] { reg.CreateKey(QStringLiteral("\\Other")); }), HasSubstr("is damaged"));
    EXPECT_EQ(ReadFile(UserHive()), "VORNA registry hive 1\n[K]\n\"V\"=dword:zz\n");  // left for repair

    ASSERT_TRUE(QFile::remove(UserHive()));
    ASSERT_TRUE(QDir().mkpath(UserHive()));  // a folder where the file should be
    EXPECT_THAT(MessageOf([&] { reg.KeyExists(QStringLiteral("\\K")); }), HasSubstr("Cannot read registry hive"));

    // A machine hive that can be read but not written (its lock cannot be taken, even by root).
    WriteFile(MachineHive(), "VORNA registry hive 1\n[K]\n\"V\"=dword:00000001\n");
    ASSERT_TRUE(QDir().mkpath(MachineHive() + ".lock"));
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(QStringLiteral("\\K"), false));
    // Reading works although the lock cannot be taken.
    EXPECT_EQ(machine.ReadInteger(QStringLiteral("V")), 1);
    EXPECT_THAT(MessageOf([&] { machine.CreateKey(QStringLiteral("Sub")); }),
                HasSubstr("Failed to create key Sub: Cannot write registry hive"));
    EXPECT_THAT(MessageOf([&] { machine.WriteInteger(QStringLiteral("V"), 2); }),
                HasSubstr("Failed to set data for 'V': Cannot write registry hive"));
    EXPECT_EQ(machine.ReadInteger(QStringLiteral("V")), 1);

    // A hive whose folder is a file cannot be read either.
    WriteFile(Folder() + "/file", "a file");
    // The existing object follows the new path at its next access, so the variable is not read
    // just once at construction.
    qputenv("VORNA_USER_HIVE", (Folder() + "/file/user.hive").toLocal8Bit());
    EXPECT_THAT(MessageOf([&] { reg.KeyExists(QStringLiteral("\\K")); }), HasSubstr("Not a directory"));
}

TEST_F(Registry, TreesAreCopiedAndMergedInOneChange) {
    const RegKey source = RegKey(HKEY_CURRENT_USER).Create(QStringLiteral("Src"));
    source.SetValue(QStringLiteral("Top"), RegValue::Integer(7));
    // Create makes both levels in one call, and the empty name addresses the key's default value.
    source.Create(QStringLiteral("Sub\\Leaf")).SetValue(QString(), RegValue::String(QStringLiteral("default")));
    const RegTree tree = source.Tree();
    EXPECT_EQ(tree.Name, QStringLiteral("Src"));

    const RegKey dest = RegKey(HKEY_LOCAL_MACHINE).Create(QStringLiteral("Dest"));
    dest.SetValue(QStringLiteral("Own"), RegValue::Integer(1));
    // The contents land directly in Dest, not under Dest\Src, and values already there stay.
    dest.MergeTree(tree);
    EXPECT_THAT(dest.ValueNames(), ElementsAre("Own", "Top"));
    EXPECT_EQ(dest.Open(QStringLiteral("sub\\leaf")).Value(QString()), RegValue::String(QStringLiteral("default")));
}
