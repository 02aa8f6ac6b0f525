#pragma once
// The database tables list of one connection: what the node editors offer as tables and fields.
// The server keeps it in its database folder as "<connection>.xml", a client-dataset data packet
// (either form of DataPacket.h) with one record per table:
//
//   NAME string(24)   DESCR string(150)   KEYFIELD string(24)
//   USEGUIDKEY, USEPARTITIONS, USEPERMISSIONS, USEPOSTING  smallint 0 or 1
//   adoDBFields  nested rows, one per field of the table:
//       NAME string(24)  DBTABLES_NAME string(24)  NUM smallint  CAPTION string(24)
//       TYPE smallint (0 string, 1 integer, 2 date, 3 other text)  DDLTYPE string(50)
//
// The blank list has this structure and no records. A file that is larger than
// MaxDBTablesListSize, is no data packet, or lacks a field of the structure is refused whole:
// the reader never reads past what the packet says it holds (the packet readers check every
// length first), and the caller falls back to the blank list.

#include <QByteArray>
#include <QString>

class TCustomClientDataSet;
class TDataPacket;

// A tables list above this size is refused unread.
inline constexpr qsizetype MaxDBTablesListSize = 16 * 1024 * 1024;

inline const QString DBTablesFieldsName = QStringLiteral("adoDBFields");

// The blank list: the structure above, no records.
TDataPacket BlankDBTablesPacket();

// The packet of a tables list file; false with `error` set (a Russian message) when the bytes are
// too many, are no data packet or lack a field of the structure.
bool ParseDBTablesList(const QByteArray& bytes, TDataPacket& packet, QString& error);

// Loads `dataSet` from `bytes`, or with the blank list (and `error` set) when they are refused;
// true when the file itself was taken.
bool LoadDBTablesList(const QByteArray& bytes, TCustomClientDataSet& dataSet, QString& error);

// Positions `tables` on the record of `table`: its name as written, else in another letter case (a
// database that folds unquoted names lists them so); false when none.
bool LocateListedTable(TCustomClientDataSet& tables, const QString& table);
