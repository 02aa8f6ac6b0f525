#pragma once
// The tables list an editor offers: what the data dictionary of the connection describes
// (MDTablesList.h), and beside it the tables and fields the live database holds that the
// dictionary does not describe yet, so that a table made in the database is a form's table at
// once. Undescribed tables come with no description, key or options; their fields and the
// undescribed fields of a described table come with their names as captions, numbered after the
// described ones. Names are compared ignoring case (a database that folds unquoted names lists
// "goods" for the dictionary's "GOODS").
//
// The live names come from the server's listing of the connection (MD_SYSTEM's
// "MD_ConnectionService", GetTableNames and GetFieldNames), the administrator's: a listing the
// server refuses leaves the list as the dictionary gives it.

#include <QString>
#include <QStringList>

class TCustomClientDataSet;
class TDataPacket;

// Names longer than the dictionary's own fields hold: live names are kept whole.
inline constexpr int LiveNameSize = 128;

// The editor's own copy of a tables list (`described`; nullptr or closed: the blank list), its
// name fields widened to LiveNameSize.
TDataPacket EditorTablesPacket(const TCustomClientDataSet* described);
// Adds the tables of `live` the packet does not list; answers their names, in `live`'s order.
QStringList AddUndescribedTables(TDataPacket& packet, const QStringList& live);
// Adds to the fields of `table` (listed, matched exactly, else ignoring case) the names of `live`
// it does not list; answers them. Nothing for a table the packet does not list.
QStringList AddUndescribedFields(TDataPacket& packet, const QString& table, const QStringList& live);

// The one line an editor shows about what is not described: the table `table` when it is among
// `tables` (undescribed), else the fields `fields` of it when any, else the undescribed `tables`
// when no table is chosen; empty when nothing is to be said. It names the command that
// describes them.
QString UndescribedNotice(const QStringList& tables, const QString& table, const QStringList& fields);

// The server's listing of connection `connection` (empty: the module's own): its tables, and the
// fields of one table in the database's order. False, with `error` (Russian), when the server
// refused or is not connected.
bool ReadLiveTableNames(const QString& connection, QStringList& names, QString& error);
bool ReadLiveFieldNames(const QString& connection, const QString& table, QStringList& names, QString& error);
