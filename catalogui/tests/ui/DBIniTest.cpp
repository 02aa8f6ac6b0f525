/*
 * Checks the editing of database connections kept in an ini file. TfmDBIni loads the entries from
 * an ini object, TfmEditDBList changes one of them on Apply(), and Update() writes the changes
 * into the ini object, where the tests look for them. TfmDBConnection works on a single connection
 * string and can try it out. Further tests cover writing the local file directly and the list of
 * names a client obtains through a replaceable request.
 */
#include "catalogui/DBConnectionDlg.h"
#include "catalogui/fmEditDBList.h"
#include "catalogui/frDBIni.h"
#include "ui/SettingsFiles.h"

#include <coreui/QzDialogAnswers.h>
#include <sqldb/SqlConnection.h>
#include <variant/Exceptions.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// Main has no timeouts and Archive no dialect, so both show defaults, while CommandTimeOut=0 must
// stay distinct from a missing line. Connection strings contain "=" themselves, so a value runs
// from the first "=" to the end of the line.
const QByteArray DBText =
    "[Main]\n"
    "Hint=Основная\n"
    "ConnectionString=Provider=PostgreSQL;host=db;dbname=site;user=vorna;password=s3cret\n"
    "SQLDialect=2\n"
    "ConnectOption=4\n"
    "DriverFamily=dfADO\n"
    "[Archive]\n"
    "ConnectionString=Provider=SQLite;Data Source=archive.db\n"
    "ConnectionTimeOut=20\n"
    "CommandTimeOut=0\n";

class DBIni : public SettingsFolder {
protected:
    void SetUp() override {
        SettingsFolder::SetUp();
        Write("dbconnect.ini", DBText);
    }
    // Reads the file anew on each call. A test keeps the result in a local declared before the
    // page, because the page is given its address.
    TCustomQzIniFile Settings() const { return TCustomQzIniFile(File("dbconnect.ini")); }
    QWidget host;
};

} // namespace

TEST_F(DBIni, EntriesRoundTripByTheKeyRules) {
    TCustomQzIniFile settings = Settings();
    TfmDBIni page(&host, &settings);
    ASSERT_EQ(page.Entries().size(), 2u);
    const TDBEntry& main = page.Entries()[0];
    EXPECT_EQ(main.Hint, "Основная");
    EXPECT_EQ(main.ConnectionTimeOut, "15");
    EXPECT_EQ(main.CommandTimeOut, "30");
    // Archive has no SQLDialect line; it reads as "0", yet the save below must not write that
    // back.
    EXPECT_EQ(page.Entries()[1].SQLDialect, "0");
    EXPECT_EQ(page.List()->topLevelItem(0)->text(1), "Основная");

    page.Update(&settings, nullptr);
    EXPECT_FALSE(settings.ValueExists("Main", "ConnectionTimeOut")); // 15 and 30 are not written
    EXPECT_FALSE(settings.ValueExists("Main", "CommandTimeOut"));
    EXPECT_EQ(settings.ReadString("Main", "ConnectOption", {}), "4");
    EXPECT_EQ(settings.ReadString("Main", "DriverFamily", {}), "dfADO");
    EXPECT_EQ(settings.ReadString("Archive", "ConnectionTimeOut", {}), "20");
    // Zero is not the default of 30, so it is kept as an explicit value.
    EXPECT_EQ(settings.ReadString("Archive", "CommandTimeOut", {}), "0");
    // Entries nobody changed stay as they are: no dialect is added to Archive.
    EXPECT_FALSE(settings.ValueExists("Archive", "SQLDialect"));
    EXPECT_FALSE(settings.Modified());
    EXPECT_FALSE(settings.ValueExists("Archive", "Hint"));

    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
    page.Select(1);
    page.Delete();
    EXPECT_TRUE(page.Modified());
    // Delete() changes only the page. The section leaves the ini object with this call.
    page.Update(&settings, nullptr);
    EXPECT_FALSE(settings.SectionExists("Archive"));
}

