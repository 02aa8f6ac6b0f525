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
                      const TDictionaryProgress& progress) {
    QStringList tableNames;
    if (!listing(tableMethod, QString(), tableNames)) return false;
    tableNames.removeAll(QString());
    if (!tables.Active()) CreateDictionaryDataSet(tables);
    TDataSet* fields = DictionaryFields(tables);
    const TControlsHeld held(tables, *fields);
    const auto contains = [](const QStringList& names, const char* name) {
        return names.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
    };
    for (int t = 0; t < tableNames.size(); ++t) {
        const QString& table = tableNames[t];
        if (progress) progress(t, int(tableNames.size()), table);
        QStringList fieldNames;
        if (!listing(QStringLiteral("GetFieldNames"), table, fieldNames)) fieldNames.clear();
        fieldNames.removeAll(QString());
        if (!LocateExact(tables, table)) {
            tables.Append();
            F(tables, "NAME")->SetAsString(table);
            F(tables, "DESCR")->SetAsString(table);
            if (!fieldNames.isEmpty()) F(tables, "KEYFIELD")->SetAsString(fieldNames.first());
            if (contains(fieldNames, "PARTITION")) F(tables, "USEPARTITIONS")->SetAsInteger(1);
            if (contains(fieldNames, "POSTID")) F(tables, "USEPOSTING")->SetAsInteger(1);
            if (contains(fieldNames, "OWNER")) F(tables, "USEPERMISSIONS")->SetAsInteger(1);
            tables.Post();
        }
        for (int k = 0; k < fieldNames.size(); ++k) {
            if (LocateExact(*fields, fieldNames[k])) continue;
            fields->Append();
            F(*fields, "NUM")->SetAsInteger(k + 1);
            F(*fields, "NAME")->SetAsString(fieldNames[k]);
            F(*fields, "DBTABLES_NAME")->SetAsString(table);
            F(*fields, "CAPTION")->SetAsString(fieldNames[k]);
            fields->Post();
        }
        for (fields->First(); !fields->Eof();) {
            const qsizetype at = fieldNames.indexOf(F(*fields, "NAME")->AsString());
            if (at < 0) {
                fields->Delete();
                continue;
            }
            // Only a number that changes is written: a second run leaves no pending change.
            if (F(*fields, "NUM")->AsInteger() != int(at + 1)) {
                fields->Edit();
                F(*fields, "NUM")->SetAsInteger(int(at + 1));
                fields->Post();
            }
            fields->Next();
        }
    }
    for (tables.First(); !tables.Eof();) {
        if (tableNames.contains(F(tables, "NAME")->AsString()))
            tables.Next();
        else
            DeleteDictionaryTable(tables);
    }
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
