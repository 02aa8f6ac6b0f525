/*
 * Asks the server's connection service questions about a database and returns the answer as a list
 * of names. The method name, its text arguments and the optional connection travel as input string
 * parameters of one server procedure. ReadQueryColumnNames uses this to get the columns of a
 * query.
 */
#include "formedit/QueryColumns.h"

#include "FormEditLog.h"
#include "formedit/frmEditMDNodeUnit.h"

#include <dataclient/QzDBClient.h>
#include <dataset/Params.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

namespace {

const QString SystemModule = QStringLiteral("MD_SYSTEM");

void AddText(TParams& params, const QString& name, const QString& value) {
    params.CreateParam(TFieldType::ftString, name, TParamType::ptInput)->SetAsString(value);
}

} // namespace

// False may come with an empty `error`, when the server refuses without giving a reason;
// ReadQueryColumnNames then supplies a text of its own.
bool AskConnectionService(const QString& method, const std::vector<std::pair<QString, QString>>& texts,
                          const QString& dbConnection, QStringList& names, QString& error) {
    names.clear();
    error.clear();
    if (!IsGlobalAppServerConnected()) {
        error = RSNoAppServerConnection;
        return false;
    }
    TParams params;
    AddText(params, QStringLiteral("MethodName"), method);
    for (const auto& [name, value] : texts)
        AddText(params, name, value);
    // A blank connection is not sent at all, which leaves the choice to the server.
    if (!dbConnection.trimmed().isEmpty())
        AddText(params, QStringLiteral("_DbConnection_"), dbConnection.trimmed());
    Variant answer;
    try {
        if (!ExecAppServerProc(SystemModule, QStringLiteral("MD_ConnectionService"), &params, answer)) {
            // On refusal the answer holds the reason, not names.
            error = answer.IsEmptyOrNull() ? QString() : answer.ToString();
            qCInfo(lcFormEdit).noquote() << "Сервер отказал в" << method << ':' << error;
            return false;
        }
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        qCWarning(lcFormEdit).noquote() << method << "не выполнен:" << error;
        return false;
    }
    // The names come one per line; blank lines, such as the one after a closing line break, are
    // dropped.
    for (const QString& line : answer.ToString().split(QStringLiteral("\r\n")))
        if (!line.trimmed().isEmpty()) names << line.trimmed();
    return true;
}

bool ReadQueryColumnNames(const QString& sqlText, const QString& dbConnection, QStringList& names,
                          QString& error) {
    if (AskConnectionService(QStringLiteral("GetQueryFieldNames"), {{QStringLiteral("SQLText"), sqlText}},
                             dbConnection, names, error))
        return true;
    if (error.isEmpty()) error = QStringLiteral("Сервер не описал колонки запроса");
    return false;
}
