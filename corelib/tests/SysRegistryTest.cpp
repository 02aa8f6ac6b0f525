/*
 * Checks the typed registry reads and writes and CopyRegKey on hive files in a temporary
 * directory. The fixture points two environment variables at these files, opens a key there, and
 * sets the old values back after the test. Values are written through the typed functions, RegKey
 * or TRegistry, and often read back by another of these routes, so the routes are checked against
 * each other. Failures are turned into their message text, which lets one table hold successes and
 * errors together.
 */
#include "corelib/Systems.h"

#include <registry/TRegistry.h>

#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with a fresh directory and no
// values left by another.
class SysRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldUser = qgetenv("VORNA_USER_HIVE");
        m_oldMachine = qgetenv("VORNA_MACHINE_HIVE");
        // Set before the Create below, so that the key is made in the temporary hive. The
        // environment holds bytes, hence encodeName for the path.
        qputenv("VORNA_USER_HIVE", QFile::encodeName(m_dir.filePath("user.hive")));
        qputenv("VORNA_MACHINE_HIVE", QFile::encodeName(m_dir.filePath("machine.hive")));
        m_key = RegKey(HKEY_CURRENT_USER).Create(QStringLiteral("Values"));
        ASSERT_TRUE(m_key.IsOpen());
    }
    // The environment belongs to the whole process, so tests that run later would otherwise be
    // sent to a directory that is gone.
    void TearDown() override {
        qputenv("VORNA_USER_HIVE", m_oldUser);
        qputenv("VORNA_MACHINE_HIVE", m_oldMachine);
    }

    // Deletes the directory and the hives in it when the fixture is destroyed, which is after
    // TearDown.
    QTemporaryDir m_dir;
    QByteArray m_oldUser, m_oldMachine;
    HKEY m_key;
};

// Returns the message of an ESysRegistryError, or an empty text when the action ends normally, so
// "" in a table means success. Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ESysRegistryError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST_F(SysRegistry, ValuesComeBackWithTheirType) {
    WriteInteger(m_key, QStringLiteral("Int"), -7);
    WriteCardinal(m_key, QStringLiteral("Card"), 0xFFFFFFF0u);
    WriteBoolean(m_key, QStringLiteral("Bool"), true);
    WriteString(m_key, QStringLiteral("Text"), QStringLiteral("Текст"));
    const char bytes[] = {1, 2, 3};
    WriteBuffer(m_key, QStringLiteral("Buf"), bytes, 3);
    RegKey(m_key).SetValue(QStringLiteral("Expand"), RegValue::ExpandString(QStringLiteral("%HOME%/x")));

    EXPECT_EQ(ReadInteger(m_key, QStringLiteral("Int"), 0), -7);
    EXPECT_EQ(ReadCardinal(m_key, QStringLiteral("Card"), 0), 0xFFFFFFF0u);
    // The same 32 bits read as signed: 0xFFFFFFF0 is 16 below 2^32, hence -16. Integer and
    // cardinal are thus one stored type.
    EXPECT_EQ(ReadInteger(m_key, QStringLiteral("Card"), 0), -16);
    EXPECT_TRUE(ReadBoolean(m_key, QStringLiteral("Bool"), false));
    EXPECT_EQ(ReadString(m_key, QStringLiteral("Text"), {}), QStringLiteral("Текст"));
    EXPECT_EQ(ReadString(m_key, QStringLiteral("Expand"), {}), QStringLiteral("%HOME%/x"));  // not expanded
    char buffer[8] = {};
    // Returns the number of stored bytes, 3, not the room in the buffer, 8.
    EXPECT_EQ(ReadBuffer(m_key, QStringLiteral("Buf"), buffer, sizeof buffer), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray(bytes, 3));
    EXPECT_EQ(RegKey(m_key).Value(QStringLiteral("Bool"))->Number, 1u);
}

