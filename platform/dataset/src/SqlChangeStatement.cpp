/*
 * Builds the lines of an insert, update, delete or select statement and binds one input parameter
 * for each "?" it writes. The statement methods append to the same lines and parameters, so the
 * order of calls is the order of clauses: Returning goes after Insert. The marks are positional,
 * hence each value is bound in the loop that writes its column.
 */
#include "dataset/SqlChangeStatement.h"

void TSqlChangeStatement::Bind(TParams& params, const TSqlColumnValue& value) {
    params.CreateParam(value.DataType, value.Param, TParamType::ptInput)->SetValue(value.Value);
}

void TSqlChangeStatement::Insert(const QString& table, const std::vector<TSqlColumnValue>& values) {
    m_lines << QStringLiteral("insert into ") + table;
    if (values.empty()) {
        m_lines << QStringLiteral("default values");
        return;
    }
    QStringList columns, marks;
    for (const TSqlColumnValue& v : values) {
        columns << v.Column;
        marks << QStringLiteral("?");
        Bind(m_params, v);
    }
    m_lines << QStringLiteral("(") + columns.join(QStringLiteral(", ")) + QStringLiteral(")");
    m_lines << QStringLiteral("values (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
}

void TSqlChangeStatement::Returning(const QStringList& columns) {
    m_lines << QStringLiteral("returning ") + columns.join(QStringLiteral(", "));
}

void TSqlChangeStatement::Update(const QString& table, const std::vector<TSqlColumnValue>& values) {
    QStringList assignments;
    for (const TSqlColumnValue& v : values) {
        assignments << v.Column + QStringLiteral(" = ?");
        Bind(m_params, v);
    }
    m_lines << QStringLiteral("update ") + table;
    m_lines << QStringLiteral("set ") + assignments.join(QStringLiteral(", "));
}

void TSqlChangeStatement::Delete(const QString& table) {
    m_lines << QStringLiteral("delete from ") + table;
}

void TSqlChangeStatement::Select(const QStringList& columns, const QString& table) {
    m_lines << QStringLiteral("select ") + columns.join(QStringLiteral(", "));
    m_lines << QStringLiteral("from ") + table;
}

QString TSqlChangeStatement::WhereLine(const std::vector<TSqlColumnValue>& conditions, TParams& params) {
    // Only returns the clause and binds into the caller's list, leaving the statement's lines
    // alone.
    QStringList terms;
    for (const TSqlColumnValue& c : conditions) {
        // In SQL "= ?" is not true for a null, so such a condition binds nothing: A = 5 and B null
        // give "where A = ? and B is null" with one parameter.
        if (c.Value.IsEmptyOrNull()) {
            terms << c.Column + QStringLiteral(" is null");
            continue;
        }
        terms << c.Column + QStringLiteral(" = ?");
        Bind(params, c);
    }
    return QStringLiteral("where ") + terms.join(QStringLiteral(" and "));
}
