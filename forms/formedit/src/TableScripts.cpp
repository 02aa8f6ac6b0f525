/*
 * Generates the SELECT, INSERT, UPDATE and DELETE statements of a table document from its
 * settings. TableScriptInputOf gathers them from the node, the loaded table list and the lookup
 * nodes into a plain structure, and the rest works on that structure alone. GenerateTableScripts
 * first checks the settings, then has BuildTableScriptPieces assemble the fragments, joins the
 * filter conditions to them and replaces the statements that are not protected. Settings or names
 * that cannot be used end in ETableScriptError, thrown before any statement is replaced.
 */
#include "formedit/TableScripts.h"

#include "formedit/MDTablesList.h"

#include <adokit/SQLDialects.h>
#include <catalog/MDColumns.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/QzParams.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>
#include <dataset/Fields.h>
#include <dataset/SqlQuoting.h>

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// The semicolons at both ends let IsSystemOrKey search for a whole name between separators.
const QString SystemColumns = QStringLiteral(";POSTID;PARTITION;OWNER;");
const QString IgnoreDefUpdCondParam = QStringLiteral("_IgnoreDefUpdCond_");

// Writes names into SQL by the quoting rule of one dialect, so that a script is quoted alike
// throughout.
class TNames {
public:
    explicit TNames(int dialect) : m_dialect(dialect), m_quoting(TableScriptNameQuoting(dialect)) {}

    // The quoting error is rethrown as ETableScriptError, the type used for the other refusals
    // here.
    QString Name(const QString& name) const {
        try {
            return SqlQuotedName(name, m_quoting);
        } catch (const EDatabaseError&) {
            throw ETableScriptError(QStringLiteral("Недопустимое имя в тексте SQL: \"%1\".").arg(name));
        }
    }
    // B(x): a table name, bracketed in dialects 0 and 1.
    QString Table(const QString& name) const {
        TSQLSyntaxParams syntax;
        syntax.SetMode(m_dialect);
        return syntax.IncludeBrackets(Name(name));
    }

private:
    int m_dialect;
    TSqlNameQuoting m_quoting;
};

// The field as the table spells it; the name itself when the table's fields are unknown.
QString TableField(const QStringList& fields, const QString& field, const QString& table) {
    // No known fields means the table is not in the loaded list, so the spelling is taken on trust
    // instead of refused.
    if (fields.isEmpty()) return field;
    for (const QString& known : fields)
        if (known.compare(field, Qt::CaseInsensitive) == 0) return known;
    throw ETableScriptError(QStringLiteral("Поле \"%1\" не найдено в таблице \"%2\".").arg(field, table));
}

// A parameter name stands bare after the colon and cannot be quoted, so it has stricter rules than
// a field name.
QString Parameter(const QString& name) {
    if (!IsPlainIdentifier(name))
        throw ETableScriptError(
            QStringLiteral("Имя поля \"%1\" не годится для имени параметра: допустимы латинские буквы, цифры и "
                           "\"_\".")
                .arg(name));
    return u':' + name;
}

// With the key ID the list is ";POSTID;PARTITION;OWNER;ID;": id is found, while OWN is not,
// because ";OWN;" does not occur.
bool IsSystemOrKey(const QString& field, const QString& key) {
    const QString listed = SystemColumns + key.toUpper() + u';';
    return listed.contains(u';' + field.toUpper() + u';');
}

// A colon followed by a plain identifier, such as :City, stays a query parameter and skips the
// template's pattern. Other text is put into the pattern and quoted as a literal, so ":a b" is a
// string.
QString ConditionValue(const QString& value, const TFilterTemplate& pattern) {
    if (value.startsWith(u':') && IsPlainIdentifier(value.mid(1))) return value;
    return SqlQuotedString(QString(pattern.ValuePattern).replace(QStringLiteral("%1"), value));
}

