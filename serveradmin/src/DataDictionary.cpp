#include "serveradmin/DataDictionary.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>

#include <QDomDocument>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

namespace {

const QString FieldsName = QStringLiteral("adoDBFields");

TField* F(TDataSet& dataSet, const char* name) {
    return dataSet.FieldByName(QString::fromLatin1(name));
}

// Well-formed, within the size and nesting limits; raises otherwise.
void CheckExport(const QByteArray& xml) {
    if (xml.size() > MaxERwinFileSize)
        throw EDataDictionaryError(SBadERwinFile + QStringLiteral(" Файл больше %1 МБ.").arg(MaxERwinFileSize >> 20));
    QXmlStreamReader reader(xml);
    // Element names are compared with their prefix: an export need not declare it.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MaxERwinDepth)
            throw EDataDictionaryError(SBadERwinFile +
                                       QStringLiteral(" Вложенность элементов больше %1.").arg(MaxERwinDepth));
        if (token == QXmlStreamReader::EndElement) --depth;
        // Entity declarations could expand to anything: an export has none.
        if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
            throw EDataDictionaryError(SBadERwinFile);
    }
    if (reader.hasError())
        throw EDataDictionaryError(SBadERwinFile + QStringLiteral(" Строка %1: %2")
                                                       .arg(reader.lineNumber())
                                                       .arg(reader.errorString()));
}

// The child elements of `parent` named `name`.
std::vector<QDomElement> Children(const QDomElement& parent, const QString& name) {
    std::vector<QDomElement> found;
    for (QDomElement child = parent.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name))
        found.push_back(child);
    return found;
}

// The elements at a path of names below `top`, in document order.
std::vector<QDomElement> AtPath(const QDomElement& top, const QStringList& names) {
    std::vector<QDomElement> level{top};
    for (const QString& name : names) {
        std::vector<QDomElement> next;
        for (const QDomElement& element : level)
            for (const QDomElement& child : Children(element, name))
                next.push_back(child);
        level = std::move(next);
    }
    return level;
}

// The value of the element's first child, when the element exists and has one.
bool FirstChildText(const QDomElement& element, QString& text) {
    if (element.isNull() || element.firstChild().isNull()) return false;
    text = element.firstChild().nodeValue();
    return true;
}

bool LocateExact(TDataSet& dataSet, const QString& name) {
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        if (F(dataSet, "NAME")->AsString() == name) return true;
    return false;
}

// The controls of the tables and their fields stay still while a whole dictionary changes.
class TControlsHeld {
public:
    TControlsHeld(TDataSet& tables, TDataSet& fields) : m_tables(tables), m_fields(fields) {
        m_tables.DisableControls();
        m_fields.DisableControls();
    }
    ~TControlsHeld() {
        m_fields.EnableControls();
        m_tables.EnableControls();
    }
    TControlsHeld(const TControlsHeld&) = delete;
    TControlsHeld& operator=(const TControlsHeld&) = delete;

private:
    TDataSet& m_tables;
    TDataSet& m_fields;
};

// One table as the database listed it.
struct TListedTable {
    QString name;
    bool fieldsListed; // false: the database did not say which fields it has
    QStringList fields;
    // The database's type of a field (its DDL text and the field type's code), by field name;
    // empty when the database did not say.
    std::map<QString, std::pair<QString, int>> types;
};

// "NAME<tab>DDL type<tab>type code" lines of a listing of field types.
std::map<QString, std::pair<QString, int>> FieldTypes(const QStringList& lines) {
    std::map<QString, std::pair<QString, int>> types;
    for (const QString& line : lines) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() < 3 || parts[0].isEmpty()) continue;
        bool number = false;
        const int code = parts[2].toInt(&number);
        types[parts[0]] = {parts[1], number ? code : 0};
    }
    return types;
}

// What a synchronisation does to one listed table.
struct TTablePlan {
    const TListedTable* listed;
    QString dictionaryName;      // the dictionary's spelling of the table; empty: a new table
    QStringList fieldSpellings;  // for each listed field, the dictionary's spelling; empty: new
    QStringList missingFields;   // the dictionary's fields the database does not list, in NUM order
};

