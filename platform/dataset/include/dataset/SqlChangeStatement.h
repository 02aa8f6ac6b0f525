#pragma once
// The text of the statements that write one row's change back to its table, as the SQL resolver
// and the ADO dataset send them: a list of lines, first line first, with "?" placeholders whose
// values are bound in the order the placeholders stand in the text:
//   insert into <table>      update <table>              delete from <table>   select <column>, ...
//   (<column>, ...)          set <column> = ?, ...       where <condition>     from <table>
//   values (?, ...)          where <condition>                                 where <condition>
//   [returning <column>, ...]
// The keywords are lower case with one blank after them, and a whole condition stays on one line
// ("<column> = ? and <column> is null": a Null value is written "is null" and binds nothing), so
// that a statement can be recognised and extended by its lines. An insert without columns is
// "insert into <table>" / "default values".

#include "dataset/FieldTypes.h"
#include "dataset/Params.h"

#include <QString>
#include <QStringList>
#include <vector>

// A column of a statement with the value bound for it.
struct TSqlColumnValue {
    QString Column; // as it goes into the text (quoted where needed: SqlQuoting.h)
    QString Param;  // the name of the parameter that binds the value
    TFieldType DataType = TFieldType::ftUnknown;
    Variant Value;
};

class TSqlChangeStatement {
public:
    // Lines go to `lines`, bound values to `params`, both appended.
    TSqlChangeStatement(QStringList& lines, TParams& params) : m_lines(lines), m_params(params) {}

    void Insert(const QString& table, const std::vector<TSqlColumnValue>& values);
    void Returning(const QStringList& columns);
    // "update" and "set" lines; the condition follows with Where.
    void Update(const QString& table, const std::vector<TSqlColumnValue>& values);
    void Delete(const QString& table);
    void Select(const QStringList& columns, const QString& table);
    void Where(const std::vector<TSqlColumnValue>& conditions) { m_lines << WhereLine(conditions, m_params); }

    // "where <condition>" alone, its values bound into `params`.
    static QString WhereLine(const std::vector<TSqlColumnValue>& conditions, TParams& params);

private:
    static void Bind(TParams& params, const TSqlColumnValue& value);
    QStringList& m_lines;
    TParams& m_params;
};
