/*
 * Imports an XML file in one of two ways: as a script of INSERT statements or straight into open
 * datasets. Both parse the file into an XmlNode tree and walk it recursively, with a Mapping
 * saying which element goes to which table or dataset. In both, an element's child count helps
 * decide whether it is a field or a nested record. The script side links rows by generated keys,
 * while the dataset side posts the outer record before it starts a nested one.
 */
#include "srvcore/XMLUtils.h"

#include "XmlTree.h"

#include <corelib/Filer.h>
#include <corelib/GuidForms.h>
#include <dataset/DataSet.h>
#include <dataset/SqlQuoting.h>
#include <variant/SysUtils.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>

namespace {

// element=target pairs; names compare ignoring case, the first pair of a name counts.
class Mapping {
public:
    // Items without "=" or with nothing before it are skipped. "A=T1, B=" gives A the target T1
    // and B an empty target, which callers treat differently from a name that is not listed at
    // all.
    explicit Mapping(const QString& text) {
        for (const QString& item : text.split(u',')) {
            const qsizetype eq = item.indexOf(u'=');
            if (eq > 0) m_pairs.emplace_back(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
        }
    }
    std::optional<QString> Find(const QString& name) const {
        for (const auto& [element, target] : m_pairs)
            if (element.compare(name, Qt::CaseInsensitive) == 0) return target;
        return std::nullopt;
    }

private:
    std::vector<std::pair<QString, QString>> m_pairs;
};

QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Не удалось открыть файл '%1': %2").arg(fileName, file.errorString()));
    return file.readAll();
}

// Empty text becomes NULL, so an empty string is never written as ''.
QString LiteralOrNull(const QString& text) {
    return text.isEmpty() ? QStringLiteral("NULL") : SqlQuotedString(text);
}

// The columns and values of the row being collected.
struct Row {
    QStringList Columns;
    QStringList Values;
    void Clear() {
        Columns.clear();
        Values.clear();
    }
};

class InsertScript {
public:
    // The key column and the file name, stripped of its folder, are quoted once here. The parent
    // column stays raw and is quoted in WriteRow, where it is needed only for rows with a parent.
    InsertScript(const QString& fileName, const QString& mapping, const QString& keyColumn,
                 const QString& parentColumn)
        : m_mapping(mapping), m_keyColumn(SqlQuotedName(keyColumn)), m_parentColumn(parentColumn),
          m_file(SqlQuotedString(QFileInfo(fileName).fileName())) {}

    QString Document(const XmlNode& root) {
        const std::optional<QString> table = m_mapping.Find(root.Name);
        // An unlisted root yields an empty script, whatever lies below it.
        if (!table) return QString();
        Row row;
        return Segment(root, *table, row, QString());
    }

private:
    // The row is passed by reference so that a recursive call for the same table can go on filling
    // it. parentKey is the key of the enclosing row, or empty when there is none.
    QString Segment(const XmlNode& element, const QString& table, Row& row, const QString& parentKey) {
        QString text;
        QString rowKey;
        for (const XmlNode& child : element.Children) {
            if (child.IsText) continue;
            // An element without children adds no column at all, so the column is missing from the
            // statement instead of being NULL.
            if (child.Children.empty()) continue;
            // Rows written from here on carry the new id until the next such element. It is set
            // before the mapping is consulted, so the element need not be mapped.
            if (child.Name == u"EDI_DC40") m_documentGuid = CreateGUIDStr();
            // Two or more children make a segment; one child makes a field. <A><B>5</B></A> is
            // therefore column A with the value '5', not a segment A.
            if (child.Children.size() > 1) {
                if (!row.Columns.isEmpty() && !table.isEmpty())
                    rowKey = WriteRow(table, row, parentKey, text);
                const std::optional<QString> nested = m_mapping.Find(child.Name);
                // An unlisted segment is dropped with everything below it.
                if (!nested) continue;
                if (!nested->isEmpty()) {
                    // Still filled only when the current segment has no table; without this its
                    // fields would leak into the nested row.
                    row.Clear();
                    text += Segment(child, *nested, row, rowKey) + QStringLiteral("\r\n");
                    continue;
                }
            }
            if (child.Attributes.empty()) {
                row.Columns << SqlQuotedName(child.Name);
                row.Values << LiteralOrNull(child.Text());
            } else {
                for (const auto& [name, value] : child.Attributes) {
                    row.Columns << SqlQuotedName(name);
                    row.Values << LiteralOrNull(value);
                }
            }
            if (child.Children.size() > 1) text += Segment(child, table, row, parentKey);
        }
        // A row with no table to go to (fields of a segment mapped to no table) is not written.
        if (!row.Columns.isEmpty() && !table.isEmpty()) WriteRow(table, row, parentKey, text);
        return text;
    }

    // Appends the statement of the collected row, empties it and answers the row's key.
    QString WriteRow(const QString& table, Row& row, const QString& parentKey, QString& text) {
        // Column and value go to the front together, since the two lists are matched by position.
        if (!parentKey.isEmpty()) {
            row.Columns.prepend(SqlQuotedName(m_parentColumn));
            row.Values.prepend(SqlQuotedString(parentKey));
        }
        const QString key = CreateGUIDStr();
        // One arg call fills all the places in a single pass, so a value that itself contains "%1"
        // is left as it is. Chained calls would substitute inside it.
        text += QStringLiteral("INSERT INTO %1 (%2,IDOCFILE,EDIDOC, %3)\r\n   VALUES (%4,%5,%6, %7);\r\n")
                    .arg(SqlQuotedName(table, {.Qualified = true}), m_keyColumn, row.Columns.join(QStringLiteral(", ")),
                         SqlQuotedString(key), m_file, SqlQuotedString(m_documentGuid),
                         row.Values.join(QStringLiteral(", ")));
        row.Clear();
        return key;
    }