QString ConditionSql(const TFilterCondition& item, const TNames& names) {
    // Checked before the number is used to fetch a template and cast to the enumeration.
    if (item.Template < 0 || item.Template >= FilterTemplateCount)
        throw ETableScriptError(QStringLiteral("Неизвестный вид условия: %1.").arg(item.Template));
    QString field = item.FieldName;
    QString prefix;
    // The alias is split off so that it is not quoted as part of the name, and put back in front
    // of the quoted field.
    if (field.startsWith(QStringLiteral("D."), Qt::CaseInsensitive)) {
        prefix = QStringLiteral("D.");
        field = field.mid(2);
    }
    // Ignoring case wraps both sides in UPPER. Field D.Name equal to :N becomes UPPER(D.Name) =
    // UPPER(:N), with Name quoted as the dialect requires.
    const bool ignoreCase = (item.Options & cfoIgnoreCase) != 0;
    auto wrap = [ignoreCase](const QString& text) {
        return ignoreCase ? QStringLiteral("UPPER(%1)").arg(text) : text;
    };
    TFilterBuilder templates;
    const TFilterTemplate& pattern = templates.Template(item.Template);
    const QString lhs = wrap(prefix + names.Name(field));
    const QString value = wrap(ConditionValue(item.Value, pattern));
    switch (TFilterTemplateNumber(item.Template)) {
    case ftEqual:
    case ftTextEqual: return lhs + QStringLiteral(" = ") + value;
    case ftNotEqual:
    case ftTextNotEqual: return lhs + QStringLiteral(" <> ") + value;
    case ftLess: return lhs + QStringLiteral(" < ") + value;
    case ftLessOrEqual: return lhs + QStringLiteral(" <= ") + value;
    case ftGreater: return lhs + QStringLiteral(" > ") + value;
    case ftGreaterOrEqual: return lhs + QStringLiteral(" >= ") + value;
    case ftBetween:
        return lhs + QStringLiteral(" BETWEEN ") + value + QStringLiteral(" AND ") +
               wrap(ConditionValue(item.Value2, pattern));
    // The null tests are built without the UPPER wrapping and ignore the value.
    case ftIsNull: return prefix + names.Name(field) + QStringLiteral(" IS NULL");
    case ftIsNotNull: return prefix + names.Name(field) + QStringLiteral(" IS NOT NULL");
    case ftTextBegins:
    case ftTextContains:
    case ftTextEnds: return lhs + QStringLiteral(" LIKE ") + value;
    case ftTextNotContains: return lhs + QStringLiteral(" NOT LIKE ") + value;
    // Ruled out by the range check above.
    case FilterTemplateCount: break;
    }
    return QString();
}

// Conditions name the node's data fields only ("D." before them in the select set).
void CheckConditionFields(const TTableScriptInput& in) {
    QStringList fields;
    for (const TTableScriptColumn& column : in.Columns)
        if (column.Kind == ctDataField) fields << column.SQLExpression;
    for (int kind = tckSelect; kind <= tckDelete; ++kind)
        for (const TFilterCondition& item : in.Conditions[size_t(kind)]) {
            QString field = item.FieldName;
            // Only the SELECT gives the table the alias D, so the prefix is accepted in that set
            // alone.
            if (kind == tckSelect && field.startsWith(QStringLiteral("D."), Qt::CaseInsensitive)) field = field.mid(2);
            if (!fields.contains(field, Qt::CaseInsensitive))
                throw ETableScriptError(
                    QStringLiteral("Условие на поле \"%1\", которого нет среди полей формы.").arg(item.FieldName));
        }
}

bool Named(const QStringList& names, const QString& name) {
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

} // namespace