TEST_F(DBIni, TheEntryDialogHidesThePasswordAndKeepsWhatItDoesNotShow) {
    TCustomQzIniFile settings = Settings();
    TfmDBIni page(&host, &settings);
    {
        TfmEditDBList dialog(&page, 0, false);
        EXPECT_FALSE(dialog.ConnectionEdit()->text().contains("s3cret"));
        // The stored SQLDialect=2 is used directly as the position in the list.
        EXPECT_EQ(dialog.Dialect()->currentIndex(), 2);
        dialog.HintEdit()->setText("Главная");
        dialog.Apply();
    }
    const TDBEntry& main = page.Entries()[0];
    // The field did not show the password, and Apply() still keeps it in the entry, so editing the
    // note does not lose it.
    EXPECT_TRUE(main.ConnectionString.endsWith("password=s3cret"));
    EXPECT_EQ(main.ConnectOption, "4");
    EXPECT_EQ(main.KeptLines, QStringList{"DriverFamily=dfADO"});
    page.Update(&settings, nullptr); // the note alone changed: its line alone changes
    // Comparing all the bytes also proves the order of the lines and the DriverFamily line that
    // the dialog does not show.
    EXPECT_EQ(settings.Bytes(), QByteArray(DBText).replace("Hint=Основная", "Hint=Главная"));

    TfmDBConnection connection(&page, main.ConnectionString);
    EXPECT_EQ(connection.Provider()->currentIndex(), TfmDBConnection::dpPostgreSQL);
    EXPECT_EQ(connection.Host()->text(), "db");
    // The field is empty although the string has a password. Left empty it means the present one
    // stays, as the next check shows; text typed into it replaces that password.
    EXPECT_TRUE(connection.Password()->text().isEmpty());
    // The port was not in the stored string; PostgreSQL's usual 5432 is filled in and written out.
    EXPECT_EQ(connection.ConnectionString(),
              "Provider=PostgreSQL;host=db;port=5432;dbname=site;user=vorna;password=s3cret");
    connection.Password()->setText("new pass");
    // The value contains a space, so it is put in quotes.
    EXPECT_TRUE(connection.ConnectionString().endsWith(";password='new pass'"));
}

// The dialects name engines the system does not run on; the list and the dialog say which engine
// each connection uses, from its connection string, and the dialog follows the string as it is
// edited.
TEST_F(DBIni, TheEngineOfEachConnectionIsShownBesideItsDialect) {
    TCustomQzIniFile settings = Settings();
    TfmDBIni page(&host, &settings);
    EXPECT_EQ(page.List()->headerItem()->text(2), "Ядро базы данных");
    EXPECT_EQ(page.List()->topLevelItem(0)->text(2), "PostgreSQL");
    EXPECT_EQ(page.List()->topLevelItem(1)->text(2), "SQLite");

    TfmEditDBList dialog(&page, 0, false);
    EXPECT_EQ(dialog.Dialect()->currentText(), "ORACLE") << "the stored dialect as it stands";
    EXPECT_EQ(dialog.Engine()->text(), "PostgreSQL");
    // A string without a provider counts as SQLite, the provider's name is matched without regard
    // to case, an unsupported one is named in the answer, and an empty string has a text of its
    // own.
    const struct {
        const char* connection;
        const char* engine;
    } cases[] = {{"Provider=SQLite;Data Source=shop.db", "SQLite"},
                 {"Data Source=shop.db", "SQLite"},
                 {"provider=postgresql;host=db", "PostgreSQL"},
                 {"Provider=SQLOLEDB.1;Data Source=x", "не поддерживается: SQLOLEDB.1"},
                 {"", "не задано"}};
    for (const auto& c : cases) {
        dialog.ConnectionEdit()->setText(QString::fromUtf8(c.connection));
        EXPECT_EQ(dialog.Engine()->text(), QString::fromUtf8(c.engine)) << c.connection;
    }
}

