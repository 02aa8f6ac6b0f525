#pragma once
// Unit dmMDSystem: the business module "MD_SYSTEM", one per session: five procedures on the
// database connections and the public folder.
//
//   MD_GetDBTablesXMLName  the data-dictionary file of the connection
//   MD_ExecSQL             runs the SQL of "_ExecSQL_" (one transaction unless
//                          "_UseTransactions_" is 0)
//   MD_ConnectionService   "MethodName": GetTableNames, GetORATableNames, GetFieldNames
//                          ("TableName"), GetSQLDialect; GetQueryFieldNames ("SQLText": the
//                          column names of one query, for an administrator only, read without
//                          rows and rolled back; the database's text when it cannot be described);
//                          GetORATableNames reads Oracle's system views, and on any other engine
//                          answers an empty list (the log says why)
//   MD_GetSPValue          the output ("_OutParamName_") or return value of the stored procedure
//                          "_StoredProcName_"
//   SYS_DelPublicFile      deletes "FileName" of the public folder; false, with the reason, when
//                          the file is there and cannot be deleted
//
// What a session may run: an administrator's session any SQL and any stored procedure; any other
// session only the SQL text of a procedure node of the catalogs it sees (compared whole, blanks
// at either end aside) and the stored procedures that external-procedure nodes of those catalogs
// name. The values of the call go to the statement as bound parameters, never into its text.
// "_DbConnection_" may name only a connection section that those catalogs name, or the module's
// own ("QzDB"); a call without it runs on "QzDB", whatever an earlier call chose. OWNER is always
// the session's user. A file name is a plain name of the public folder.

#include <srvcore/QzDataModules.h>

#include <QSet>
#include <QString>
#include <memory>

class TMDLibrary;
class TQzADOConnection;

class TdmdMDSystem : public TQzDataModule {
    VORNA_PERSISTENT(TdmdMDSystem)

    explicit TdmdMDSystem(std::shared_ptr<TMDLibrary> library = nullptr, bool isAdmin = false);
    ~TdmdMDSystem() override;

    // Reads what the session's user may run from his catalogs (after SetUserInfo).
    void PrepareMDSystem();

    TQzADOConnection& Connection() const noexcept { return *m_connection; }

private:
    void GetDBTablesXMLName(TParams& params, bool& result, Variant& value);
    void ExecSQL(TParams& params, bool& result, Variant& value);
    void ConnectionService(TParams& params, bool& result, Variant& value);
    void QueryFieldNames(TParams& params, bool& result, Variant& value);
    void GetSPValue(TParams& params, bool& result, Variant& value);
    void DelPublicFile(TParams& params, bool& result, Variant& value);

    // Switches to the section of "_DbConnection_" (when given and different); true when it did.
    bool SwitchConnection(TParams& params, bool reopen);
    void CheckSQLAllowed(const QString& sql) const;

    std::shared_ptr<TMDLibrary> m_library;
    bool m_isAdmin = false;
    std::shared_ptr<TQzADOConnection> m_connection;
    QSet<QString> m_procedureTexts; // trimmed SQL of the procedure nodes the user sees
    QSet<QString> m_storedProcs;    // upper-case names of the external procedures he sees
    QSet<QString> m_sections;       // upper-case connection sections of his catalogs
};
