/*
 * Loads a connection's settings from one section of an ini file and runs SQL through it, as single
 * statements or whole scripts. SetIniSection leads through SetIniFile to ReadSettings, and without
 * a section no settings are read. ExecuteScript gathers lines into a pending text and hands each
 * finished statement to _Execute, which holds one process-wide mutex while the statement runs.
 * Progress is reported between statements, outside that mutex, and the cancel flag it may set ends
 * the script loop.
 */
#include "adokit/QzADOConnection.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <sqldb/SqlError.h>
#include <sqldb/SqlTransaction.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>
#include <optional>

namespace {

// Every statement of the process runs under this lock, one at a time, so that scripts of
// different sessions interleave statement by statement.
std::mutex& StatementLock() {
    // The mutex is not recursive, so code that runs inside _Execute's lock must not call _Execute
    // again on the same thread.
    static std::mutex lock;
    return lock;
}

const QString kSavepoint = QStringLiteral("vorna_statement");

// Statements that begin or end transactions or savepoints themselves.
bool IsTransactionControl(const QString& statement) {
    // Blanks and comments before the keyword are skipped, so a COMMIT below a comment line still
    // counts. _Execute sets no savepoint around such statements: a COMMIT or ROLLBACK ends the
    // transaction and its savepoints with it, leaving nothing to release afterwards.
    static const QRegularExpression control(
        QStringLiteral(
            R"(^(\s|--[^\n]*\n|/\*.*?\*/)*(BEGIN|START|COMMIT|END|ROLLBACK|ABORT|SAVEPOINT|RELEASE)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return control.match(statement).hasMatch();
}

} // namespace

TCustomQzADOConnection::TCustomQzADOConnection() = default;

TCustomQzADOConnection::~TCustomQzADOConnection() = default;

void TCustomQzADOConnection::SetIniFile(const QString& value) {
    // Outside design mode the argument is ignored and the settings' file is used.
    m_iniFile = m_designing && !value.isEmpty() ? value : GetIniFileName();
    m_iniFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (m_iniFile.isEmpty() || m_iniSection.isEmpty()) return;
    // A missing file empties the connection string, so the connection does not keep pointing at
    // the database of an earlier file.
    if (!QFileInfo::exists(m_iniFile)) {
        SetConnectionString(QString());
        return;
    }
    ReadSettings();
}

void TCustomQzADOConnection::ReadSettings() {
    TMemIniFile ini(m_iniFile);
    const QString& s = m_iniSection;
    SetConnectionString(ini.ReadString(s, QStringLiteral("ConnectionString"), QString()));
    m_hint = ini.ReadString(s, QStringLiteral("Hint"), QString());
    m_sqlDialect = ini.ReadInteger(s, QStringLiteral("SQLDialect"), 0);
    m_shortDateFormat = ini.ReadString(s, QStringLiteral("ShortDateFormat"), QStringLiteral("YYYY-MM-DD"));
    switch (ini.ReadInteger(s, QStringLiteral("ConnectOption"), 0)) {
    case 0:
        m_connectOptions = TConnectOption::coConnectUnspecified;
        break;
    case 1:
        m_connectOptions = TConnectOption::coAsyncConnect;
        break;
    default:
        break;
    }
    if (const int t = ini.ReadInteger(s, QStringLiteral("ConnectionTimeOut"), DefaultConnectionTimeout);
        t >= 0)
        SetConnectionTimeout(t);
    if (const int t = ini.ReadInteger(s, QStringLiteral("CommandTimeOut"), DefaultCommandTimeout); t >= 0)
        SetCommandTimeout(t);
}

QString TCustomQzADOConnection::GetDriverName() {
    return Provider();
}

TDBDriverFamily TCustomQzADOConnection::GetDriverFamily() {
    return TDBDriverFamily::dfADO;
}

QString TCustomQzADOConnection::GetHint() {
    return m_hint;
}

QString TCustomQzADOConnection::GetIniFileName() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile));
}

void TCustomQzADOConnection::GetIniSectionList(QStringList& strings) {
    TMemIniFile ini(m_iniFile.isEmpty() ? GetIniFileName() : m_iniFile);
    ini.ReadSections(strings);
    // Runs from the end so that a removal does not shift the entries still to be checked. A
    // section without the key counts as dfADO.
    for (qsizetype i = strings.size() - 1; i >= 0; --i) {
        const QString family =
            ini.ReadString(strings[i], QStringLiteral("DriverFamily"), QStringLiteral("dfADO"));
        if (family.compare(QLatin1String("dfADO"), Qt::CaseInsensitive) != 0) strings.removeAt(i);
    }
}

void TCustomQzADOConnection::SetIniSection(const QString& section) {
    if (section == m_iniSection) return;
    m_iniSection = section;
    const QString previous = m_iniFile;
    // The first call loads the section from the settings' file; the second returns to the previous
    // file, which design mode keeps. The section is stored beforehand because SetIniFile reads
    // nothing without one.
    SetIniFile(QString());
    SetIniFile(previous);
}

