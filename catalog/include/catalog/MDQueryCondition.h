#pragma once
// The condition of a node opened in query mode, as it travels from the client to the server in
// the node's parameter "_ForceQuery_". It is data, never SQL: each item names a field, an
// operator and its values; the server checks every field against the node's own columns and
// writes the values as bound parameters (formsvc/MDQueryRender.h).
//
// Text form (JSON, UTF-8), the only one the server takes:
//   {"version": 1, "items": [ {"join": "and"|"or", "field": "NAME", "op": <operator>,
//                               "type": <value type>, "ignoreCase": true|false,
//                               "values": ["...", ...]}, ... ]}
//   operator    "=", "<>", "<", "<=", ">", ">=", "between", "isNull", "isNotNull",
//               "textEqual", "textNotEqual", "begins", "contains", "notContains", "ends"
//   value type  "text", "integer", "float", "date", "dateTime", "boolean"; values are written
//               in a fixed form: integers and floats with "." and no grouping, dates
//               "yyyy-MM-dd", date-times "yyyy-MM-ddTHH:mm:ss", Booleans "1" or "0"
//   values      exactly as many as the operator takes: none for the null tests, two for
//               "between", one otherwise
// The join of the first item is not read. An empty text is an empty condition. Anything else
// (another version, an unknown operator or type, a wrong count of values, a value not in its
// type's form, more than MDQueryMaxItems items) raises EMDQueryError.

#include <variant/Exceptions.h>

#include <QString>
#include <QStringList>
#include <vector>

VORNA_EXCEPTION(EMDQueryError, Exception)

inline const QString MDForceQueryParam = QStringLiteral("_ForceQuery_");
inline const QString RSMDQueryDamaged = QStringLiteral("Условие запроса повреждено");
inline constexpr int MDQueryMaxItems = 1000;

// In the numbering of the condition builder's templates (widgets/FilterBuilder.h).
enum class TMDQueryOp {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Between,
    IsNull,
    IsNotNull,
    TextEqual,
    TextNotEqual,
    TextBegins,
    TextContains,
    TextNotContains,
    TextEnds
};
inline constexpr int MDQueryOpCount = int(TMDQueryOp::TextEnds) + 1;

enum class TMDQueryValueType { Text, Integer, Float, Date, DateTime, Boolean };

struct TMDQueryItem {
    bool Or = false;
    QString Field;
    TMDQueryOp Op = TMDQueryOp::Equal;
    TMDQueryValueType Type = TMDQueryValueType::Text;
    bool IgnoreCase = false;
    QStringList Values;

    bool operator==(const TMDQueryItem&) const = default;
};

using TMDQueryCondition = std::vector<TMDQueryItem>;

// How many values the operator takes.
int MDQueryValueCount(TMDQueryOp op);
QString EncodeMDQuery(const TMDQueryCondition& condition);
TMDQueryCondition DecodeMDQuery(const QString& text);