// Reports the first problem found: the table, then its key field, then the lookup columns in
// order. For a column the result also carries its index.
std::optional<TTableScriptProblem> TableScriptSettingsProblem(const TTableScriptInput& in) {
    using Setting = TTableScriptSetting;
    if (in.Table.trimmed().isEmpty()) return TTableScriptProblem{Setting::Table, QStringLiteral("Укажите таблицу БД.")};
    // A table missing from the list is a problem only if the list has been loaded and has rows.
    if (in.TablesKnown && !in.TableListed)
        return TTableScriptProblem{
            Setting::Table,
            QStringLiteral("Таблица \"%1\" не найдена в базе данных \"%2\".").arg(in.Table, in.Connection)};
    if (in.KeyField.trimmed().isEmpty())
        return TTableScriptProblem{Setting::KeyField, QStringLiteral("Укажите ключевое поле таблицы.")};
    // Without known fields the key cannot be checked and is accepted.
    if (!in.TableFields.isEmpty() && !Named(in.TableFields, in.KeyField))
        return TTableScriptProblem{
            Setting::KeyField,
            QStringLiteral("Ключевое поле \"%1\" не найдено в таблице \"%2\".").arg(in.KeyField, in.Table)};
    for (int i = 0; i < int(in.Columns.size()); ++i) {
        const TTableScriptColumn& column = in.Columns[size_t(i)];
        // Lookup settings matter to view columns and to dictionary list columns whose source is a
        // table; others pass unchecked.
        if (!column.LookupIsTable || (column.Kind != ctView && !column.DictionaryList)) continue;
        const QString caption = column.Caption.isEmpty() ? column.Name : column.Caption;
        if (column.LookupKeyField.trimmed().isEmpty())
            return TTableScriptProblem{Setting::LookupKeyField,
                                       QStringLiteral("Колонка \"%1\": не указано ключевое поле источника строк \"%2\".")
                                           .arg(caption, column.LookupCaption),
                                       i};
        if (!column.LookupNames.isEmpty() && !Named(column.LookupNames, column.LookupKeyField))
            return TTableScriptProblem{Setting::LookupKeyField,
                                       QStringLiteral("Колонка \"%1\": в источнике строк \"%2\" нет поля \"%3\".")
                                           .arg(caption, column.LookupCaption, column.LookupKeyField.trimmed()),
                                       i};
    }
    return std::nullopt;
}

TSqlNameQuoting TableScriptNameQuoting(int dialect) {
    TSqlNameQuoting quoting;
    // Dialects 0 and 1 get no quote character; TNames::Table brackets the table names there
    // instead.
    if (dialect <= 1) quoting.Quote.clear();
    return quoting;
}

int TableScriptDialect(const TTableScriptInput& input) {
    return GeneratedSQLDialect(input.Dialect, input.Engine);
}

