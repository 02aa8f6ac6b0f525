/*
 * Answers client requests that arrive as named server procedures: running SQL, describing tables
 * and queries, reading a value from a stored function, finding a tables file and deleting a public
 * file. The constructor binds each procedure to a handler, and the handlers reply through result
 * and value. The database handlers share one connection, which SwitchConnection points at the
 * section a request names. PrepareMDSystem fills the sets of sections, SQL texts and procedure
 * names found in the catalogs. Callers who are not administrators are checked against those sets,
 * so it has to run before their requests.
 */
#include "formsvc/dmMDSystem.h"

#include "MDLibrary.h"
#include "formsvc/MDProvidersUtils.h"

#include <adokit/QzADOConnection.h>
#include <catalog/MDTrees.h>
#include <corelib/ConsoleSettings.h>
#include <dataset/DBErrors.h>
#include <dataset/SqlQuoting.h>
#include <sqldb/ConnectionString.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>
#include <srvcore/ServerErrorTexts.h>
#include <variant/ExceptionText.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

const QString QzDBSection = QStringLiteral("QzDB");
const QString DbConnectionParam = QStringLiteral("_DbConnection_");
const QString UseTransactionsParam = QStringLiteral("_UseTransactions_");
// Doubles as a marker in GetSPValue: an output name equal to this text means the first column, not
// a column with this name.
const QString ReturnValueName = QStringLiteral("ReturnValue");
// A file name is appended directly to the path GetCommonFullPath returns for these codes, so that
// path has to end with a separator.
constexpr int DatabaseFolder = 14;
constexpr int PublicFolder = 15;

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A name from a client that stands for a file of one folder: no folders, no way out.
bool IsPlainFileName(const QString& name) {
    // Both kinds of slash are refused whatever the platform, and so is an embedded NUL, at which a
    // C file call would end the name. For example "..", "a/b.xml" and an empty name fail, while
    // "b.xml" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// Names read from the system views of one engine, `engine` as SqlEngineName calls it. A connection
// to another engine has no such views: it answers no names, and the log says why.
QStringList EngineCatalogNames(TQzADOConnection& connection, const QString& engine, const QStringList& queries) {
    const QString own = SqlEngineName(connection.Engine());
    if (own.compare(engine, Qt::CaseInsensitive) != 0) {
        MDTrace(QStringLiteral("MD_ConnectionService"),
                Q("Список таблиц из системных представлений %1 не применим к базе данных %2 подключения \"%3\": "
                  "возвращен пустой список")
                    .arg(engine, own, connection.IniSection()));
        return {};
    }
    // Only the first column of each row is taken, and the results follow the order of the queries,
    // so the Oracle call gives tables first and views after them.
    QStringList names;
    for (const QString& query : queries) {
        TSqlStatement statement(connection, query);
        statement.Open();
        while (statement.Next())
            names << VarToStr(statement.Value(0));
    }
    return names;
}

// The engine of the connection as users read it ("SQLite", "PostgreSQL"); the provider as written
// for one this layer does not serve.
QString EngineNameOf(TQzADOConnection& connection) {
    // Failure to name the engine is not an error for the caller; the exception only selects the
    // fallback text.
    try {
        return SqlEngineName(connection.Engine());
    } catch (const std::exception&) {
        return connection.Provider();
    }
}

// The fields of `table`, a name the database listed, with their types: one line per field, its
// name, its type as the database declares it and the field type's code, separated by tabs. The
// name goes into the statement only as the database spells it, quoted.
QStringList FieldTypeLines(TQzADOConnection& connection, const QString& table) {
    TSqlNameQuoting quoting;
    quoting.Always = true;
    // The false condition yields the column descriptions without any row, so the size of the table
    // does not matter.
    TSqlStatement statement(
        connection, QStringLiteral("select * from %1 where 1 = 0").arg(SqlQuotedName(table, quoting)));
    statement.Open();
    QStringList lines;
    for (const TSqlColumn& column : statement.Columns())
        lines << column.Name + u'\t' + column.NativeType + u'\t' + QString::number(int(column.DataType));
    return lines;
}

} // namespace

