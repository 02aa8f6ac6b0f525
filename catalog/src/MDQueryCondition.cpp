/*
 * Turns a list of query conditions into compact JSON text and back. Encoding writes the operation
 * and the value type by name, and decoding finds each name's position in the same tables to
 * recover the enum value. Decoding checks the items as it goes and stops at the first mismatch
 * through Damaged, so a caller gets either a whole condition or an EMDQueryError. A blank text and
 * an empty condition stand for each other.
 */
#include "catalog/MDQueryCondition.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

namespace {

constexpr int QueryVersion = 1;

// The position of a name is the numeric value of its TMDQueryOp, so "between" at index 6 decodes
// to TMDQueryOp(6). A new operation needs its name at the matching place, and renaming one makes
// texts already saved undecodable.
const char* const OpNames[MDQueryOpCount] = {"=",         "<>",          "<",      "<=",       ">",
                                             ">=",        "between",     "isNull", "isNotNull", "textEqual",
                                             "textNotEqual", "begins",   "contains", "notContains", "ends"};
const char* const TypeNames[] = {"text", "integer", "float", "date", "dateTime", "boolean"};

[[noreturn]] void Damaged() {
    throw EMDQueryError(RSMDQueryDamaged);
}

// Checks the form of a value, not whether it suits the field. Integers stop at 18 digits, which
// keeps them inside the signed 64-bit range. Floats need digits on both sides of a point and take
// no exponent, so "0.5" passes while ".5" and "1e5" fail.
bool ValueHasItsTypeForm(TMDQueryValueType type, const QString& value) {
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]{1,18}$"));
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,30}(\\.[0-9]{1,30})?$"));
    switch (type) {
    case TMDQueryValueType::Text:
        return true;
    case TMDQueryValueType::Integer:
        return integer.match(value).hasMatch();
    case TMDQueryValueType::Float:
        return number.match(value).hasMatch();
    case TMDQueryValueType::Date:
        // The length test holds dates to the ten characters of yyyy-MM-dd, and the parser refuses
        // days that do not exist, such as 2023-02-30.
        return QDate::fromString(value, Qt::ISODate).isValid() && value.size() == 10;
    case TMDQueryValueType::DateTime:
        return QDateTime::fromString(value, Qt::ISODate).isValid();
    case TMDQueryValueType::Boolean:
        return value == QLatin1String("1") || value == QLatin1String("0");
    }
    return false;
}

} // namespace

int MDQueryValueCount(TMDQueryOp op) {
    switch (op) {
    case TMDQueryOp::IsNull:
    case TMDQueryOp::IsNotNull:
        return 0;
    case TMDQueryOp::Between:
        return 2;
    default:
        return 1;
    }
}

QString EncodeMDQuery(const TMDQueryCondition& condition) {
    if (condition.empty()) return QString();
    QJsonArray items;
    for (const TMDQueryItem& item : condition) {
        QJsonObject object;
        object.insert(QStringLiteral("join"), item.Or ? QStringLiteral("or") : QStringLiteral("and"));
        object.insert(QStringLiteral("field"), item.Field);
        object.insert(QStringLiteral("op"), QString::fromLatin1(OpNames[int(item.Op)]));
        object.insert(QStringLiteral("type"), QString::fromLatin1(TypeNames[int(item.Type)]));
        object.insert(QStringLiteral("ignoreCase"), item.IgnoreCase);
        object.insert(QStringLiteral("values"), QJsonArray::fromStringList(item.Values));
        items.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), QueryVersion);
    root.insert(QStringLiteral("items"), items);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

TMDQueryCondition DecodeMDQuery(const QString& text) {
    TMDQueryCondition condition;
    if (text.trimmed().isEmpty()) return condition;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) Damaged();
    const QJsonObject root = document.object();
    // A missing or non-numeric version becomes -1 and is refused like a foreign one.
    if (root.value(QStringLiteral("version")).toInt(-1) != QueryVersion) Damaged();
    const QJsonValue items = root.value(QStringLiteral("items"));
    if (!items.isArray() || items.toArray().size() > MDQueryMaxItems) Damaged();
    for (const QJsonValue& value : items.toArray()) {
        if (!value.isObject()) Damaged();
        const QJsonObject object = value.toObject();
        TMDQueryItem item;
        const QString join = object.value(QStringLiteral("join")).toString();
        // toString gives an empty string for a missing or non-string member, so this test catches
        // those too. The first item needs a join as well.
        if (join != QLatin1String("and") && join != QLatin1String("or")) Damaged();
        item.Or = join == QLatin1String("or");
        item.Field = object.value(QStringLiteral("field")).toString();
        if (item.Field.isEmpty()) Damaged();
        const QString op = object.value(QStringLiteral("op")).toString();
        const auto opAt = std::find_if(std::begin(OpNames), std::end(OpNames),
                                       [&](const char* name) { return op == QLatin1String(name); });
        if (opAt == std::end(OpNames)) Damaged();
        item.Op = TMDQueryOp(opAt - std::begin(OpNames));
        const QString type = object.value(QStringLiteral("type")).toString();
        const auto typeAt = std::find_if(std::begin(TypeNames), std::end(TypeNames),
                                         [&](const char* name) { return type == QLatin1String(name); });
        if (typeAt == std::end(TypeNames)) Damaged();
        item.Type = TMDQueryValueType(typeAt - std::begin(TypeNames));
        const QJsonValue ignoreCase = object.value(QStringLiteral("ignoreCase"));
        if (!ignoreCase.isBool()) Damaged();
        item.IgnoreCase = ignoreCase.toBool();
        const QJsonValue values = object.value(QStringLiteral("values"));
        if (!values.isArray()) Damaged();
        for (const QJsonValue& v : values.toArray()) {
            // Values travel as strings, so a bare JSON number is refused even for an integer item.
            // The type has to be decoded before this loop because it selects the form to check.
            if (!v.isString() || !ValueHasItsTypeForm(item.Type, v.toString())) Damaged();
            item.Values << v.toString();
        }
        // Stops an item such as "between" with one value or "isNull" with any, so users of a
        // decoded condition can index Values by operation.
        if (item.Values.size() != MDQueryValueCount(item.Op)) Damaged();
        condition.push_back(std::move(item));
    }
    return condition;
}
