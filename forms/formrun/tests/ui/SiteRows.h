#pragma once
// What a demo site's database holds, read straight from it (not through the server): the rows of
// a query, each as its values joined by '|'. For the server tests that check what a save stored.

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <QString>
#include <QStringList>

inline QStringList SiteRows(const QString& database, const QString& select) {
    TSqlConnection db(database);
    db.Open();
    TSqlStatement rows(db, select);
    rows.Open();
    QStringList result;
    while (rows.Next()) {
        QStringList values;
        for (int i = 0; i < rows.ColumnCount(); ++i)
            values << rows.Value(i).ToString();
        result << values.join(u'|');
    }
    return result;
}