bool ContainsName(const QStringList& names, const char* name) {
    return names.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
}

// The place in `names` of the name the database spells `listed`: the same spelling first, else
// the same name in another letter case, as an engine that folds unquoted names reports it
// (PostgreSQL in lower case). Each place answers once; -1 when none is left.
qsizetype MatchName(const QStringList& names, std::vector<bool>& taken, const QString& listed) {
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!taken[std::size_t(i)] && names[i].compare(listed, sensitivity) == 0) {
                taken[std::size_t(i)] = true;
                return i;
            }
    return -1;
}

// The dictionary's fields of the current table in NUM order.
QStringList FieldsInOrder(TDataSet& fields) {
    std::multimap<int, QString> byNumber;
    for (fields.First(); !fields.Eof(); fields.Next())
        byNumber.emplace(F(fields, "NUM")->AsInteger(), F(fields, "NAME")->AsString());
    QStringList names;
    for (const auto& [number, name] : byNumber)
        names << name;
    return names;
}

// How each listed table and its fields meet the dictionary's, which it reads without changing.
std::vector<TTablePlan> PlanSync(TCustomClientDataSet& tables, const std::vector<TListedTable>& listed) {
    QStringList described;
    for (tables.First(); !tables.Eof(); tables.Next())
        described << F(tables, "NAME")->AsString();
    std::vector<bool> tableTaken(std::size_t(described.size()), false);
    TDataSet* fields = DictionaryFields(tables);
    std::vector<TTablePlan> plans;
    for (const TListedTable& table : listed) {
        TTablePlan plan{&table, {}, {}, {}};
        const qsizetype at = MatchName(described, tableTaken, table.name);
        if (at >= 0) plan.dictionaryName = described[at];
        QStringList own;
        if (at >= 0 && LocateExact(tables, plan.dictionaryName)) own = FieldsInOrder(*fields);
        std::vector<bool> fieldTaken(std::size_t(own.size()), false);
        for (const QString& field : table.fields) {
            const qsizetype place = MatchName(own, fieldTaken, field);
            plan.fieldSpellings << (place >= 0 ? own[place] : QString());
        }
        if (table.fieldsListed)
            for (qsizetype i = 0; i < own.size(); ++i)
                if (!fieldTaken[std::size_t(i)]) plan.missingFields << own[i];
        plans.push_back(std::move(plan));
    }
    return plans;
}

void DeleteAllRows(TDataSet& dataSet) {
    dataSet.First();
    while (!dataSet.IsEmpty())
        dataSet.Delete();
}

} // namespace

void CreateDictionaryDataSet(TCustomClientDataSet& tables) {
    tables.Close();
    TFieldDefs& defs = tables.FieldDefs();
    defs.Clear();
    defs.Add(QStringLiteral("NAME"), TFieldType::ftString, 50);
    defs.Add(QStringLiteral("DESCR"), TFieldType::ftString, 250);
    defs.Add(QStringLiteral("KEYFIELD"), TFieldType::ftString, 40);
    for (const char* option : {"USEGUIDKEY", "USEPARTITIONS", "USEPERMISSIONS", "USEPOSTING"})
        defs.Add(QString::fromLatin1(option), TFieldType::ftSmallint);
    TFieldDefs& fields = defs.Add(FieldsName, TFieldType::ftDataSet).ChildDefs();
    fields.Add(QStringLiteral("NAME"), TFieldType::ftString, 50);
    fields.Add(QStringLiteral("DBTABLES_NAME"), TFieldType::ftString, 50);
    fields.Add(QStringLiteral("NUM"), TFieldType::ftSmallint);
    fields.Add(QStringLiteral("CAPTION"), TFieldType::ftString, 50);
    fields.Add(QStringLiteral("TYPE"), TFieldType::ftSmallint);
    fields.Add(QStringLiteral("DDLTYPE"), TFieldType::ftString, 50);
    tables.CreateDataSet();
}

TDataSet* DictionaryFields(TCustomClientDataSet& tables) {
    auto* field = dynamic_cast<TDataSetField*>(tables.FindField(FieldsName));
    return field ? field->NestedDataSet() : nullptr;
}

