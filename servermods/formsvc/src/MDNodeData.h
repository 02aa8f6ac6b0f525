#pragma once
// What the browser module keeps of a table or view node after its catalog is gone.

#include "formsvc/dmMDBrowser.h"

#include <catalog/MDTrees.h>

#include <QHash>
#include <QString>
#include <QStringList>

struct TdmdMDBrowser::TNodeData {
    QString ID; // braced GUID text
    QString Caption;
    QString KeyField;      // table string 2
    QString DBTable;       // table string 0
    bool ReadOnly = false; // tnoReadOnly
    bool Table = false;
    bool Journals = false;
    TUserRights Rights = AllUserRights;
    bool UsePermissions = false;
    TQzADODataSet* DataSet = nullptr;
    QString Template; // the node's SQL text; the command text is made from it before each open
    TQzADODataSet* JournalDataSet = nullptr;
    // Why the session may not run the node (its "_AdminOnly_" and "_RunOwners_"); empty: it may.
    QString RunRefusal;
    // The names a query-mode condition may name: the node's columns.
    QStringList QueryFields;
    // The captions of the node's columns by upper-case column name.
    QHash<QString, QString> ColumnCaptions;
};
