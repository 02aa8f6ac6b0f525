#include "AdoSuite.h"

#include <corelib/IniFiles.h>
#include <sqldb/SqlStatement.h>

void AdoSuite::SetUp() {
    VORNA_OPEN_TEST_DATABASE(m_database, E().Engine);
    const QString ini = m_dir.filePath(QStringLiteral("dbconnect.ini"));
    TMemIniFile file(ini);
    file.WriteString(QStringLiteral("Main"), QStringLiteral("ConnectionString"),
                     m_database->ConnectionString());
    file.UpdateFile();
    m_connection = std::make_shared<TQzADOConnection>();
    m_connection->SetDesigning(true);
    m_connection->SetIniFile(ini);
    m_connection->SetIniSection(QStringLiteral("Main"));
    ASSERT_EQ(m_connection->ConnectionString(), m_database->ConnectionString());
}

Variant AdoSuite::Scalar(const QString& sql) {
    TSqlStatement st(*m_connection, sql);
    st.Open();
    return st.Next() ? st.Value(0) : Variant();
}

std::vector<ProgressCall>& AdoSuite::Record(int cancelAfter) {
    m_calls.clear();
    m_connection->OnSQLScriptProgress = [this, cancelAfter](TObject* sender, const QString& script, int max,
                                                            int current, bool error, bool& cancel) {
        EXPECT_EQ(sender, static_cast<TObject*>(m_connection.get()));
        m_calls.push_back({script, max, current, error});
        if (int(m_calls.size()) - 1 == cancelAfter) cancel = true;
    };
    return m_calls;
}

std::string EngineName(const ::testing::TestParamInfo<SqlEngineTraits>& info) {
    return info.param.Name;
}
