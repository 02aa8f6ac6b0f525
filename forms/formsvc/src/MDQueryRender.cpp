/*
 * Turns the encoded condition of a query into a "where" around the node's SQL text.
 * MDApplyQueryCondition decodes it and wraps the text, while MDRenderQueryCondition builds one
 * bracketed term per item. Column names are taken from the given list; values go into the caller's
 * TParams under numbered names, and the SQL holds only their placeholders. The returned text and
 * the filled parameters therefore belong together and must go to the same statement.
 */
#include "formsvc/MDQueryRender.h"

#include <dataset/SqlQuoting.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <QDateTime>

namespace {

// Must stay the same character as in the "escape '!'" literals below.
const QChar LikeEscape = QLatin1Char('!');

QString LikePattern(TMDQueryOp op, QString value) {
    // The escape character has to be doubled first; done later, it would also double the marks
    // just put before "%" and "_". For "begins", 50%! becomes 50%!!, then 50!%!!, and with the
    // closing wildcard 50!%!!%.
    for (const QChar special : {LikeEscape, QChar(u'%'), QChar(u'_')})
        value.replace(special, QString(LikeEscape) + special);
    switch (op) {
    case TMDQueryOp::TextBegins:
        return value + QLatin1Char('%');
    case TMDQueryOp::TextEnds:
        return QLatin1Char('%') + value;
    // Both "contains" and "not contains" come here; the negation is in the SQL, not in the
    // pattern.
    default:
        return QLatin1Char('%') + value + QLatin1Char('%');
    }
}

void BindValue(TParam& param, TMDQueryValueType type, const QString& value) {
    switch (type) {
    case TMDQueryValueType::Text:
        param.SetAsString(value);
        return;
    case TMDQueryValueType::Integer:
        param.SetAsLargeInt(value.toLongLong());
        return;
    case TMDQueryValueType::Float:
        param.SetAsFloat(value.toDouble());
        return;
    case TMDQueryValueType::Date: {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        param.SetAsDate(EncodeDate(date.year(), date.month(), date.day()));
        return;
    }
    case TMDQueryValueType::DateTime:
        // As text with its time: the dates of node queries go in the connection's short date
        // format, which has none.
        param.SetAsString(QDateTime::fromString(value, Qt::ISODate).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return;
    case TMDQueryValueType::Boolean:
        // Only "1" is true; any other text gives false.
        param.SetAsBoolean(value == QLatin1String("1"));
        return;
    }
}

// Has to agree with what BindValue stores: DateTime falls under the default, because it is bound
// as text.
TFieldType FieldTypeOf(TMDQueryValueType type) {
    switch (type) {
    case TMDQueryValueType::Integer:
        return TFieldType::ftLargeint;
    case TMDQueryValueType::Float:
        return TFieldType::ftFloat;
    case TMDQueryValueType::Date:
        return TFieldType::ftDate;
    case TMDQueryValueType::Boolean:
        return TFieldType::ftBoolean;
    default:
        return TFieldType::ftWideString;
    }
}

} // namespace

QString MDRenderQueryCondition(const TMDQueryCondition& condition, const QStringList& columns, TParams& params) {
    QString sql;
    // Numbering continues after names already in params, so a second condition does not clash with
    // the first. With _MDQ1_ and _MDQ2_ present number becomes 2, and the first new value is
    // _MDQ3_.
    int number = 0;
    while (params.FindParam(QStringLiteral("_MDQ%1_").arg(number + 1))) ++number;
    for (const TMDQueryItem& item : condition) {
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const QString& name) {
            return name.compare(item.Field, Qt::CaseInsensitive) == 0;
        });
        if (column == columns.end()) throw EMDQueryError(RSMDQueryUnknownField.arg(item.Field));
        // Depends on the order of TMDQueryOp: the values from TextEqual on are taken as text
        // comparisons, so a new operator must be placed with that in mind.
        const bool text = item.Op >= TMDQueryOp::TextEqual;
        // Case is ignored only where text is compared; for an Integer item with Equal the flag has
        // no effect.
        const bool lower = item.IgnoreCase && (text || item.Type == TMDQueryValueType::Text);
        QString name = SqlQuotedName(*column);
        if (lower) name = QStringLiteral("lower(%1)").arg(name);
        QStringList values;
        for (const QString& value : item.Values) {
            const QString paramName = QStringLiteral("_MDQ%1_").arg(++number);
            TParam* param = params.CreateParam(FieldTypeOf(item.Type), paramName, TParamType::ptInput);
            const bool pattern = item.Op == TMDQueryOp::TextBegins || item.Op == TMDQueryOp::TextContains ||
                                 item.Op == TMDQueryOp::TextNotContains || item.Op == TMDQueryOp::TextEnds;
            // A pattern is bound as a string whatever the item's type, since the added wildcards
            // make it text.
            if (pattern) param->SetAsString(LikePattern(item.Op, value));
            else BindValue(*param, item.Type, value);
            // The database lowers the value as well as the column, so both sides follow the same
            // case rules.
            values << (lower ? QStringLiteral("lower(:%1)") : QStringLiteral(":%1")).arg(paramName);
        }
        QString term;
        // The indexes below expect one value in the item, two for Between; IsNull and IsNotNull
        // use none.
        switch (item.Op) {
        case TMDQueryOp::Equal:
        case TMDQueryOp::TextEqual:
            term = name + QStringLiteral(" = ") + values[0];
            break;
        case TMDQueryOp::NotEqual:
        case TMDQueryOp::TextNotEqual:
            term = name + QStringLiteral(" <> ") + values[0];
            break;
        case TMDQueryOp::Less:
            term = name + QStringLiteral(" < ") + values[0];
            break;
        case TMDQueryOp::LessOrEqual:
            term = name + QStringLiteral(" <= ") + values[0];
            break;
        case TMDQueryOp::Greater:
            term = name + QStringLiteral(" > ") + values[0];
            break;
        case TMDQueryOp::GreaterOrEqual:
            term = name + QStringLiteral(" >= ") + values[0];
            break;
        case TMDQueryOp::Between:
            term = name + QStringLiteral(" between ") + values[0] + QStringLiteral(" and ") + values[1];
            break;
        case TMDQueryOp::IsNull:
            term = name + QStringLiteral(" is null");
            break;
        case TMDQueryOp::IsNotNull:
            term = name + QStringLiteral(" is not null");
            break;
        case TMDQueryOp::TextBegins:
        case TMDQueryOp::TextContains:
        case TMDQueryOp::TextEnds:
            term = name + QStringLiteral(" like ") + values[0] + QStringLiteral(" escape '!'");
            break;
        case TMDQueryOp::TextNotContains:
            // In SQL a null column makes "not like" unknown, so rows without a value are left out,
            // as with "<>".
            term = name + QStringLiteral(" not like ") + values[0] + QStringLiteral(" escape '!'");
            break;
        }
        // The first item's Or has no effect, as nothing stands before it. Brackets around each
        // term keep the "and" of a "between" apart from the joining one.
        if (!sql.isEmpty()) sql += item.Or ? QStringLiteral(" or ") : QStringLiteral(" and ");
        sql += QLatin1Char('(') + term + QLatin1Char(')');
    }
    return sql;
}

QString MDApplyQueryCondition(const QString& sqlText, const QString& conditionText, const QStringList& columns,
                              TParams& params) {
    const QString where = MDRenderQueryCondition(DecodeMDQuery(conditionText), columns, params);
    if (where.isEmpty()) return sqlText;
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the node's
    // own text is not replaced.
    return QStringLiteral("select * from (%1) MDQ where %2").arg(sqlText, where);
}