TdmdMDSystem::TdmdMDSystem(std::shared_ptr<TMDLibrary> library, bool isAdmin)
    : m_library(std::move(library)), m_isAdmin(isAdmin) {
    SetHint(Q("Сервисные процедуры"));
    m_connection = CreateQzADOConnection(QzDBSection, QStringLiteral("Connection"));
    // By ADO convention zero means no time limit, so a long statement is not cut off.
    m_connection->SetCommandTimeout(0);
    struct TProc {
        const char* Guid;
        const char* Name;
        void (TdmdMDSystem::*Handler)(TParams&, bool&, Variant&);
    };
    // A new procedure needs one row here and a handler with the same signature; the loop below
    // does the registration.
    static const TProc procs[] = {
        {"{E764766F-57C4-4747-8503-9CFFB8CE0E9A}", "MD_GetDBTablesXMLName",
         &TdmdMDSystem::GetDBTablesXMLName},
        {"{6885DDFB-6984-474C-A9A0-48E4A24BA576}", "MD_ExecSQL", &TdmdMDSystem::ExecSQL},
        {"{F091D777-058F-42A2-9366-29A57732E13C}", "MD_ConnectionService", &TdmdMDSystem::ConnectionService},
        {"{C70AD725-9297-4B79-8CD3-CD92728E1DEA}", "MD_GetSPValue", &TdmdMDSystem::GetSPValue},
        {"{9D767D4B-259D-41A8-9B26-6EDCABE0EFF5}", "SYS_DelPublicFile", &TdmdMDSystem::DelPublicFile},
    };
    for (const TProc& proc : procs) {
        TQzAppServerProcedureItem* item = Procedures()->Add();
        item->SetGUID(QLatin1String(proc.Guid));
        item->SetProcName(QLatin1String(proc.Name));
        const auto handler = proc.Handler;
        // The callback holds a bare pointer to this module, so an item must not be executed after
        // the module is destroyed.
        item->OnExecute = [this, handler](TQzAppServerProcedureItem&, TParams& params, bool& result,
                                          Variant& value) { (this->*handler)(params, result, value); };
    }
}

TdmdMDSystem::~TdmdMDSystem() = default;

const TClassInfo& TdmdMDSystem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmdMDSystem>(QStringLiteral("TdmdMDSystem"), &TQzDataModule::StaticClass()).Build();
    return info;
}

// Collects what the catalogs of the current user refer to. The sets are only added to, so a second
// call extends them and drops nothing. How an entry is normalised must match its later lookup:
// sections and procedure names are trimmed and upper-cased, SQL texts only trimmed.
void TdmdMDSystem::PrepareMDSystem() {
    // The default section is allowed even without a library or when no provider names it.
    m_sections.insert(QzDBSection.toUpper());
    if (!m_library) return;
    m_library->ForEachCatalog(GetUserInfo(), [this](TCustomQzContents& catalog) {
        TStringList nodes;
        TMDHelper(&catalog).GetNodesList(nodes, 0xFF);
        for (int i = 0; i < nodes.Count(); ++i) {
            // The casts are independent tests of the same object; one that does not fit, or a null
            // object, gives null and is skipped.
            if (auto* provider = dynamic_cast<TMDProviderNode*>(nodes.GetObject(i))) {
                const QString section = provider->GetDbConnection().trimmed();
                // A provider without a section adds nothing; SwitchConnection reads an empty
                // section as the default, which is already in the set.
                if (!section.isEmpty()) m_sections.insert(section.toUpper());
            }
            if (auto* proc = dynamic_cast<TMDInsertNode*>(nodes.GetObject(i)))
                m_procedureTexts.insert(proc->CommandText().trimmed());
            if (auto* ext = dynamic_cast<TMDExtProcNode*>(nodes.GetObject(i)))
                m_storedProcs.insert(ext->ProcedureText().trimmed().toUpper());
        }
    });
}

// Returns true only when the section really changed. A missing or empty parameter means the
// default section, so such a request also leaves a section chosen by an earlier one. With reopen
// set the connection is opened only after a change; otherwise it stays as it was.
bool TdmdMDSystem::SwitchConnection(TParams& params, bool reopen) {
    const TParam* param = params.FindParam(DbConnectionParam);
    const QString section = param && !param->AsString().isEmpty() ? param->AsString() : QzDBSection;
    // The comparison is exact, so a section that differs only in letter case goes through a full
    // switch.
    if (section == m_connection->IniSection()) return false;
    if (!m_isAdmin && !m_sections.contains(section.trimmed().toUpper()))
        throw EDatabaseError(Q("Подключение \"%1\" не используется документами каталога").arg(section));
    // The old connection is closed before its section is replaced, and a refused section has
    // thrown before this point, leaving the connection untouched.
    m_connection->Close();
    m_connection->SetIniSection(section);
    if (reopen) m_connection->Open();
    return true;
}