void ImportFromERwin(const QByteArray& xml, TCustomClientDataSet& tables) {
    CheckExport(xml);
    QDomDocument document;
    QString parseError;
    if (!document.setContent(xml, false, &parseError))
        throw EDataDictionaryError(SBadERwinFile + u' ' + parseError);
    const QDomElement top = document.documentElement();
    QString prefix;
    if (top.tagName().compare(QLatin1String("ERX:ERwin4"), Qt::CaseInsensitive) == 0)
        prefix = QStringLiteral("ERX:");
    else if (top.tagName().compare(QLatin1String("ERwin4"), Qt::CaseInsensitive) != 0)
        throw EDataDictionaryError(SBadERwinFile);
    const auto name = [&prefix](const char* base) -> QString { return prefix + QString::fromLatin1(base); };
    const std::vector<QDomElement> entities = AtPath(top, {name("Model"), name("Entity_Groups"), name("Entity")});
    if (entities.empty()) return;

    if (!tables.Active()) CreateDictionaryDataSet(tables);
    TDataSet* fields = DictionaryFields(tables);
    const TControlsHeld held(tables, *fields);
    for (tables.First(); !tables.IsEmpty();)
        DeleteDictionaryTable(tables);
    for (const QDomElement& entity : entities) {
        tables.Append();
        QString tableName = entity.attribute(QStringLiteral("Name"));
        FirstChildText(entity.firstChildElement(name("EntityProps")).firstChildElement(name("Physical_Name")),
                       tableName);
        F(tables, "NAME")->SetAsString(tableName);
        F(tables, "DESCR")->SetAsString(entity.attribute(QStringLiteral("Name")));
        tables.Post();
        const std::vector<QDomElement> attributes = AtPath(entity, {name("Attribute_Groups"), name("Attribute")});
        for (std::size_t j = 0; j < attributes.size(); ++j) {
            const QDomElement props = attributes[j].firstChildElement(name("AttributeProps"));
            if (props.isNull()) continue;
            QString fieldName;
            // An attribute without a name is no field; the import goes on with the next.
            if (!FirstChildText(props.firstChildElement(name("Name")), fieldName) || fieldName.isEmpty())
                continue;
            QString caption = fieldName;
            FirstChildText(props.firstChildElement(name("Definition")), caption);
            FirstChildText(props.firstChildElement(name("Physical_Name")), fieldName);
            fields->Append();
            F(*fields, "NAME")->SetAsString(fieldName);
            F(*fields, "DBTABLES_NAME")->SetAsString(tableName);
            F(*fields, "NUM")->SetAsInteger(int(j + 1));
            F(*fields, "CAPTION")->SetAsString(caption);
            fields->Post();
        }
    }
    tables.MergeChangeLog();
    tables.First();
}