TTableScriptPieces BuildTableScriptPieces(const TTableScriptInput& in) {
    const int dialect = TableScriptDialect(in);
    const TNames names(dialect);
    TSQLSyntaxParams syntax;
    syntax.SetMode(dialect);
    // These flags come from the table's row in the list, so they count only if that row was found.
    const bool partitions = in.TableListed && in.UsePartitions;
    const bool posting = in.TableListed && in.UsePosting;
    // Both permissions and posting need the OWNER column.
    const bool owner = in.TableListed && (in.UsePermissions || in.UsePosting);
    const QString T = names.Table(in.Table);
    const QString K = names.Name(TableField(in.TableFields, in.KeyField, in.Table));
    const QString keyParam = Parameter(in.KeyField);

    TTableScriptPieces out;
    out.Sel = QStringLiteral("SELECT ");
    // With all three options off this is the key followed by three spaces: the empty strings leave
    // the blanks of the pattern.
    out.Cols = QStringLiteral("\r\n  D.%1 %2 %3 %4")
                   .arg(K, partitions ? QStringLiteral("\r\n  ,D.PARTITION") : QString(),
                        owner ? QStringLiteral("\r\n  ,D.OWNER") : QString(),
                        posting ? QStringLiteral("\r\n  ,D.POSTID") : QString());
    QString upd;
    // Without a fixed partition the value is settable and opens the SET list here, so later
    // columns are appended after a comma.
    if (partitions && in.Partition.isEmpty()) {
        upd = QStringLiteral("UPDATE ") + T + QStringLiteral("  SET \r\n  PARTITION = :PARTITION");
        out.HasSettable = true;
    }
    // With a fixed partition the SELECT is limited to it and the UPDATE does not set PARTITION.
    if (partitions && !in.Partition.isEmpty())
        out.Where = QStringLiteral("\r\nWHERE D.PARTITION =  ") + SqlQuotedString(in.Partition);
    // Continues the WHERE begun by the partition or opens its own. GenerateTableScripts tells from
    // a non-empty Where whether conditions are attached with AND.
    if (posting && in.NodeUsesPostings)
        out.Where += u' ' + (out.Where.isEmpty() ? QStringLiteral("\r\nWHERE ") : QStringLiteral("\r\n  AND")) +
                     QStringLiteral("  D.POSTID = :POSTID AND (D.OWNER LIKE :OWNER OR :OWNER = 'admin')");
    // The field list and the value list grow in parallel. Whatever is added to one must be added
    // to the other at the same place, or values land in the wrong fields.
    QString insHead = QStringLiteral("INSERT INTO ") + T + QStringLiteral(" (\r\n  ") + K;
    if (partitions) insHead += QStringLiteral("\r\n  ,PARTITION");
    if (owner) insHead += QStringLiteral("\r\n  ,OWNER");
    if (posting) insHead += QStringLiteral("\r\n  ,POSTID");
    QString insVals = QStringLiteral("\r\n \r\n") + syntax.GetValuesOpen() + CRLF +
                      QStringLiteral("  %1%2%3%4")
                          .arg(keyParam, partitions ? QStringLiteral("\r\n  ,:PARTITION") : QString(),
                               owner ? QStringLiteral("\r\n  ,:OWNER") : QString(),
                               posting ? QStringLiteral("\r\n  ,:POSTID") : QString());
    // Already contains WHERE, so extra conditions can only narrow it to fewer rows than the one
    // with the key.
    out.DeleteHead = QStringLiteral("DELETE FROM %1  WHERE %2 = %3").arg(T, K, keyParam);

    // The texts of the joins made so far, used to keep a repeated one out.
    std::vector<QString> joins;
    for (const TTableScriptColumn& column : in.Columns) {
        if (column.Kind == ctExpression && column.SQLExpression == QLatin1String("#")) continue;
        if (column.SQLExpression.isEmpty()) continue;
        // The key and system fields are handled above by the table's flags; letting them through
        // would list them twice.
        if (column.Kind == ctDataField && IsSystemOrKey(column.SQLExpression, in.KeyField)) continue;
        QString source, lookupText;
        if (column.Kind == ctExpression) {
            // An expression goes into the SQL exactly as entered, without quoting or a D prefix.
            source = column.SQLExpression;
        } else if (column.Kind == ctDataField) {
            source = QStringLiteral("D.") + names.Name(TableField(in.TableFields, column.SQLExpression, in.Table));
        } else {
            // A lookup column's field is the alias of its join; the table must have it only
            // when the join is made.
            source = QStringLiteral("D.") + names.Name(column.SQLExpression);
            const QString result = column.LookupResultField.isEmpty()
                                       ? QString()
                                       : names.Name(TableField(column.LookupTableFields, column.LookupResultField,
                                                               column.LookupTable));
            // The lookup value is read from the join, whose alias is the name of the field that
            // refers to it.
            lookupText = names.Name(column.SQLExpression) + u'.' + result;
        }
        // A view column is added further down, once its lookup is known to be usable.
        if (column.Kind != ctView) {
            out.Cols += QStringLiteral("\r\n  ,") + source;
            const QString alias = column.Name.trimmed();
            // The source of a data field starts with "D.", so the field NAME in a column NAME
            // yields D.NAME AS NAME. An expression TOTAL in a column Total needs no alias.
            if (!alias.isEmpty() && source.compare(alias, Qt::CaseInsensitive) != 0)
                out.Cols += QStringLiteral(" AS ") + names.Name(alias);
        }
        if (column.Kind == ctDataField) {
            // Drops the "D." since INSERT and UPDATE have no alias for the table.
            const QString field = source.mid(2);
            // Named after the column, not the field, so it matches the name the SELECT gives the
            // value.
            const QString param = Parameter(column.Name);
            insHead += QStringLiteral("\r\n  ,") + field;
            insVals += QStringLiteral("\r\n  ,") + param;
            // The first settable field opens the statement and the rest follow after a comma: NAME
            // and QTY in columns of the same names give SET NAME = :NAME, QTY = :QTY.
            if (upd.isEmpty())
                upd = QStringLiteral("UPDATE ") + T + QStringLiteral(" SET   %1 = %2").arg(field, param);
            else
                upd += QStringLiteral("\r\n  ,%1 = %2").arg(field, param);
            out.HasSettable = true;
        }
        if (column.Kind == ctView && column.LookupNodeFound) {
            if (!column.LookupIsTable)
                throw ETableScriptError(
                    QStringLiteral("Источник подстановки поля \"%1\" не является таблицей.").arg(column.Name));
            // With the key or the result field missing, the column gets neither a join nor a place
            // in the select list.
            if (!column.LookupKeyField.isEmpty() && !column.LookupResultField.isEmpty()) {
                const QString alias = names.Name(TableField(in.TableFields, column.SQLExpression, in.Table));
                out.Cols += QStringLiteral("\r\n  ,%1 AS %2").arg(lookupText, names.Name(column.Name));
                // For the field CITY looked up in CITIES by ID this reads, quoting aside, LEFT
                // JOIN CITIES CITY on D.CITY = CITY.ID.
                const QString join =
                    QStringLiteral("\r\nLEFT JOIN  %1 %2 on D.%2 = %2.%3 ")
                        .arg(names.Table(column.LookupTable), alias,
                             names.Name(TableField(column.LookupTableFields, column.LookupKeyField,
                                                   column.LookupTable)));
                // View columns that show different results of one lookup over the same field share
                // a single join; a repeated alias would be an error in SQL.
                if (std::find(joins.begin(), joins.end(), join) == joins.end()) {
                    out.Joins += join;
                    joins.push_back(join);
                }
            }
        }
        // Sort terms follow the order of the columns. A view column sorts by the text looked up,
        // not by the stored key.
        if (column.Order != otNone)
            out.Order += (out.Order.isEmpty() ? QStringLiteral("\r\nORDER BY  ") : QStringLiteral("\r\n  ,")) +
                         (column.Kind == ctView ? lookupText : source) +
                         (column.Order == otAsc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    insHead += QStringLiteral(") ");
    insVals += syntax.GetValuesClose() + u';';
    out.From = QStringLiteral("\r\nFROM   %1 D ").arg(T);
    out.Insert = insHead + insVals;
    // Has no WHERE yet; the key condition depends on settings that GenerateTableScripts weighs.
    out.UpdateHead = upd;
    return out;
}

// The conditions go between head and tail, so an ORDER BY in the tail stays last. Without
// conditions the two are joined as they are.
QString ComposeConditions(const QString& head, bool headHasWhere, const std::vector<TFilterCondition>& items,
                          const QString& tail, int dialect) {
    if (items.empty()) return head + tail;
    const TNames names(dialect);
    QString conditions;
    for (size_t i = 0; i < items.size(); ++i) {
        // The connector of the first condition is ignored, as nothing stands before it.
        if (i > 0) conditions += items[i].Connector == fcOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        conditions += ConditionSql(items[i], names);
    }
    // The brackets keep an OR inside the user's conditions: after WHERE P, the items A and "or B"
    // give P AND (A OR B), so B cannot get round P.
    return head + (headHasWhere ? QStringLiteral("\r\n  AND (") : QStringLiteral("\r\nWHERE (")) + conditions +
           u')' + tail;
}

TTableScripts GenerateTableScripts(const TTableScriptInput& in, TProtectSQLKinds protectedKinds,
                                   const TTableScripts& current) {
    TTableScripts out = current;
    // With all four statements protected there is nothing to build, so settings that are
    // incomplete raise no error.
    if ((protectedKinds & (pskCommandText | pskInsert | pskUpdate | pskDelete)) ==
        (pskCommandText | pskInsert | pskUpdate | pskDelete))
        return out;
    if (const std::optional<TTableScriptProblem> problem = TableScriptSettingsProblem(in))
        throw ETableScriptError(problem->Message);
    const TTableScriptPieces pieces = BuildTableScriptPieces(in);
    CheckConditionFields(in);
    // Everything is composed before anything is taken, so a refusal leaves every statement as it was.
    const int dialect = TableScriptDialect(in);
    const QString select =
        pieces.Sel + pieces.Cols +
        ComposeConditions(pieces.From + pieces.Joins + pieces.Where, !pieces.Where.isEmpty(),
                          in.Conditions[tckSelect], pieces.Order, dialect);
    // Stays empty when the table has nothing to set, as an UPDATE without a SET list is not valid
    // SQL.
    QString update;
    if (pieces.HasSettable) {
        QString head = pieces.UpdateHead;
        // The key condition is dropped only if the node has update conditions of its own and asks
        // for it, so the UPDATE has a WHERE in either case.
        const bool defaultCondition = in.Conditions[tckUpdate].empty() || !in.IgnoreDefUpdCond;
        if (defaultCondition) {
            const QString K = TNames(dialect).Name(TableField(in.TableFields, in.KeyField, in.Table));
            head += QStringLiteral("\r\nWHERE %1 = %2 ").arg(K, Parameter(in.KeyField));
        }
        update = ComposeConditions(head, defaultCondition, in.Conditions[tckUpdate], QString(), dialect) + u';';
    }
    const QString del =
        ComposeConditions(pieces.DeleteHead, true, in.Conditions[tckDelete], QString(), dialect) + u';';
    if (!(protectedKinds & pskCommandText)) out.Select = select;
    if (!(protectedKinds & pskUpdate)) out.Update = update;
    if (!(protectedKinds & pskDelete)) out.Delete = del;
    if (!(protectedKinds & pskInsert)) out.Insert = pieces.Insert;
    return out;
}

// An empty result means "fields unknown", and the checks above then let names pass. The search
// moves the cursor of `tables` to the table's row.
QStringList DBTableFieldNames(TCustomClientDataSet* tables, const QString& table) {
    QStringList names;
    if (!tables || !tables->Active() || table.isEmpty()) return names;
    if (!LocateListedTable(*tables, table)) return names;
    auto* fields = dynamic_cast<TDataSetField*>(tables->FindField(DBTablesFieldsName));
    if (!fields) return names;
    TDataSet* nested = fields->NestedDataSet();
    // The nested dataset shows the fields of the current row, so the table has to be located
    // before it is read.
    for (nested->First(); !nested->Eof(); nested->Next())
        names << nested->FieldByName(QStringLiteral("NAME"))->AsString();
    return names;
}

TTableScriptInput TableScriptInputOf(const TMDTableNode& node, int dialect, TSqlEngine engine,
                                     TCustomClientDataSet* tables, TQzContentsRootNode* root,
                                     const QString& connection) {
    TTableScriptInput in;
    in.Dialect = dialect;
    in.Engine = engine;
    in.Connection = connection;
    // A blank list, as after a failed load, counts as unknown; otherwise every table would be
    // reported as not found.
    in.TablesKnown = tables && tables->Active() && !tables->IsEmpty();
    in.Table = node.GetStrProp(tsDBTable);
    in.Partition = node.GetStrProp(tsPartition);
    in.KeyField = node.GetStrProp(tsKeyField);
    in.NodeUsesPostings = (node.UseOptions() & usePostings) != 0;
    if (tables && tables->Active() && !in.Table.isEmpty() && LocateListedTable(*tables, in.Table)) {
        in.TableListed = true;
        // Reads the row just located. The lookups below move the cursor to other tables, so the
        // flags have to be taken before them.
        auto flag = [tables](const char* name) { return tables->FieldByName(QLatin1String(name))->AsInteger() == 1; };
        in.UsePartitions = flag("USEPARTITIONS");
        in.UsePermissions = flag("USEPERMISSIONS");
        in.UsePosting = flag("USEPOSTING");
        in.TableFields = DBTableFieldNames(tables, in.Table);
    }
    for (int i = 0; i < node.Columns()->Count(); ++i) {
        const TMDColumnItem& item = *node.Columns()->Item(i);
        TTableScriptColumn column;
        column.Kind = item.ColumnType();
        column.SQLExpression = item.GetStrProp(csSQLExpression);
        column.Name = item.Name();
        column.Caption = item.Caption();
        column.DictionaryList = item.EditControl() == ectDictList;
        column.Order = item.OrderType();
        column.LookupKeyField = item.GetStrProp(csLookupKeyField);
        column.LookupResultField = item.GetStrProp(csLookupResultField);
        if ((column.Kind == ctView || column.DictionaryList) && item.LookupNodeID() != GUID_NULL) {
            // The tree being edited is asked first, so that its state of the node wins over the
            // one the item links to.
            TCustomQzContentNode* found = root ? root->GetNodeByID(item.LookupNodeID()) : nullptr;
            const TCustomMDDocumentNode* source = dynamic_cast<TCustomMDDocumentNode*>(found);
            if (!source) source = item.GetLookupNode();
            if (source) {
                column.LookupNodeFound = true;
                column.LookupCaption = source->GetText();
                // A source of another kind leaves LookupIsTable false, which
                // BuildTableScriptPieces refuses for a view column.
                if (auto* table = dynamic_cast<const TMDTableNode*>(source)) {
                    column.LookupIsTable = true;
                    column.LookupTable = table->GetStrProp(tsDBTable);
                    column.LookupTableFields = DBTableFieldNames(tables, column.LookupTable);
                    column.LookupNames = LookupSourceNames(*table, tables);
                }
            }
        }
        in.Columns.push_back(std::move(column));
    }
    // The loop index picks the slot in Conditions, so the order must follow tckSelect, tckUpdate,
    // tckDelete.
    const QByteArray* blobs[3] = {&node.ConditionsData(), &node.UpdConditionsData(), &node.DelConditionsData()};
    for (int kind = 0; kind < 3; ++kind) {
        // A new builder for each set, so no conditions carry over from the one before.
        TFilterBuilder builder;
        try {
            builder.LoadFromBytes(*blobs[kind]);
        } catch (const EFilterStateError& e) {
            throw ETableScriptError(QStringLiteral("Условия узла повреждены: %1").arg(e.Message()));
        }
        in.Conditions[size_t(kind)] = builder.Items();
    }
    // The presence of the parameter is what counts; its value is not read.
    in.IgnoreDefUpdCond = node.Params()->FindParam(IgnoreDefUpdCondParam) != nullptr;
    return in;
}

// The names a lookup key may have: those of the source's columns or, if it defines none, the
// fields of its database table.
QStringList LookupSourceNames(const TMDTableNode& source, TCustomClientDataSet* tables) {
    QStringList names;
    for (int i = 0; i < source.Columns()->Count(); ++i)
        names << source.Columns()->Item(i)->Name();
    if (names.isEmpty()) names = DBTableFieldNames(tables, source.GetStrProp(tsDBTable));
    return names;
}