// For other users the text must equal a catalog text apart from outer whitespace. With "select 1"
// in the catalog, " select 1 " passes but "SELECT 1" does not.
void TdmdMDSystem::CheckSQLAllowed(const QString& sql) const {
    if (m_isAdmin || m_procedureTexts.contains(sql.trimmed())) return;
    throw EDatabaseError(Q("Выполнять произвольный текст SQL разрешено только Администратору"));
}

void TdmdMDSystem::GetDBTablesXMLName(TParams&, bool&, Variant& value) {
    // Stays an empty string if neither file exists. For section "Sales" the answer is "Sales.xml"
    // if present, else "QzDB.xml" if present; the folder is never part of it.
    value = Variant(QString());
    const QString folder = DeskClientSettings().GetCommonFullPath(DatabaseFolder);
    QString name = m_connection->IniSection() + QStringLiteral(".xml");
    // The section name becomes a file name here, so one that is not a plain name falls back to the
    // default file.
    if (!IsPlainFileName(name) || !QFileInfo::exists(folder + name)) name = QStringLiteral("QzDB.xml");
    if (QFileInfo::exists(folder + name)) value = Variant(name);
}

// Runs a script of one or more statements. On success value is an empty string; on a standard
// exception it is the error text and result is false. Without the SQL parameter nothing runs,
// result is true and value is left alone.
void TdmdMDSystem::ExecSQL(TParams& params, bool& result, Variant& value) {
    result = true;
    // Whatever owner the client sent is replaced by the session's user before parameters are used.
    if (TParam* owner = params.FindParam(QStringLiteral("OWNER"))) owner->SetAsString(GetUserInfoStr(0));
    TParam* sqlParam = params.FindParam(MDExecSQLParam);
    if (!sqlParam) return;
    try {
        const QString sql = sqlParam->AsString();
        // The text is copied first because the parameter leaves the list here; sqlParam must not
        // be used afterwards. What remains in the list is handed to the statements as their
        // parameters.
        params.Delete(params.IndexOf(sqlParam));
        value = Variant(QString());
        // The check needs the text as the client sent it, before parameters are parsed into it,
        // since the catalog set holds unparsed texts.
        CheckSQLAllowed(sql);
        if (SwitchConnection(params, false))
            if (TParam* section = params.FindParam(DbConnectionParam)) params.Delete(params.IndexOf(section));
        TParams serverValues;
        serverValues.CreateParam(TFieldType::ftString, QStringLiteral("OWNER"), TParamType::ptInput)
            ->SetAsString(GetUserInfoStr(0));
        serverValues.CreateParam(TFieldType::ftString, QStringLiteral("USERNAME"), TParamType::ptInput)
            ->SetAsString(GetUserInfoStr(0));
        // Parsing follows the switch because the date format belongs to the chosen connection.
        const QString text = MDParseParamsSQL(sql, &params, m_connection->ShortDateFormat(), &serverValues);
        // A transaction is the default; only a parameter that is present and equals 0 turns it
        // off. Then, if the third statement fails, nothing here undoes the first two.
        bool useTransaction = true;
        if (TParam* use = params.FindParam(UseTransactionsParam); use && use->AsInteger() == 0) {
            useTransaction = false;
            params.Delete(params.IndexOf(use));
        }
        m_connection->Open();
        try {
            // Declared inside the try block so that, on an exception, an uncommitted transaction
            // is destroyed, and so rolled back, before the handler closes the connection.
            std::optional<TSqlTransaction> transaction;
            if (useTransaction) transaction.emplace(*m_connection);
            for (const QString& statement : MDSplitStatements(text))
                MDExecuteBound(*m_connection, statement, params);
            if (transaction) transaction->Commit();
        } catch (...) {
            m_connection->Close();
            throw;
        }
        m_connection->Close();
    } catch (const std::exception& e) {
        value = Variant(ExceptionText(e));
        result = false;
    }
}