    Mapping m_mapping;
    QString m_keyColumn;
    QString m_parentColumn;
    QString m_file;
    QString m_documentGuid;
};

class DataSetFiller {
public:
    DataSetFiller(const std::vector<TDataSet*>& dataSets, const QString& mapping)
        : m_dataSets(dataSets), m_mapping(mapping) {}

    void Document(const XmlNode& root) {
        // Unlike the script, an unlisted root falls back to its own name as the dataset name.
        const std::optional<QString> target = m_mapping.Find(root.Name);
        Record(root, target ? *target : root.Name, true);
    }

private:
    TDataSet* Find(const QString& target) const {
        if (target.isEmpty()) return nullptr;
        // Dataset names compare case-sensitively, although element names in the mapping do not.
        // Null entries in the list are passed over.
        for (TDataSet* dataSet : m_dataSets)
            if (dataSet && dataSet->Name() == target) return dataSet;
        return nullptr;
    }

    // Called only once there is data to store, so an element that merely groups others needs no
    // dataset.
    static TDataSet* Require(TDataSet* dataSet, const QString& target, const QString& element) {
        if (!dataSet)
            throw EXMLImportError(
                QStringLiteral("Нет набора данных '%1' для данных элемента '%2'").arg(target, element));
        return dataSet;
    }

    // The dataset ready for a field to be set: a record posted before a nested one is edited
    // again, so that the fields after the nested record still reach it.
    static TField* FieldToSet(TDataSet* dataSet, const QString& name) {
        TField* field = dataSet->FieldByName(name);
        if (dataSet->State() == TDataSetState::dsBrowse) dataSet->Edit();
        return field;
    }

    static void SetElementField(TDataSet* dataSet, const QString& name, const QString& text) {
        TField* field = FieldToSet(dataSet, name);
        const TFieldType type = field->DataType();
        if (type != TFieldType::ftFloat && type != TFieldType::ftCurrency) {
            field->SetAsString(text);
        } else if (text.isEmpty()) {
            field->Clear();
        } else {
            // Either a comma or a dot may mark the decimals: with a comma as the separator, both
            // "12.5" and "12,5" reach StrToFloat as "12,5".
            QString number = text;
            const QChar separator = FormatSettings().DecimalSeparator;
            number.replace(u',', separator).replace(u'.', separator);
            field->SetAsFloat(StrToFloat(number));
        }
    }

    // newRecord is false when the walk goes deeper but the fields still belong to the record
    // already begun.
    void Record(const XmlNode& element, const QString& target, bool newRecord) {
        TDataSet* dataSet = Find(target);
        if (newRecord && dataSet) dataSet->Append();
        for (const XmlNode& child : element.Children) {
            if (child.IsText) continue;
            if (child.Attributes.empty() && child.Children.size() > 1) {
                const std::optional<QString> mapped = m_mapping.Find(child.Name);
                // Here an empty target counts as no mapping, and the element's own name is used.
                const QString nested = mapped && !mapped->isEmpty() ? *mapped : child.Name;
                // The outer record is posted before the nested one is appended. A dataset already
                // in browse state has nothing to post.
                if (dataSet && (dataSet->State() == TDataSetState::dsInsert ||
                                dataSet->State() == TDataSetState::dsEdit))
                    dataSet->Post();
                Record(child, nested, true);
                continue;
            }
            if (child.Attributes.empty()) {
                SetElementField(Require(dataSet, target, child.Name), child.Name, child.Text());
            } else {
                for (const auto& [name, value] : child.Attributes) {
                    TDataSet* into = Require(dataSet, target, child.Name);
                    into->Append();
                    TField* field = into->FieldByName(name);
                    if (value.isEmpty())
                        field->Clear();
                    else
                        field->SetAsString(value);
                }
            }
            // Only an element with attributes gets here with more than one child; the others were
            // handled as nested records above.
            if (child.Children.size() > 1) Record(child, target, false);
        }
    }

    // A reference, so the caller's list must outlive the filler.
    const std::vector<TDataSet*>& m_dataSets;
    Mapping m_mapping;
};

} // namespace

QString XMLToInsertSQL(const QString& fileName, const QString& mapping, const QString& keyColumn,
                       const QString& parentColumn) {
    // The bytes are taken as ISO-8859-5 whatever the declaration says; XMLToDataSets lets the
    // declaration decide.
    const XmlNode root = ParseXmlText(Iso88595ToStr(ReadFile(fileName)), fileName);
    return InsertScript(fileName, mapping, keyColumn, parentColumn).Document(root);
}

QString XMLToDataSets(const QString& fileName, const std::vector<TDataSet*>& dataSets,
                      const QString& mapping) {
    const XmlNode root = ParseXmlBytes(ReadFile(fileName), fileName);
    DataSetFiller(dataSets, mapping).Document(root);
    return QString();
}
