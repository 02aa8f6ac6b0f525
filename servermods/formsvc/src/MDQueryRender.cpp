#include "formsvc/MDQueryRender.h"

#include <dataset/SqlQuoting.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <QDateTime>

namespace {

// The fixed form of a date-time value ("yyyy-MM-ddTHH:mm:ss") as the platform's date-time,
// read field by field: a wall-clock time of a day that has no such local time stays what it says.
double DateTimeOf(const QString& value) {
    const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(value.mid(11), Qt::ISODate);
    return EncodeDate(date.year(), date.month(), date.day()) +
           EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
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
        // A date value: the SQL layer gives it either engine as 'yyyy-MM-dd', the form SQLite
        // keeps dates in and PostgreSQL reads into the column's own type.
        const QDate date = QDate::fromString(value, Qt::ISODate);
        param.SetAsDate(EncodeDate(date.year(), date.month(), date.day()));
        return;
    }
    case TMDQueryValueType::DateTime:
        // The same, its time after it unless it is midnight, as date-times are stored.
        param.SetAsDateTime(DateTimeOf(value));
        return;
    case TMDQueryValueType::Boolean:
        param.SetAsBoolean(value == QLatin1String("1"));
        return;
    }
}

TFieldType FieldTypeOf(TMDQueryValueType type) {
    switch (type) {
    case TMDQueryValueType::Integer:
        return TFieldType::ftLargeint;
    case TMDQueryValueType::Float:
        return TFieldType::ftFloat;
    case TMDQueryValueType::Date:
        return TFieldType::ftDate;
    case TMDQueryValueType::DateTime:
        return TFieldType::ftDateTime;
    case TMDQueryValueType::Boolean:
        return TFieldType::ftBoolean;
    default:
        return TFieldType::ftWideString;
    }
}

// The parts of a text within a text, written alike for both engines and case-sensitive on both:
// SQLite's "like" ignores the case of Latin letters where PostgreSQL's does not, so patterns are
// not used. "replace" leaves a text as it was exactly when the part is not in it.
QString TextPartTerm(TMDQueryOp op, const QString& name, const QString& value, bool emptyValue) {
    switch (op) {
    case TMDQueryOp::TextBegins:
        return QStringLiteral("substr(%1, 1, length(%2)) = %2").arg(name, value);
    case TMDQueryOp::TextEnds:
        return QStringLiteral("substr(%1, length(%1) - length(%2) + 1) = %2").arg(name, value);
    case TMDQueryOp::TextContains:
        // Every text contains the empty one; "replace" finds it nowhere.
        if (emptyValue) return name + QStringLiteral(" is not null");
        return QStringLiteral("replace(%1, %2, '') <> %1").arg(name, value);
    default: // TextNotContains
        if (emptyValue) return QStringLiteral("1 = 0");
        return QStringLiteral("replace(%1, %2, '') = %1").arg(name, value);
    }
}

} // namespace

QString MDRenderQueryCondition(const TMDQueryCondition& condition, const QStringList& columns, TParams& params) {
    QString sql;
    int number = 0;
    while (params.FindParam(QStringLiteral("_MDQ%1_").arg(number + 1))) ++number;
    for (const TMDQueryItem& item : condition) {
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const QString& name) {
            return name.compare(item.Field, Qt::CaseInsensitive) == 0;
        });
        if (column == columns.end()) throw EMDQueryError(RSMDQueryUnknownField.arg(item.Field));
        const bool text = item.Op >= TMDQueryOp::TextEqual;
        const bool lower = item.IgnoreCase && (text || item.Type == TMDQueryValueType::Text);
        QString name = SqlQuotedName(*column);
        if (lower) name = QStringLiteral("lower(%1)").arg(name);
        QStringList values;
        for (const QString& value : item.Values) {
            const QString paramName = QStringLiteral("_MDQ%1_").arg(++number);
            TParam* param = params.CreateParam(FieldTypeOf(item.Type), paramName, TParamType::ptInput);
            BindValue(*param, item.Type, value);
            QString placeholder = QLatin1Char(':') + paramName;
            // A fraction compares with a whole-number column on PostgreSQL only as a number.
            if (item.Type == TMDQueryValueType::Float && !text)
                placeholder = QStringLiteral("cast(%1 as numeric)").arg(placeholder);
            values << (lower ? QStringLiteral("lower(%1)").arg(placeholder) : placeholder);
        }
        QString term;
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
        case TMDQueryOp::TextNotContains:
        case TMDQueryOp::TextEnds:
            term = TextPartTerm(item.Op, name, values[0], item.Values[0].isEmpty());
            break;
        }
        if (!sql.isEmpty()) sql += item.Or ? QStringLiteral(" or ") : QStringLiteral(" and ");
        sql += QLatin1Char('(') + term + QLatin1Char(')');
    }
    return sql;
}

QString MDApplyQueryCondition(const QString& sqlText, const QString& conditionText, const QStringList& columns,
                              TParams& params) {
    const QString where = MDRenderQueryCondition(DecodeMDQuery(conditionText), columns, params);
    if (where.isEmpty()) return sqlText;
    return QStringLiteral("select * from (%1) MDQ where %2").arg(sqlText, where);
}
