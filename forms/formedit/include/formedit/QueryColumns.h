#pragma once
// The columns of a view's query as the database describes it. The server describes the text for
// an administrator's session only (MD_SYSTEM's connection service), reading no rows; the client
// never opens the query itself.

#include <QString>
#include <QStringList>

// The column names of `sqlText` on the connection section `dbConnection` (empty: the server's
// default). False with the server's text in `error` when the server refuses or cannot describe
// the query, or with "Данная операция требует подключения к Серверу приложений" offline.
bool ReadQueryColumnNames(const QString& sqlText, const QString& dbConnection, QStringList& names,
                          QString& error);