TEST_F(SysRegistry, MissingValuesAndTypeMismatches) {
    WriteString(m_key, QStringLiteral("Text"), QStringLiteral("12"));
    WriteInteger(m_key, QStringLiteral("Int"), 12);
    const char bytes[] = {1, 2, 3, 4};
    WriteBuffer(m_key, QStringLiteral("Buf4"), bytes, 4);
    char buffer[4] = {};
    const std::string read = "Registry read error";
    // A missing value gives the caller's default, but a value of another type is an error and not
    // the default. Four raw bytes are refused as an integer although the size would fit.
    // ReadBuffer takes no default, so for it a missing value is an error too, and a buffer that is
    // too small is refused rather than filled in part.
    const struct {
        const char* what;
        std::function<void()> action;
        std::string error;
    } cases[] = {
        {"missing integer", [&] { EXPECT_EQ(ReadInteger(m_key, QStringLiteral("None"), 5), 5); }, ""},
        {"missing boolean", [&] { EXPECT_TRUE(ReadBoolean(m_key, QStringLiteral("None"), true)); }, ""},
        {"missing text", [&] { EXPECT_EQ(ReadString(m_key, QStringLiteral("None"), "d"), QStringLiteral("d")); }, ""},
        {"missing buffer", [&] { ReadBuffer(m_key, QStringLiteral("None"), buffer, 4); }, read},
        {"integer of a text", [&] { ReadInteger(m_key, QStringLiteral("Text"), 0); }, read},
        {"cardinal of a text", [&] { ReadCardinal(m_key, QStringLiteral("Text"), 0); }, read},
        {"boolean of a text", [&] { ReadBoolean(m_key, QStringLiteral("Text"), false); }, read},
        {"integer of 4 raw bytes", [&] { ReadInteger(m_key, QStringLiteral("Buf4"), 0); }, read},
        {"text of an integer", [&] { ReadString(m_key, QStringLiteral("Int"), {}); }, read},
        {"buffer of an integer", [&] { ReadBuffer(m_key, QStringLiteral("Int"), buffer, 4); }, read},
        {"buffer too small", [&] { ReadBuffer(m_key, QStringLiteral("Buf4"), buffer, 3); }, read},
        {"closed key", [&] { ReadInteger(HKEY(), QStringLiteral("Int"), 0); }, read},
        {"write on a closed key", [&] { WriteInteger(HKEY(), QStringLiteral("Int"), 0); }, "Registry write error"},
        {"write on a read-only key",
         [&] { WriteString(RegKey(HKEY_CURRENT_USER).Open(QStringLiteral("Values"), true), QStringLiteral("T"), {}); },
         "Registry write error"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.action), c.error) << c.what;
}

TEST_F(SysRegistry, WritesToAHiveThatCannotBeSavedAreErrors) {
    QFile::remove(m_dir.filePath("user.hive"));
    // A lock file left by the write in SetUp would keep mkpath from making a directory of that
    // name.
    QFile::remove(m_dir.filePath("user.hive.lock"));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("user.hive.lock")));  // the writers' lock cannot be taken
    EXPECT_EQ(ErrorOf([&] { WriteInteger(HKEY_CURRENT_USER, QStringLiteral("X"), 1); }), "Registry write error");
    // The failed write must not stay visible in memory either: the read gives the default 0, not
    // the 1.
    EXPECT_EQ(ReadInteger(HKEY_CURRENT_USER, QStringLiteral("X"), 0), 0);
}

TEST_F(SysRegistry, CopyRegKeyCopiesTheWholeTree) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Src"), true));
    reg.WriteString(QStringLiteral("Own"), QStringLiteral("top value"));
    // The leading backslash counts the path from the root; without it the path would be taken
    // below \Src, which is open now. The argument true creates the missing keys.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Src\\A\\Deep"), true));
    reg.WriteInteger(QStringLiteral("N"), 1);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Src\\B"), true));
    reg.WriteExpandString(QStringLiteral("E"), QStringLiteral("%X%"));
    // The length is given because the first byte is zero and would end the text at once.
    reg.WriteBinaryData(QStringLiteral("Bin"), QByteArray("\0\1", 2));

    // Copies from the user hive to the machine hive. The parent "Copies" does not exist there yet
    // and is made on the way.
    CopyRegKey(QStringLiteral("Src"), QStringLiteral("Copies\\Dst"), HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE);
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKeyReadOnly(QStringLiteral("\\Copies\\Dst")));
    EXPECT_EQ(machine.ReadString(QStringLiteral("Own")), QStringLiteral("top value"));
    QStringList keys;
    machine.GetKeyNames(keys);
    EXPECT_THAT(keys, ElementsAre("A", "B"));
    // Written in lower case on purpose: key names are found regardless of case.
    ASSERT_TRUE(machine.OpenKeyReadOnly(QStringLiteral("\\Copies\\Dst\\a\\deep")));
    EXPECT_EQ(machine.ReadInteger(QStringLiteral("N")), 1);
    ASSERT_TRUE(machine.OpenKeyReadOnly(QStringLiteral("\\Copies\\Dst\\B")));
    // The copy keeps the stored type; had it gone through plain strings, the text would be equal
    // but the type lost.
    EXPECT_EQ(machine.GetDataType(QStringLiteral("E")), rdExpandString);
    EXPECT_EQ(machine.ReadBinaryData(QStringLiteral("Bin")), QByteArray("\0\1", 2));

    // Into its own sub-key: the tree is taken as it was.
    CopyRegKey(QStringLiteral("Src"), QStringLiteral("Src\\A\\Inner"));
    // Only "Deep" may be here. A copy that read the source while writing would find the new
    // "Inner" below A and go on copying it into itself.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Src\\A\\Inner\\A")));
    reg.GetKeyNames(keys);
    EXPECT_THAT(keys, ElementsAre("Deep"));

    // A missing source is no error, and it leaves no empty target key behind.
    CopyRegKey(QStringLiteral("Missing"), QStringLiteral("Nowhere"));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Nowhere")));
}
