#pragma once
// A read-only dataset over one statement of an SQL connection, with the provider support that
// the SQL resolvers use: the tests' database dataset. It keeps every statement it ran for a
// resolver (text and parameter values) so that tests can read what was sent.

#include "dataset/DataSet.h"
#include "dataset/Params.h"
#include "dataset/ProviderSupport.h"

#include <QString>
#include <QStringList>
#include <vector>

class TSqlConnection;
class TSqlStatement;

class TSqlQueryDataSet : public TDataSet, public IProviderSupport {
public:
    // `tableName` and `keyFields` are what the dataset tells a provider ("" for none).
    TSqlQueryDataSet(TSqlConnection& connection, const QString& commandText,
                     const QString& tableName = QString(), const QString& keyFields = QString());
    ~TSqlQueryDataSet() override;

    TParams& Params() noexcept { return m_params; }
    // Statements run through PSExecuteStatement and PSExecute, in order.
    struct Ran {
        QString Sql;
        std::vector<Variant> Values;
    };
    const std::vector<Ran>& Statements() const noexcept { return m_ran; }

    // Binds `params` to the placeholders of `statement` as IProviderSupport describes.
    static void Bind(TSqlStatement& statement, const TParams& params);

    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    bool PSInTransaction() override;
    bool PSIsSQLBased() override { return true; }
    bool PSIsSQLSupported() override { return true; }
    QString PSGetQuoteChar() override { return QStringLiteral("\""); }
    QString PSGetTableName() override { return m_tableName; }
    QString PSGetKeyFields() override { return m_keyFields; }
    TParams* PSGetParams() override { return &m_params; }
    void PSSetParams(const TParams& params) override { m_params.AssignValues(params); }
    QString PSGetCommandText() override { return m_commandText; }
    void PSSetCommandText(const QString& text) override;
    void PSExecute() override;
    void PSReset() override;
    qint64 PSExecuteStatement(const QString& sql, const TParams& params,
                              std::unique_ptr<TDataSet>* resultSet = nullptr) override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    TRecordList InternalRecords() override;
    Variant InternalGetValue(TRecordRef record, int column) override;
    TRecordRef InternalPost() override;
    void InternalDelete() override;
    bool GetCanModify() const override { return false; }

private:
    TSqlConnection& m_connection;
    QString m_commandText;
    QString m_tableName;
    QString m_keyFields;
    TParams m_params;
    std::vector<std::vector<Variant>> m_rows;
    std::vector<Ran> m_ran;
};
