// Report template names against the site's templates folder, and the global dictionaries script
// written once with its skeleton.

#include "support/IsolatedSettings.h"
#include "viewrun/UserRepClasses.h"

#include <corelib/ConsoleSettings.h>

#include <QDir>
#include <QFile>

namespace {

class ReportFileNames : public IsolatedSettings {
protected:
    void SetUp() override {
        // The base goes first, so that the settings are loaded from the isolated place and the
        // templates path comes from them.
        IsolatedSettings::SetUp();
        DeskClientSettings().Load(true);
        templates = DeskClientSettings().GetCommonFullPath(17);
    }
    void TearDown() override {
        IsolatedSettings::TearDown();
        // Loaded again after the base has torn down, so that the shared settings object does not
        // keep the values of this test.
        DeskClientSettings().Load(false);
    }
    QString templates; // ends with "/"
};

TEST_F(ReportFileNames, NamesRelativeToTheTemplatesFolder) {
    ASSERT_TRUE(templates.endsWith(u'/'));
    // Only a file directly in the templates folder is shortened, whatever the case of the folder;
    // one in a subfolder keeps its full path. In the other direction only a bare name gets the
    // folder put before it, and a name with a slash or backslash stays as given.
    const struct {
        QString given, relative, full;
    } cases[] = {
        {templates + "Заказы.xlsx", "Заказы.xlsx", templates + "Заказы.xlsx"},
        {templates.toUpper() + "A.xlsx", "A.xlsx", templates.toUpper() + "A.xlsx"},
        {templates + "Архив/Заказы.xlsx", templates + "Архив/Заказы.xlsx", templates + "Архив/Заказы.xlsx"},
        {"/srv/other/Заказы.xlsx", "/srv/other/Заказы.xlsx", "/srv/other/Заказы.xlsx"},
        {"Заказы.xlsx", "Заказы.xlsx", templates + "Заказы.xlsx"},
        {"Архив\\Заказы.xlsx", "Архив\\Заказы.xlsx", "Архив\\Заказы.xlsx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetRelativeReportFileName(c.given), c.relative) << c.given.toStdString();
        EXPECT_EQ(GetFullReportFileName(c.given), c.full) << c.given.toStdString();
    }
}

TEST_F(ReportFileNames, DictionariesScriptIsWrittenOnceAndNeverOverwritten) {
    // This first call also creates the file, which is why it can be opened right below.
    const QString file = GetEndUserScriptFileName();
    EXPECT_EQ(file, DeskClientSettings().GetCommonFullPath(0) + QStringLiteral("GlobalDictionaries.pas"));
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = read.readAll().split('\n');
    read.close();
    // Stops the test before the indexes up to 15 could run past the end of the list.
    ASSERT_GE(lines.size(), 16);
    EXPECT_EQ(lines[0], "procedure GetUserDictList(List: TStringList);");
    EXPECT_EQ(lines[3], "   Add('<Param Name>');");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "function GetUserParam(Param: TQzParam): string;");
    EXPECT_EQ(lines[15], "end;");

    // Replaces the skeleton with a text of its own, so that a second writing would show up in the
    // last check.
    ASSERT_TRUE(read.open(QIODevice::WriteOnly | QIODevice::Truncate));
    read.write("// own\n");
    read.close();
    EXPECT_EQ(GetEndUserScriptFileName(), file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("// own\n"));
}

} // namespace
