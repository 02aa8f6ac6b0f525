/*
 * Checks the hive text format in both directions. A tree with awkward names and data is formatted
 * and parsed back, and a few lines of the text are pinned so that the format itself cannot drift
 * unseen. Damaged texts are compared by their exact message and line number, and a hand-written
 * file shows what else the parser accepts.
 */
#include "registry/HiveText.h"

#include <gtest/gtest.h>

TEST(HiveText, EveryTypeAndAwkwardTextComesBack) {
    RegTree root;
    root.SetValue(QString(), RegValue::String(QStringLiteral("value of the top")));
    RegTree& client = root.AddSubKey(QStringLiteral("SOFTWARE")).AddSubKey(QStringLiteral("Клиент"));
    client.SetValue(QStringLiteral("Path"), RegValue::ExpandString(QStringLiteral("%InstallRoot%\\Units")));
    client.SetValue(QStringLiteral("Quote\"and=sign"), RegValue::String(QStringLiteral("a\"b\\c\nd\re\tf\x01g")));
    client.SetValue(QStringLiteral("Surrogates"),
                    RegValue::String(QString::fromUtf16(u"\U0001F600 lone:\xD800 end")));
    client.SetValue(QStringLiteral("Count"), RegValue::Integer(0xFFFFFFFFu));
    client.SetValue(QStringLiteral("Blob"), RegValue::Binary(QByteArray::fromHex("000fa0ff")));
    client.SetValue(QStringLiteral("Empty"), RegValue::Binary(QByteArray()));
    // Sorts before `SOFTWARE`, so the insertion shifts that key and `client` must not be used
    // after it. The brackets in the name check that the parser strips just the outer two.
    root.AddSubKey(QStringLiteral("Empty key ]["));

    const QByteArray text = FormatHiveText(root);
    QString error;
    const auto back = ParseHiveText(text, &error);
    ASSERT_TRUE(back) << error.toStdString();
    // Compares spelling and value order too, not just what lookups would find.
    EXPECT_EQ(*back, root);
    EXPECT_TRUE(text.contains("[SOFTWARE\\Клиент]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\"Path\"=expand:\"%InstallRoot%\\\\Units\"\n"));
    EXPECT_TRUE(text.contains("\"Count\"=dword:ffffffff\n"));
    EXPECT_TRUE(text.contains("[Empty key ][]\n"));
}

// Text of no length needs no header, and the error argument may be left out.
TEST(HiveText, EmptyFileIsAnEmptyHive) {
    const auto tree = ParseHiveText(QByteArray());
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->Values.empty());
    EXPECT_TRUE(tree->SubKeys.empty());
}

TEST(HiveText, DamagedTextIsRejectedWithItsLine) {
    // `0x000001` has the right length, but `x` is no hex digit; `\xff` is a byte that cannot occur
    // in UTF-8.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"something else\n", "line 1: not a registry hive"},
        {"VORNA registry hive 1\n\"a\"=string:\"x\"\n", "line 2: a value before any key"},
        {"VORNA registry hive 1\n[A]\n\"a\"=dword:1\n", "line 3: a dword value needs 8 hexadecimal digits"},
        {"VORNA registry hive 1\n[A]\n\"a\"=dword:0x000001\n", "line 3: a dword value needs 8 hexadecimal digits"},
        {"VORNA registry hive 1\n[A]\n\"a\"=binary:0fa\n", "line 3: a binary value needs pairs of hexadecimal digits"},
        {"VORNA registry hive 1\n[A]\n\"a\"=multi:\"x\"\n", "line 3: an unknown value type"},
        {"VORNA registry hive 1\n[A]\n\"a\"=string:\"x\n", "line 3: a quoted text is not closed or not valid UTF-8"},
        {"VORNA registry hive 1\n[A]\n\"a\"=string:\"x\"y\n", "line 3: text after the value"},
        {"VORNA registry hive 1\n[A]\n\"a\"=string:\"\\q\"\n", "line 3: an unknown escape"},
        {"VORNA registry hive 1\n[A]\n\"a\"=string:\"\\u12\"\n", "line 3: a bad \\u escape"},
        {"VORNA registry hive 1\n[A]\n\"a\"=string:\"\xff\"\n", "line 3: a quoted text is not closed or not valid UTF-8"},
        {"VORNA registry hive 1\n[A\\\\B]\n", "line 2: a bad key path"},
        {"VORNA registry hive 1\n[\\A]\n", "line 2: a bad key path"},
        {"VORNA registry hive 1\n[A\n", "line 2: a key line must end with \"]\""},
        {"VORNA registry hive 1\n[A]\n\"a\" string:\"x\"\n", "line 3: \"=\" expected after the value name"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ParseHiveText(QByteArray(c.text), &error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.error) << c.text;
    }
}

// The comment and the blank line are skipped, and the `\r` is cut before a line is examined.
// Lookups ignore case, while `Demo` keeps the spelling of the file.
TEST(HiveText, HandEditedFileWithCommentsAndWindowsLineEnds) {
    const auto tree = ParseHiveText(
        "; settings of the demo site\r\nVORNA registry hive 1\r\n\r\n[Software\\Demo]\r\n\"X\"=dword:0000000A\r\n");
    ASSERT_TRUE(tree);
    const RegTree* demo = tree->FindSubKey(QStringLiteral("SOFTWARE"))->FindSubKey(QStringLiteral("demo"));
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->Name, QStringLiteral("Demo"));
    EXPECT_EQ(*demo->FindValue(QStringLiteral("x")), RegValue::Integer(10));
}
