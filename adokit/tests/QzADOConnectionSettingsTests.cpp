// Settings of the ADO connection from its section of the connections file.

#include <adokit/QzADOConnection.h>
#include <corelib/ConsoleSettings.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class QzADOConnectionSettings : public ::testing::Test {
protected:
    // Section A has valid values and no DriverFamily, B belongs to another family, C has
    // out-of-range numbers and D names an unknown family.
    void SetUp() override {
        m_ini = m_dir.filePath(Q("dbconnect.ini"));
        QFile f(m_ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            Q("[A]\r\nConnectionString=Provider=SQLite;Data Source=a.db\r\nHint=Основная\r\nSQLDialect=3\r\n"
              "ShortDateFormat=dd.mm.yyyy\r\nConnectOption=1\r\nConnectionTimeOut=5\r\nCommandTimeOut=0\r\n"
              "[B]\r\nDriverFamily=dfBDE\r\nConnectionString=x\r\n"
              "[C]\r\nDriverFamily=dfADO\r\nConnectionTimeOut=-1\r\nConnectOption=2\r\n"
              "[D]\r\nDriverFamily=nothing\r\n")
                .toUtf8());
    }
    // Design mode comes first because outside it SetIniFile does not decide the file, as the last
    // fixture test shows. A second call destroys the previous connection, so earlier references
    // become invalid.
    TQzADOConnection& Make(const QString& section) {
        m_connection = std::make_unique<TQzADOConnection>();
        m_connection->SetDesigning(true);
        m_connection->SetIniFile(m_ini);
        m_connection->SetIniSection(section);
        return *m_connection;
    }

    QTemporaryDir m_dir;
    QString m_ini;
    std::unique_ptr<TQzADOConnection> m_connection;
};

} // namespace

TEST_F(QzADOConnectionSettings, ReadsTheSectionsKeys) {
    // The lower-case name must find section [A].
    TQzADOConnection& c = Make(Q("a"));
    EXPECT_EQ(c.ConnectionString(), Q("Provider=SQLite;Data Source=a.db"));
    EXPECT_EQ(c.GetHint(), Q("Основная"));
    EXPECT_EQ(c.SQLDialect(), 3);
    EXPECT_EQ(c.ShortDateFormat(), Q("dd.mm.yyyy"));
    EXPECT_EQ(c.ConnectOptions(), TConnectOption::coAsyncConnect);
    EXPECT_EQ(c.ConnectionTimeout(), 5);
    EXPECT_EQ(c.CommandTimeout(), 0);
    EXPECT_FALSE(c.LoginPrompt());
    EXPECT_TRUE(c.IgnoredServerErrors().isEmpty());

    // Out-of-range values leave what was there; absent keys give the defaults.
    c.SetIniSection(Q("C"));
    // C has neither a connection string nor CommandTimeOut, so these fall back to empty and 30.
    // Its -1 and 2 are rejected, so 5 and coAsyncConnect remain from A.
    EXPECT_EQ(c.ConnectionString(), QString());
    EXPECT_EQ(c.ConnectionTimeout(), 5);
    EXPECT_EQ(c.ConnectOptions(), TConnectOption::coAsyncConnect);
    EXPECT_EQ(c.CommandTimeout(), 30);
    EXPECT_EQ(c.SQLDialect(), 0);
    EXPECT_EQ(c.ShortDateFormat(), Q("YYYY-MM-DD"));
}

TEST_F(QzADOConnectionSettings, ListsOnlyItsOwnDriverFamily) {
    TQzADOConnection& c = Make(Q("A"));
    QStringList sections = {Q("old")};
    c.GetIniSectionList(sections);
    // A counts as ADO although it names no family, and the earlier content of the list is
    // replaced.
    EXPECT_EQ(sections, QStringList({Q("A"), Q("C")}));
}

TEST_F(QzADOConnectionSettings, TheSameSectionIsNotReadAgainAndAMissingFileEmptiesTheString) {
    TQzADOConnection& c = Make(Q("A"));
    c.SetConnectionString(Q("Data Source=changed.db"));
    // A second reading would bring back a.db, so the surviving string proves that none took place.
    c.SetIniSection(Q("A"));
    EXPECT_EQ(c.ConnectionString(), Q("Data Source=changed.db"));
    QFile::remove(m_ini);
    c.SetIniSection(Q("C"));
    EXPECT_EQ(c.ConnectionString(), QString());
}

TEST_F(QzADOConnectionSettings, OutsideDesignModeTheFileComesFromTheSettings) {
    TDeskClientSettings& settings = DeskClientSettings();
    // The settings object outlives this test, so the old value is kept and put back at the end.
    const QString stored = settings.Value(TDeskValue::DBConnectionsIniFile);
    // The path is stored with backslashes, while the check on IniFile expects it back in the form
    // of m_ini.
    settings.SetValue(TDeskValue::DBConnectionsIniFile, QDir::toNativeSeparators(m_ini).replace(u'/', u'\\'));
    const auto c = CreateQzADOConnection(Q("A"));
    // Must have no effect: the connection is not in design mode, so the file from the settings
    // stays.
    c->SetIniFile(m_dir.filePath(Q("elsewhere.ini")));
    EXPECT_EQ(c->IniFile(), m_ini);
    EXPECT_EQ(c->ConnectionString(), Q("Provider=SQLite;Data Source=a.db"));
    QStringList sections;
    c->GetIniSectionList(sections);
    EXPECT_EQ(sections, QStringList({Q("A"), Q("C")}));
    settings.SetValue(TDeskValue::DBConnectionsIniFile, stored);
}

TEST(CreateQzADOConnection, NamesTheConnection) {
    // The second argument becomes the component name; the first is the ini section.
    const auto c = CreateQzADOConnection(Q("Main"), Q("Conn1"));
    EXPECT_EQ(c->Name(), Q("Conn1"));
    EXPECT_EQ(c->GetIniSection(), Q("Main"));
    EXPECT_EQ(c->ClassName(), Q("TQzADOConnection"));
}
