#pragma once
// Unit QzADOConnection: the database connection of business modules on the server. It takes its
// settings from a named section of the database-connections ini file ("dbconnect.ini"), serves
// IDBConnection to editors and modules, and runs multi-statement SQL scripts. Every statement it
// runs, on every connection of the process, passes one lock.
//
// Section keys: ConnectionString, Hint, SQLDialect (0), ShortDateFormat ("YYYY-MM-DD"),
// ConnectOption (0 unspecified, 1 asynchronous; other values leave it), ConnectionTimeOut (15)
// and CommandTimeOut (30) in seconds (negative values leave them), DriverFamily ("dfADO"; only
// such sections are listed as connections of this kind).

#include <corelib/DBClientIntf.h>
#include <sqldb/SqlConnection.h>
#include <variant/TObject.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

enum class TConnectOption : std::uint8_t { coConnectUnspecified, coAsyncConnect };

// Progress of ExecuteScript: the statement just run (empty at the start), the length of the
// whole script and how much of it has run, whether that statement failed; setting `cancel`
// stops the script.
using TSQLScriptProgress = std::function<void(TObject* sender, const QString& script, int max, int current,
                                              bool error, bool& cancel)>;

class TCustomQzADOConnection : public TObject, public TSqlConnection, public IDBConnection {
public:
    TCustomQzADOConnection();
    ~TCustomQzADOConnection() override;

    const QString& Name() const noexcept { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // Design mode: a file given to SetIniFile is kept instead of the settings' file.
    bool Designing() const noexcept { return m_designing; }
    void SetDesigning(bool value) { m_designing = value; }

    const QString& IniFile() const noexcept { return m_iniFile; }
    void SetIniFile(const QString& value);
    const QString& IniSection() const noexcept { return m_iniSection; }
    const QStringList& IgnoredServerErrors() const noexcept { return m_ignoredServerErrors; }
    void SetIgnoredServerErrors(const QStringList& value) { m_ignoredServerErrors = value; }
    TSQLScriptProgress OnSQLScriptProgress;

    const QString& Hint() const noexcept { return m_hint; }
    int SQLDialect() const noexcept { return m_sqlDialect; }
    const QString& ShortDateFormat() const noexcept { return m_shortDateFormat; }
    TConnectOption ConnectOptions() const noexcept { return m_connectOptions; }
    void SetConnectOptions(TConnectOption value) { m_connectOptions = value; }
    bool LoginPrompt() const noexcept { return m_loginPrompt; }
    void SetLoginPrompt(bool value) { m_loginPrompt = value; }
    void SetConnected(bool value) { value ? Open() : Close(); }

    // IDBConnection
    QString GetDriverName() override;
    TDBDriverFamily GetDriverFamily() override;
    QString GetHint() override;
    QString GetIniFileName() override;
    void GetIniSectionList(QStringList& strings) override;
    void SetIniSection(const QString& section) override;
    QString GetIniSection() override;
    QString GetConnectionString() override;
    // Runs the script line by line: a statement runs once its text ends with ";" (a line "GO"
    // stands for ";"), and text left after the last one runs at the end. With `useTransaction`
    // the script is one transaction. Without `continueOnError` the first failure rolls back and
    // is raised; with it the failure goes to the progress event and the script goes on (on
    // PostgreSQL each statement then sits in a savepoint of its own, so one failure leaves the
    // rest of the transaction usable). A cancelled script rolls back and returns false; an empty
    // one returns false; false also when an error ended a script that continues on errors.
    bool ExecuteScript(const QStringList& script, bool useTransaction, bool continueOnError) override;
    void GetObjectList(QStringList& strings) override;
    void GetObjectFieldList(const QString& objectName, QStringList& strings) override;
    int GetFieldDataType(const QString& objectName, const QString& fieldName) override;

protected:
    // Runs one statement under the process-wide statement lock. A view or function definition
    // loses its terminating ";". A failure whose native error is a line of IgnoredServerErrors
    // counts as done. The statement text is emptied in every case.
    void _Execute(QString& statement);

private:
    void ReadSettings();
    void Progress(const QString& script, int max, int current, bool error, bool& cancel);

    QString m_name;
    bool m_designing = false;
    QString m_iniFile;
    QString m_iniSection;
    QStringList m_ignoredServerErrors;
    QString m_hint;
    int m_sqlDialect = 0;
    QString m_shortDateFormat = QStringLiteral("YYYY-MM-DD");
    TConnectOption m_connectOptions = TConnectOption::coConnectUnspecified;
    bool m_loginPrompt = false;
};

class TQzADOConnection : public TCustomQzADOConnection {
public:
    QString ClassName() const override { return QStringLiteral("TQzADOConnection"); }
};

// A new connection with the settings of `section`, named `name` when that is not empty.
std::shared_ptr<TQzADOConnection> CreateQzADOConnection(const QString& section,
                                                        const QString& name = QString());