QString TCustomQzADOConnection::GetIniSection() {
    return m_iniSection;
}

QString TCustomQzADOConnection::GetConnectionString() {
    return ConnectionString();
}

void TCustomQzADOConnection::GetObjectList(QStringList& strings) {
    strings = GetTableNames();
}

void TCustomQzADOConnection::GetObjectFieldList(const QString&, QStringList&) {}

int TCustomQzADOConnection::GetFieldDataType(const QString&, const QString&) {
    return 0;
}

void TCustomQzADOConnection::_Execute(QString& statement) {
    std::lock_guard guard(StatementLock());
    QString text = statement;
    // Emptied before the statement runs, so a failure cannot leave old text at the head of the
    // script's next statement.
    statement.clear();
    const QString upper = text.toUpper();
    if ((upper.contains(QLatin1String("CREATE VIEW")) || upper.contains(QLatin1String("CREATE FUNCTION"))) &&
        text.endsWith(QLatin1Char(';')))
        text.chop(1);
    // On PostgreSQL a failed statement breaks the whole transaction; a savepoint around it keeps
    // the rest usable when the failure is ignored or the script goes on.
    const bool guarded =
        Connected() && Engine() == TSqlEngine::PostgreSQL && InTransaction() && !IsTransactionControl(text);
    if (guarded) Savepoint(kSavepoint);
    try {
        Execute(text);
    } catch (const ESqlError& e) {
        // In PostgreSQL a rollback to a savepoint leaves the savepoint defined, so it is released
        // as well; otherwise each failure would leave one more behind in the transaction.
        if (guarded) {
            RollbackToSavepoint(kSavepoint);
            ReleaseSavepoint(kSavepoint);
        }
        // The listed line is trimmed and must then equal the native error exactly. An error
        // without a native code is raised even if the list holds a blank line.
        for (const QString& ignored : m_ignoredServerErrors)
            if (!e.NativeError().isEmpty() && ignored.trimmed() == e.NativeError()) return;
        throw;
    }
    if (guarded) ReleaseSavepoint(kSavepoint);
}

void TCustomQzADOConnection::Progress(const QString& script, int max, int current, bool error, bool& cancel) {
    if (OnSQLScriptProgress) OnSQLScriptProgress(this, script, max, current, error, cancel);
}

bool TCustomQzADOConnection::ExecuteScript(const QStringList& script, bool useTransaction,
                                           bool continueOnError) {
    if (script.isEmpty()) return false;
    try {
        std::optional<TSqlTransaction> transaction;
        if (useTransaction) transaction.emplace(*this);
        int max = 0;
        // Each line counts one extra character for its line break: "ab" and "c;" give 3 + 3 = 6,
        // while the joined statement is 5 long. The last report therefore sets current to max.
        for (const QString& line : script)
            max += int(line.size()) + 1;
        int current = 0;
        bool cancel = false;
        bool error = false;
        QString reported;
        QString pending;

        // Runs the pending text as one statement and reports it.
        auto run = [&] {
            current += int(pending.size());
            // Copied first, because _Execute empties the pending text before the progress event
            // can show it.
            reported = pending;
            error = false;
            try {
                _Execute(pending);
            } catch (...) {
                error = true;
                if (!continueOnError) throw;
            }
            Progress(reported, max, current, error, cancel);
        };

        Progress(QString(), max, current, false, cancel);
        for (qsizetype i = 0; i < script.size() && !cancel; ++i) {
            QString line = script[i];
            if (!line.isEmpty()) {
                line = line.trimmed();
                if (line == QLatin1String("GO")) line = QStringLiteral(";");
            }
            pending = pending.isEmpty() ? line : pending + QLatin1Char('\n') + line;
            // A closing ";" alone is not enough; IsCompleteStatement must agree, or the next line
            // is added.
            if (pending.endsWith(QLatin1Char(';')) && IsCompleteStatement(pending)) run();
        }
        // Text after the last terminator is a statement too, never silently dropped.
        if (!cancel && !pending.trimmed().isEmpty()) run();
        if (!cancel) {
            current = max;
            Progress(reported, max, current, error, cancel);
        }
        // A cancelled script leaves nothing: the transaction is rolled back as it goes.
        if (cancel) return false;
        // Reached only after the final progress report, so a cancel set there still prevents the
        // commit.
        if (transaction) transaction->Commit();
        return true;
    } catch (...) {
        // Statement failures were already absorbed in run when the script continues on errors, so
        // what arrives here came from elsewhere, such as the commit or a progress handler.
        if (continueOnError) return false;
        throw;
    }
}

std::shared_ptr<TQzADOConnection> CreateQzADOConnection(const QString& section, const QString& name) {
    auto connection = std::make_shared<TQzADOConnection>();
    if (!name.isEmpty()) connection->SetName(name);
    // Loads the settings but does not open the connection. An empty section equals the initial
    // one, so nothing is read then.
    connection->SetIniSection(section);
    return connection;
}
