#pragma once
// The columns of a view's query as the database describes it. The server describes the text for
// an administrator's session only (MD_SYSTEM's connection service), reading no rows; the client
// never opens the query itself.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Asks MD_SYSTEM's connection service for `method` with the text parameters `texts` on the
// connection section `dbConnection` (empty: the server's default); the lines of its answer in
// `names`. False with the reason in `error`: the server's own text when it refused (empty when it
// gave none), the failure's message, or "Данная операция требует подключения к Серверу
// приложений" offline.
bool AskConnectionService(const QString& method, const std::vector<std::pair<QString, QString>>& texts,
                          const QString& dbConnection, QStringList& names, QString& error);

// The column names of `sqlText` on the connection section `dbConnection` (empty: the server's
// default). False with the server's text in `error` when the server refuses or cannot describe
// the query, or with "Данная операция требует подключения к Серверу приложений" offline.
bool ReadQueryColumnNames(const QString& sqlText, const QString& dbConnection, QStringList& names,
                          QString& error);
