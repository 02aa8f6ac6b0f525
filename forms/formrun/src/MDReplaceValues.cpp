// The value list and formula lines of find and replace (MDReplaceValues.h).

#include "formrun/MDReplaceValues.h"

#include "FormulaScope.h"
#include "formrun/FormRunUtils.h"

#include <coreui/QzDialogs.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <script/DCScripter.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString DamagedList = QStringLiteral("Список замен в файле настроек поврежден");

// The ID field of the dataset (its key field), empty when it has none.
QString IDFieldOf(const TDataSet& dataSet) {
    // Other kinds of dataset give an empty name, which switches off the protection of the ID field
    // below.
    if (const auto* ado = dynamic_cast<const TQzADOClientDataSet*>(&dataSet)) return ado->IDFieldName();
    return QString();
}

// Names formulas must not write to. An empty idField is tested first so that it cannot match
// anything.
bool IsSystemFieldName(const QString& name, const QString& idField) {
    return (!idField.isEmpty() && name.compare(idField, Qt::CaseInsensitive) == 0) || name == u"POSTID" ||
           name == u"OWNER" || name == u"PARTITION";
}

} // namespace

bool TMDReplaceValues::IsEmpty() const {
    // Any value makes the set non-empty, even an unchecked one, while blank formula lines do not
    // count.
    if (!Values.empty()) return false;
    for (const QString& line : Formulas)
        if (!line.trimmed().isEmpty()) return false;
    return true;
}

void TMDReplaceValues::Clear() {
    Values.clear();
    Formulas.clear();
}

// The key names and version 1 are a contract with LoadReplaceValueList: changing either here alone
// makes stored lists fail to load or lose values.
QByteArray SaveReplaceValueList(const std::vector<TMDReplaceValue>& values) {
    QJsonArray items;
    for (const TMDReplaceValue& value : values)
        items.append(QJsonObject{{QStringLiteral("checked"), value.Checked},
                                 {QStringLiteral("field"), value.Field},
                                 {QStringLiteral("value"), value.Value},
                                 {QStringLiteral("display"), value.DisplayText},
                                 {QStringLiteral("k"), value.FromDictionary ? 1 : 0},
                                 {QStringLiteral("dbfield"), value.DbField}});
    return QJsonDocument(QJsonObject{{QStringLiteral("v"), 1}, {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}

std::vector<TMDReplaceValue> LoadReplaceValueList(const QByteArray& bytes) {
    std::vector<TMDReplaceValue> values;
    // No bytes means nothing was saved, which is an empty list and not damage.
    if (bytes.isEmpty()) return values;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) throw EReadError(DamagedList);
    const QJsonObject root = document.object();
    // A missing version reads as 0 and is refused like a wrong one.
    if (root.value(QStringLiteral("v")).toInt() != 1 || !root.value(QStringLiteral("items")).isArray())
        throw EReadError(DamagedList);
    for (const QJsonValue& entry : root.value(QStringLiteral("items")).toArray()) {
        // One bad entry rejects the whole list, so the caller never works with part of it.
        if (!entry.isObject()) throw EReadError(DamagedList);
        const QJsonObject item = entry.toObject();
        TMDReplaceValue value;
        // Missing members get defaults rather than an error. An item holding only a field name
        // loads as checked with an empty value, which ApplyReplaceValues turns into clearing that
        // field.
        value.Checked = item.value(QStringLiteral("checked")).toBool(true);
        value.Field = item.value(QStringLiteral("field")).toString();
        value.Value = item.value(QStringLiteral("value")).toString();
        value.DisplayText = item.value(QStringLiteral("display")).toString();
        value.FromDictionary = item.value(QStringLiteral("k")).toInt() != 0;
        value.DbField = item.value(QStringLiteral("dbfield")).toString();
        values.push_back(value);
    }
    return values;
}

// Listed values are written first and formulas after them, so a formula for the same field wins.
// An exception stops in the middle, and nothing here takes back fields already changed.
void ApplyReplaceValues(const TMDReplaceValues& values, TDataSet& dataSet, TMDBrowserItems& items,
                        const QString& rowCaption) {
    const QString idField = IDFieldOf(dataSet);
    for (const TMDReplaceValue& value : values.Values) {
        if (!value.Checked) continue;
        TField* field = dataSet.FindField(value.Field);
        // A field that is unknown or is the ID is passed over silently, whereas an unknown field
        // in a formula asks the user.
        if (!field || (!idField.isEmpty() && value.Field.compare(idField, Qt::CaseInsensitive) == 0))
            continue;
        // With Field CITY and DbField CITY_ID, CITY gets the shown name and CITY_ID the key. If
        // both name the same field, only the key is written; if DbField is empty or not found,
        // only the shown name is.
        if (value.FromDictionary) {
            // A dictionary column without an expression has no second field to receive the key.
            TField* keyField = value.DbField.isEmpty() ? nullptr : dataSet.FindField(value.DbField);
            // A column that holds the key itself takes the key, never the shown name.
            if (keyField != field) field->SetAsString(value.DisplayText);
            if (keyField) keyField->SetAsString(value.Value);
        } else if (value.Value.isEmpty()) {
            // An empty text clears the field instead of storing an empty string.
            field->Clear();
        } else {
            field->SetAsString(value.Value);
        }
    }
    // Kept alive for the whole loop, since every line is evaluated within it; it also ends when a
    // line throws.
    const TFormulaScope scope(items, &dataSet);
    for (const QString& line : values.Formulas) {
        // Only a semicolon in the very first position disables a line.
        if (line.startsWith(u';')) continue;
        // The first equals sign splits the line, so PRICE=QTY=1 assigns the result of QTY=1 to
        // PRICE. Lines without the sign, or with nothing before it, are ignored.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString name = line.left(eq).trimmed();
        if (name.isEmpty() || IsSystemFieldName(name, idField)) continue;
        TField* field = dataSet.FindField(name);
        if (!field) {
            // Yes stops the whole replacement through a silent EAbort; No skips just this line.
            if (WarningYesNoMsg(RSMDReplaceFieldNotFound.arg(name), btNo)) throw EAbort(QString());
            continue;
        }
        try {
            field->SetValue(items.FormulaScripter().Evaluate(line.mid(eq + 1)));
        } catch (const EAbort&) {
            // Caught ahead of Exception so that a deliberate abort passes unchanged and is not
            // wrapped as a formula error.
            throw;
        } catch (const Exception& e) {
            throw EMDReplaceError(RSMDReplaceFormulaFailed.arg(rowCaption, name, e.Message()));
        }
    }
}