bool SyncWithDatabase(TCustomClientDataSet& tables, const QString& tableMethod, const TDictionaryListing& listing,
                      const TDictionaryProgress& progress, const TDictionaryRemovalQuestion& askRemoval) {
    QStringList tableNames;
    if (!listing(tableMethod, QString(), tableNames)) return false;
    tableNames.removeAll(QString());
    // Everything is asked of the database before anything changes: a listing that fails half-way
    // leaves the dictionary as it was.
    std::vector<TListedTable> listed;
    for (int t = 0; t < tableNames.size(); ++t) {
        if (progress) progress(t, int(tableNames.size()), tableNames[t]);
        TListedTable table{tableNames[t], false, {}, {}};
        table.fieldsListed = listing(QStringLiteral("GetFieldNames"), table.name, table.fields);
        table.fields.removeAll(QString());
        if (!table.fieldsListed) table.fields.clear();
        // A server that cannot say the types leaves the added fields without them.
        if (QStringList types;
            table.fieldsListed && listing(QStringLiteral("GetFieldTypes"), table.name, types))
            table.types = FieldTypes(types);
        listed.push_back(std::move(table));
    }

    if (!tables.Active()) CreateDictionaryDataSet(tables);
    TDataSet* fields = DictionaryFields(tables);
    std::vector<TTablePlan> plans = PlanSync(tables, listed);
    QStringList removedTables;
    for (tables.First(); !tables.Eof(); tables.Next())
        removedTables << F(tables, "NAME")->AsString();
    for (const TTablePlan& plan : plans)
        removedTables.removeOne(plan.dictionaryName);
    QStringList removals;
    for (const QString& table : removedTables)
        removals << QStringLiteral("таблица «%1» со всеми полями").arg(table);
    for (const TTablePlan& plan : plans)
        if (!plan.missingFields.isEmpty())
            removals << QStringLiteral("в таблице «%1»: %2").arg(plan.dictionaryName, plan.missingFields.join(u", "));
    const bool remove = removals.isEmpty() || !askRemoval || askRemoval(removals);

    const TControlsHeld held(tables, *fields);
    for (const TTablePlan& plan : plans) {
        const TListedTable& table = *plan.listed;
        if (plan.dictionaryName.isEmpty()) {
            tables.Append();
            F(tables, "NAME")->SetAsString(table.name);
            F(tables, "DESCR")->SetAsString(table.name);
            if (!table.fields.isEmpty()) F(tables, "KEYFIELD")->SetAsString(table.fields.first());
            if (ContainsName(table.fields, "PARTITION")) F(tables, "USEPARTITIONS")->SetAsInteger(1);
            if (ContainsName(table.fields, "POSTID")) F(tables, "USEPOSTING")->SetAsInteger(1);
            if (ContainsName(table.fields, "OWNER")) F(tables, "USEPERMISSIONS")->SetAsInteger(1);
            tables.Post();
        } else if (!LocateExact(tables, plan.dictionaryName)) {
            continue;
        }
        // A table whose fields the database did not list keeps them as they are.
        if (!table.fieldsListed) continue;
        const QString owner = F(tables, "NAME")->AsString();
        std::map<QString, int> numbers; // the dictionary's spelling → its place
        for (int k = 0; k < table.fields.size(); ++k) {
            const QString& spelling = plan.fieldSpellings[k];
            if (!spelling.isEmpty()) {
                numbers[spelling] = k + 1;
                continue;
            }
            fields->Append();
            F(*fields, "NUM")->SetAsInteger(k + 1);
            F(*fields, "NAME")->SetAsString(table.fields[k]);
            F(*fields, "DBTABLES_NAME")->SetAsString(owner);
            F(*fields, "CAPTION")->SetAsString(table.fields[k]);
            if (const auto type = table.types.find(table.fields[k]); type != table.types.end()) {
                F(*fields, "DDLTYPE")->SetAsString(type->second.first);
                F(*fields, "TYPE")->SetAsInteger(type->second.second);
            }
            fields->Post();
        }
        // Fields the database no longer has go, or, kept, follow the database's in their order.
        int next = int(table.fields.size());
        for (const QString& missing : plan.missingFields) {
            if (remove) {
                if (LocateExact(*fields, missing)) fields->Delete();
            } else {
                numbers[missing] = ++next;
            }
        }
        // Only a number that changes is written: a second run leaves no pending change.
        for (const auto& [name, number] : numbers) {
            if (!LocateExact(*fields, name) || F(*fields, "NUM")->AsInteger() == number) continue;
            fields->Edit();
            F(*fields, "NUM")->SetAsInteger(number);
            fields->Post();
        }
    }
    if (remove)
        for (const QString& table : removedTables)
            if (LocateExact(tables, table)) DeleteDictionaryTable(tables);
    tables.First();
    return true;
}

void DeleteDictionaryTable(TCustomClientDataSet& tables) {
    if (tables.IsEmpty()) return;
    if (TDataSet* fields = DictionaryFields(tables)) DeleteAllRows(*fields);
    tables.Delete();
}

QStringList DictionaryFieldNames(TCustomClientDataSet& tables) {
    std::map<int, QStringList> byNumber;
    TDataSet* fields = DictionaryFields(tables);
    if (!fields || !tables.Active() || tables.IsEmpty()) return {};
    for (fields->First(); !fields->Eof(); fields->Next())
        byNumber[F(*fields, "NUM")->AsInteger()] << F(*fields, "NAME")->AsString();
    QStringList names;
    for (const auto& [number, atNumber] : byNumber)
        names << atNumber;
    return names;
}