void TdmdMDSystem::ConnectionService(TParams& params, bool& result, Variant& value) {
    // Remains false for a missing or unknown method and for a missing table name. Errors thrown
    // after the dispatch, such as a refused section or an unlisted table, are not caught here and
    // reach the caller as exceptions.
    result = false;
    const TParam* method = params.FindParam(QStringLiteral("MethodName"));
    if (!method || method->AsString().isEmpty()) return;
    const QString name = method->AsString();
    // Handled before the switch because it checks for the administrator first and opens and closes
    // the connection itself.
    if (name.compare(QLatin1String("GetQueryFieldNames"), Qt::CaseInsensitive) == 0) {
        QueryFieldNames(params, result, value);
        return;
    }
    SwitchConnection(params, true);
    // Every line, the last included, ends with CR LF: A and B give "A\r\nB\r\n", and an empty list
    // gives an empty text.
    auto join = [](const QStringList& lines) {
        QString text;
        for (const QString& line : lines)
            text += line + QStringLiteral("\r\n");
        return text;
    };
    if (name.compare(QLatin1String("GetTableNames"), Qt::CaseInsensitive) == 0) {
        value = Variant(join(m_connection->GetTableNames()));
        result = true;
    } else if (name.compare(QLatin1String("GetORATableNames"), Qt::CaseInsensitive) == 0) {
        value = Variant(join(EngineCatalogNames(
            *m_connection, QStringLiteral("Oracle"),
            {QStringLiteral("SELECT TABLE_NAME FROM USER_TABLES"), QStringLiteral("SELECT VIEW_NAME FROM USER_VIEWS")})));
        result = true;
    } else if (name.compare(QLatin1String("GetFieldNames"), Qt::CaseInsensitive) == 0) {
        const TParam* table = params.FindParam(QStringLiteral("TableName"));
        if (!table || table->AsString().isEmpty()) return;
        // Only a table the database lists is asked about.
        if (!m_connection->GetTableNames().contains(table->AsString(), Qt::CaseInsensitive))
            throw EDatabaseError(Q("Таблица \"%1\" не найдена").arg(table->AsString()));
        value = Variant(join(m_connection->GetColumnNames(table->AsString())));
        result = true;
    } else if (name.compare(QLatin1String("GetFieldTypes"), Qt::CaseInsensitive) == 0) {
        const TParam* table = params.FindParam(QStringLiteral("TableName"));
        if (!table || table->AsString().isEmpty()) return;
        const QStringList listed = m_connection->GetTableNames();
        // The listed spelling is kept, not the client's, because FieldTypeLines quotes the name:
        // for a request of "orders" with "Orders" listed, the statement uses "Orders". If names
        // differ only in case, the first listed one wins.
        const auto spelled = std::find_if(listed.begin(), listed.end(), [&](const QString& name) {
            return name.compare(table->AsString(), Qt::CaseInsensitive) == 0;
        });
        if (spelled == listed.end())
            throw EDatabaseError(Q("Таблица \"%1\" не найдена").arg(table->AsString()));
        value = Variant(join(FieldTypeLines(*m_connection, *spelled)));
        result = true;
    } else if (name.compare(QLatin1String("GetEngineName"), Qt::CaseInsensitive) == 0) {
        value = Variant(EngineNameOf(*m_connection));
        result = true;
    } else if (name.compare(QLatin1String("GetSQLDialect"), Qt::CaseInsensitive) == 0) {
        value = Variant(m_connection->SQLDialect());
        result = true;
    }
}

// The editors read a query's columns to offer them; the text is an administrator's, described
// inside a transaction that is always rolled back, and wrapped so that no row is read.
void TdmdMDSystem::QueryFieldNames(TParams& params, bool& result, Variant& value) {
    result = false;
    if (!m_isAdmin) {
        value = Variant(SAdminOnly);
        return;
    }
    try {
        const TParam* sqlParam = params.FindParam(QStringLiteral("SQLText"));
        // A missing parameter becomes an empty text, which is then reported as an absent query.
        const QStringList statements = MDSplitStatements(sqlParam ? sqlParam->AsString() : QString());
        if (statements.isEmpty()) throw EDatabaseError(Q("Не задан текст запроса"));
        // The text is placed inside a subquery, which can hold only one statement.
        if (statements.size() > 1)
            throw EDatabaseError(Q("Текст запроса должен состоять из одного оператора"));
        SwitchConnection(params, false);
        m_connection->Open();
        QString names;
        try {
            // Never committed, which is what makes it roll back. It is declared before the
            // statement so that the statement is destroyed first.
            const TSqlTransaction transaction(*m_connection);
            // The line break before the closing bracket matters: a query ending in a "--" comment
            // would otherwise swallow the bracket. The alias is there because some engines refuse
            // a subquery without one.
            TSqlStatement statement(*m_connection, QStringLiteral("select * from (\n") + statements.first() +
                                                       QStringLiteral("\n) MDQ where 1 = 0"));
            statement.Open();
            for (const TSqlColumn& column : statement.Columns())
                names += column.Name + QStringLiteral("\r\n");
        } catch (...) {
            m_connection->Close();
            throw;
        }
        m_connection->Close();
        value = Variant(names);
        result = true;
    } catch (const std::exception& e) {
        value = Variant(ExceptionText(e));
    }
}