TEST_F(DBIni, NewEntriesAndDefaultsWaitFifteenAndThirtySeconds) {
    TCustomQzIniFile settings = Settings();
    TfmDBIni page(&host, &settings);
    // -1 opens the dialog for a new entry, which Apply() later adds to the page.
    TfmEditDBList dialog(&page, -1, false);
    EXPECT_EQ(dialog.ConnectionWait()->value(), 15);
    EXPECT_EQ(dialog.CommandWait()->value(), 30);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText("MAIN"); // taken, in other letters
    dialog.ConnectionEdit()->setText("Provider=SQLite;Data Source=x.db");
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText("Stock");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.CommandWait()->setValue(5);
    // Puts the wait of 5 back to 30. Were it still 5, CommandTimeOut would be written and the last
    // check would fail.
    dialog.DefaultsButton()->click();
    dialog.Apply();
    page.Update(&settings, nullptr);
    QStringList stock;
    // The raw lines are read because they show an empty value together with its "=".
    settings.ReadSectionValues("Stock", stock);
    EXPECT_TRUE(stock.contains("SQLDialect=")); // written empty, with its "="
    EXPECT_FALSE(settings.ValueExists("Stock", "ShortDateFormat"));
    EXPECT_FALSE(settings.ValueExists("Stock", "ConnectionTimeOut"));
    EXPECT_FALSE(settings.ValueExists("Stock", "CommandTimeOut"));
}

TEST_F(DBIni, TheLocalFileIsTheOwnersAndSurvivesAnInterruptedSave) {
    const QString path = File("dbconnect.ini");
    TDBEntries entries;
    TCustomQzIniFile settings = Settings();
    TfmDBIni::ReadIniData(entries, settings);
    // Makes the new content differ from the old, so a partial or completed write would show in the
    // comparison below.
    entries[1].Hint = QString(200, u'x');
    {
        TFileSizeLimit limit(64);
        // The write runs into the limit and throws, and the file still has its former content in
        // full.
        EXPECT_THROW(TfmDBIni::WriteLocalFile(entries, path), EWriteError);
    }
    EXPECT_EQ(Read("dbconnect.ini"), DBText);
    TfmDBIni::WriteLocalFile(entries, path);
    // The entries hold connection strings with passwords, so the written file must be accessible
    // to its owner alone.
    EXPECT_TRUE(OwnerOnly(path));
    TCustomQzIniFile back(path);
    EXPECT_EQ(back.ReadString("Archive", "Hint", {}), QString(200, u'x'));
}

TEST_F(DBIni, TheClientReceivesNamesOnly) {
    QStringList list{"kept"};
    TQzDBIniFile names;
    // The request handler is shared by all TQzDBIniFile objects, so the previous one is kept and
    // put back at the end. A handler that returns false leaves the caller's list as it was.
    const auto previous = TQzDBIniFile::SetNamesRequest([](QStringList&) { return false; });
    names.ReadServerSections(list);
    EXPECT_EQ(list, QStringList{"kept"});
    TQzDBIniFile::SetNamesRequest([](QStringList& answer) {
        answer = {"Main", "Archive", "bad]name"};
        return true;
    });
    names.ReadServerSections(list);
    // A successful answer replaces the list, so "kept" is gone. "bad]name" is dropped, since the
    // bracket would end a section header early.
    EXPECT_EQ(list, (QStringList{"Main", "Archive"}));
    QStringList lines;
    names.GetStrings(lines);
    // Only headers come out: the client's copy holds no connection strings.
    EXPECT_EQ(lines, (QStringList{"[Main]", "[Archive]"}));
    TQzDBIniFile::SetNamesRequest(previous);
    names.ReadServerSections(list); // no session: nothing changes
    EXPECT_EQ(list, (QStringList{"Main", "Archive"}));
}

TEST_F(DBIni, TheConnectionDialogTestsAnSQLiteFile) {
    const QString database = File("site.db");
    {
        // The block closes the connection before the dialog opens the same file. Creating a table
        // makes sure that a real database is on disk.
        TSqlConnection create("Provider=SQLite;Data Source=" + database);
        create.Open();
        create.Execute("create table t (id integer)");
    }
    TfmDBConnection dialog(&host, {});
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.DataSource()->setText(database);
    // No provider was chosen, so SQLite is what an empty connection string starts with.
    EXPECT_EQ(dialog.ConnectionString(), "Provider=SQLite;Data Source=" + database);
    // Two answers, because each trial ends in one message, whether it succeeds or fails.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    dialog.TestConnection();
    dialog.DataSource()->setText(File("missing.db"));
    // SQLite by itself would normally create a missing file on opening; the trial has to report it
    // as not found.
    dialog.TestConnection();
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[0].Text, "Подключение прошло успешно!");
    EXPECT_TRUE(answers.Requests()[1].Text.contains("не найден"));
}