// Calls a function without arguments and returns one column of its first row; further rows are
// ignored. The names are checked before the connection is opened, and on failure value carries the
// error text.
void TdmdMDSystem::GetSPValue(TParams& params, bool& result, Variant& value) {
    result = true;
    try {
        const TParam* procParam = params.FindParam(QStringLiteral("_StoredProcName_"));
        const TParam* outParam = params.FindParam(QStringLiteral("_OutParamName_"));
        const QString procName = procParam ? procParam->AsString() : QString();
        if (!outParam) throw EDatabaseError(Q("Не обнаружен выходной параметр."));
        const QString outName = outParam->AsString().isEmpty() ? ReturnValueName : outParam->AsString();
        if (procName.isEmpty()) throw EDatabaseError(Q("Не задано имя процедуры."));
        // Trimmed and upper-cased in the same way as the entries PrepareMDSystem stores.
        if (!m_isAdmin && !m_storedProcs.contains(procName.trimmed().toUpper()))
            throw EDatabaseError(Q("Процедура \"%1\" не используется документами каталога").arg(procName));
        SwitchConnection(params, false);
        m_connection->Open();
        try {
            // The call below selects from a function, so other engines are refused; throwing
            // inside the block also gets the connection closed.
            if (m_connection->Engine() != TSqlEngine::PostgreSQL)
                throw EDatabaseError(Q("База данных подключения \"%1\" не поддерживает хранимые процедуры")
                                         .arg(m_connection->IniSection()));
            TSqlNameQuoting quoting;
            quoting.Qualified = true;
            TSqlStatement statement(*m_connection, QStringLiteral("select * from ") +
                                                       SqlQuotedName(procName, quoting) +
                                                       QStringLiteral("()"));
            statement.Open();
            if (!statement.Next()) throw EDatabaseError(Q("Процедура не вернула значения"));
            // An empty or "ReturnValue" output name takes column 0; another name, say "total", is
            // looked up, and a negative index means there is no such column. The match with
            // "ReturnValue" is case-sensitive.
            const int column = outName == ReturnValueName ? 0 : statement.ColumnIndex(outName);
            if (column < 0) throw EDatabaseError(Q("Не обнаружен выходной параметр."));
            // The value is read while the statement and connection are still open.
            value = statement.Value(column);
        } catch (...) {
            m_connection->Close();
            throw;
        }
        m_connection->Close();
    } catch (const std::exception& e) {
        value = Variant(Q("При выполнении метода GetSPValue возникла ошибка.\r\n") + ExceptionText(e));
        result = false;
    }
}

// Deleting follows the server's rule for deleting files: the files of Public are written by every
// user, and only the administrator deletes them.
void TdmdMDSystem::DelPublicFile(TParams& params, bool& result, Variant& value) {
    result = false;
    if (!m_isAdmin) {
        value = Variant(SAdminOnly);
        return;
    }
    const TParam* file = params.FindParam(QStringLiteral("FileName"));
    // Without a file name result stays false and value is not set, so the caller gets no
    // explanation.
    if (!file || file->AsString().isEmpty()) return;
    if (!IsPlainFileName(file->AsString())) {
        value = Variant(Q("Недопустимое имя файла: %1").arg(file->AsString()));
        return;
    }
    const QString path = DeskClientSettings().GetCommonFullPath(PublicFolder) + file->AsString();
    QFile publicFile(path);
    // Only an existing file that cannot be removed is a failure. If the file is already gone the
    // answer is success, so a repeated request does no harm; a folder of that name is left in
    // place.
    if (QFileInfo(path).isFile() && !publicFile.remove()) {
        // The caller is told by the file's name only; the log keeps where it is and why.
        MDTrace(QStringLiteral("SYS_DelPublicFile"),
                Q("Не удается удалить файл \"%1\": %2").arg(path, publicFile.errorString()));
        value = Variant(Q("Не удается удалить файл \"%1\"").arg(file->AsString()));
        return;
    }
    result = true;
}
