/*
 * Holds the logic behind editing a table's columns, apart from any widget. One table of field
 * definitions drives how a property is found, turned into text and back, and given its first value
 * in a new column. Separate functions decide which rows the column's kind switches on, build the
 * list of lookup tables, and offer and check expressions. The lookup list is three parallel lists,
 * so whatever is added to or removed from one must be matched in the others.
 */
#include "formedit/MDColumnFields.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <corelib/PropertyTable.h>
#include <corelib/QzParams.h>
#include <corelib/StringLists.h>
#include <script/DCScripter.h>

#include <algorithm>

namespace {

using K = TColumnFieldKind;

// The rows switched by the column's kind.
const char* const SwitchedRows[] = {"Name",          "DictValidate",      "LookupNodeID",    "LookupKeyField",
                                    "LookupResultField", "LookupGroupFields", "LookupBindMap",   "LookupFilter",
                                    "CustomEditor",  "EditMask",          "SummaryFormat",   "GroupHeaderSummary",
                                    "SummaryField",  "Band"};

// The wrapper that makes the expression a function body: the expression starts on its own line,
// so positions inside it are the engine's minus the lines before.
const QString ExprCheckHead = QStringLiteral("function VornaCheckedExpression;\nbegin\nResult := (\n");
constexpr int ExprCheckHeadLines = 3;
// The leading line break puts the closing bracket on a line past the expression, so a // comment
// ending the expression cannot swallow it.
const QString ExprCheckTail = QStringLiteral("\n)\nend;\n");

} // namespace

// Field must be the exact property name, since reading and writing look the property up by it; the
// kind picks the conversion. The table is static, so pointers into it stay valid.
const std::vector<TColumnFieldCategory>& ColumnFieldCategories() {
    static const std::vector<TColumnFieldCategory> categories = {
        {"Общие",
         {{"ColumnType", K::Integer, "Тип поля"},
          {"SQLExpression", K::String, "Имя поля"},
          {"Name", K::String, "Псевдоним"},
          {"Caption", K::String, "Подпись"},
          {"OrderType", K::Integer, "Сортировка"}}},
        {"Правка",
         {{"EditControl", K::Integer, "Элемент управления"},
          {"LookupNodeID", K::String, "Источник строк"},
          {"LookupKeyField", K::String, "Ключевое поле"},
          {"LookupResultField", K::String, "Присоединенный столбец"},
          {"LookupBindMap", K::String, "Параметры справочника"},
          {"LookupFilter", K::String, "Фильтр"},
          {"LookupGroupFields", K::String, "Группировка записей"},
          {"DictValidate", K::Boolean, "Проверка значений"},
          {"CustomEditor", K::Link, "Модуль редактора"},
          {"PickList", K::Memo, "Назначения"},
          {"EditMask", K::String, "Маска ввода"},
          {"DefaultValue", K::String, "Значение по умолчанию"},
          {"Formula", K::String, "Формула"},
          {"AllowEdit", K::Boolean, "Разрешить редактирование"}}},
        {"Вид",
         {{"DisplayFormat", K::String, "Формат отображения"},
          {"Hidden", K::Boolean, "Скрытое"},
          {"GridOutput", K::Boolean, "Показать в обзоре"},
          {"DictionaryOutput", K::Boolean, "Показать в справочнике"},
          {"Band", K::String, "Группа колонок"},
          {"AllowAutoFilter", K::Boolean, "Разрешить автофильтр"},
          {"SummaryType", K::Integer, "Итоги"},
          {"SummaryField", K::String, "Поле для итогов"},
          {"SummaryFormat", K::String, "Формат отображения итогов"},
          {"GroupHeaderSummary", K::Boolean, "Показать итоги в заголовке группы"},
          {"PageName", K::String, "Закладка формы"},
          {"Width", K::Integer, "Ширина поля на форме"}}},
        {"Ограничения",
         {{"Constraint", K::String, "Допустимое значение "}, {"ConstraintErrMsg", K::String, "Сообщение об ошибке"}}},
        {"Дополнительно", {{"Hint", K::Memo, "Описание"}, {"Details", K::Link, "Связанный модуль"}}},
    };
    return categories;
}

// ImageIndexes can be read and written like the others but belongs to no category, so it is kept
// apart here. Names match case-sensitively.
const TColumnFieldDef* FindColumnField(const QString& field) {
    static const TColumnFieldDef imageIndexes{"ImageIndexes", K::String, ""};
    if (field == QLatin1String(imageIndexes.Field)) return &imageIndexes;
    for (const TColumnFieldCategory& category : ColumnFieldCategories())
        for (const TColumnFieldDef& def : category.Fields)
            if (field == QLatin1String(def.Field)) return &def;
    return nullptr;
}

// Numbers and flags come out as their ordinal, so true reads as "1". A link reads as the caption
// of its script. An unknown field or missing property gives an empty string.
QString ReadColumnField(const TMDColumnItem& column, const QString& field) {
    const TColumnFieldDef* def = FindColumnField(field);
    if (!def) return QString();
    if (field == QLatin1String("LookupNodeID")) return GUIDToString(column.LookupNodeID());
    if (def->Kind == K::Link)
        return field == QLatin1String("CustomEditor") ? column.CustomEditor()->Caption() : column.Details()->Caption();
    const TPropInfo* prop = GetPropInfo(column, field);
    if (!prop) return QString();
    if (def->Kind == K::Integer || def->Kind == K::Boolean) return QString::number(GetOrdProp(column, *prop));
    return GetPropValue(column, *prop).ToString();
}

// The reverse of ReadColumnField, except that links are ignored. Bad input does not fail: text
// that is no GUID stores GUID_NULL, and a non-numeric integer stores 0. Only the exact text "1"
// means true.
void WriteColumnField(TMDColumnItem& column, const QString& field, const QString& text) {
    const TColumnFieldDef* def = FindColumnField(field);
    if (!def || def->Kind == K::Link) return;
    if (field == QLatin1String("LookupNodeID")) {
        TGUID id;
        column.SetLookupNodeID(TryStringToGUID(text.trimmed(), id) ? id : GUID_NULL);
        return;
    }
    const TPropInfo* prop = GetPropInfo(column, field);
    if (!prop) return;
    switch (def->Kind) {
    case K::Integer: SetPropValue(column, *prop, Variant(text.trimmed().toInt())); break;
    case K::Boolean: SetPropValue(column, *prop, Variant(text == QLatin1String("1"))); break;
    default: SetPropValue(column, *prop, Variant(text)); break;
    }
}

// Integers start at 0 and flags at true, save Hidden and GroupHeaderSummary. Strings, memos and
// links are left as they are, which is why the lookup node, listed as a string, is cleared
// separately.
void InitNewColumn(TMDColumnItem& column) {
    column.SetLookupNodeID(GUID_NULL);
    for (const TColumnFieldCategory& category : ColumnFieldCategories())
        for (const TColumnFieldDef& def : category.Fields) {
            const QString field = QLatin1String(def.Field);
            if (def.Kind == K::Integer)
                WriteColumnField(column, field, QStringLiteral("0"));
            else if (def.Kind == K::Boolean)
                WriteColumnField(column, field,
                                 field == QLatin1String("Hidden") || field == QLatin1String("GroupHeaderSummary")
                                     ? QStringLiteral("0")
                                     : QStringLiteral("1"));
        }
}

// Sorts every switched row into Enabled or Disabled, so a caller can apply both lists without
// knowing the earlier state. For example, ctDataField with ectInput, stNone and gridOutput true
// enables just EditMask and Band.
TColumnRowStates ColumnRowStates(TColumnType type, TEditControlType control, TSummaryType summary, bool gridOutput) {
    const bool dictList = control == ectDictList;
    // A ctView column counts as a lookup whatever its edit control. A pick list also opens the
    // general lookup rows, but not LookupFilter or DictValidate.
    const bool lookup = dictList || control == ectPickList || type == ctView;
    auto enabled = [&](const QString& row) {
        if (row == QLatin1String("Name")) return type != ctDataField;
        if (row == QLatin1String("DictValidate")) return dictList && type != ctView;
        if (row == QLatin1String("LookupFilter")) return dictList || control == ectGetFileName || type == ctView;
        if (row == QLatin1String("CustomEditor")) return dictList || control == ectCustomEditor;
        if (row == QLatin1String("EditMask")) return control == ectInput;
        if (row == QLatin1String("SummaryFormat") || row == QLatin1String("GroupHeaderSummary") ||
            row == QLatin1String("SummaryField"))
            return summary > stNone;
        if (row == QLatin1String("Band")) return gridOutput;
        // A name added to SwitchedRows without a test of its own above ends up here and follows
        // the lookup state.
        return lookup; // the lookup rows
    };
    TColumnRowStates states;
    for (const char* name : SwitchedRows) {
        const QString row = QLatin1String(name);
        (enabled(row) ? states.Enabled : states.Disabled) << row;
    }
    states.SQLExpressionCaption = type == ctExpression ? QStringLiteral("SQL выражение") : QStringLiteral("Имя поля");
    states.PickListCaption = control == ectPickList ? QStringLiteral("Список значений") : QStringLiteral("Назначения");
    return states;
}

// Gives nullptr for an unknown id and equally for the "нет" and separator entries. The text must
// be spelled as GUIDToString writes it.
TMDTableNode* TLookupSources::NodeOf(const QString& id) const {
    const qsizetype at = Values.indexOf(id);
    return at < 0 ? nullptr : Nodes[size_t(at)];
}

// Order of the result: "нет", the own catalog's tables, a separator, then tables of the other
// catalogs not listed yet.
TLookupSources BuildLookupSources(const TLookupSourceGroup& own, const std::vector<TLookupSourceGroup>& others) {
    // The tables marked as dictionaries first, each part by caption.
    auto sorted = [](std::vector<TMDTableNode*> nodes) {
        // The sort is stable, so tables with equal captions keep the order in which they were
        // collected.
        std::stable_sort(nodes.begin(), nodes.end(), [](TMDTableNode* a, TMDTableNode* b) {
            const bool aBook = (a->UseOptions() & useAsDictionary) != 0;
            const bool bBook = (b->UseOptions() & useAsDictionary) != 0;
            if (aBook != bBook) return aBook;
            return QString::compare(a->GetText(), b->GetText(), Qt::CaseInsensitive) < 0;
        });
        return nodes;
    };
    TLookupSources sources;
    sources.Descriptions << QStringLiteral("нет");
    sources.Values << GUIDToString(GUID_NULL);
    sources.Nodes.push_back(nullptr);
    for (TMDTableNode* node : sorted(own.Tables)) {
        sources.Descriptions << node->GetText();
        sources.Values << GUIDToString(node->ID());
        sources.Nodes.push_back(node);
    }
    // The position is remembered because the dashes can be sized only once all captions are known.
    const qsizetype separator = sources.Descriptions.size();
    sources.Descriptions << QString();
    sources.Values << LookupSeparatorValue;
    sources.Nodes.push_back(nullptr);
    for (const TLookupSourceGroup& group : others)
        for (TMDTableNode* node : sorted(group.Tables)) {
            // The full tree holds copies of the own catalog's nodes: a node is the same by its GUID.
            if (sources.Values.contains(GUIDToString(node->ID()))) continue;
            // Only a caption already in the list gets its catalog in brackets; the first table
            // with that caption keeps it bare.
            QString caption = node->GetText();
            if (sources.Descriptions.contains(caption))
                caption += QStringLiteral(" (") + group.CatalogCaption + u')';
            sources.Descriptions << caption;
            sources.Values << GUIDToString(node->ID());
            sources.Nodes.push_back(node);
        }
    // The separator is still last when no other catalog added a table, so it is dropped from all
    // three lists.
    if (separator == sources.Descriptions.size() - 1) {
        sources.Descriptions.removeLast();
        sources.Values.removeLast();
        sources.Nodes.pop_back();
    } else {
        // Index 0, "нет", is not measured. A longest caption of 20 characters gives 20 * 3 / 2 =
        // 30 dashes.
        qsizetype longest = 0;
        for (qsizetype i = 1; i < sources.Descriptions.size(); ++i)
            if (i != separator) longest = std::max(longest, sources.Descriptions[i].size());
        sources.Descriptions[separator] = QString(longest * 3 / 2, u'-');
    }
    return sources;
}

// The group holds plain pointers to nodes of the tree, so it must not be used after those nodes
// are gone.
TLookupSourceGroup LookupSourceGroupOf(TCustomQzContents& contents, const QString& caption, TCustomQzNode* start) {
    TLookupSourceGroup group{caption, {}};
    TStringList list;
    TMDHelper(&contents).GetNodesList(list, MDDocTypeBit(mdtTable), start);
    for (int i = 0; i < list.Count(); ++i)
        if (auto* node = dynamic_cast<TMDTableNode*>(list.GetObject(i))) group.Tables.push_back(node);
    return group;
}

// In script mode each column is offered by its Name. In SQL mode a data field AMOUNT becomes
// D.AMOUNT, a ctView column with expression CLIENT and result field NAME becomes CLIENT.NAME, and
// ctExpression columns are left out.
std::vector<TExprEntry> ExprFieldEntries(const TMDColumns& columns, bool sqlMode) {
    std::vector<TExprEntry> entries;
    for (int i = 0; i < columns.Count(); ++i) {
        const TMDColumnItem& column = *columns.Item(i);
        if (!sqlMode) {
            entries.push_back({column.Caption(), column.Name()});
            continue;
        }
        const QString expression = column.GetStrProp(csSQLExpression);
        switch (column.ColumnType()) {
        case ctDataField: entries.push_back({column.Caption(), QStringLiteral("D.") + expression}); break;
        case ctView:
            entries.push_back({column.Caption(), expression + u'.' + column.GetStrProp(csLookupResultField)});
            break;
        case ctExpression: break;
        }
    }
    return entries;
}

// The second text is what goes into the expression: a parameter P is :P in SQL and P in a script.
// The name stands in for an empty display name.
std::vector<TExprEntry> ExprParamEntries(const TQzParams& params, bool sqlMode) {
    std::vector<TExprEntry> entries;
    for (int i = 0; i < params.Count(); ++i) {
        const TQzParam& param = *params.Items(i);
        const QString shown = param.OwnDisplayName().isEmpty() ? param.Name() : param.OwnDisplayName();
        entries.push_back({shown, sqlMode ? u':' + param.Name() : param.Name()});
    }
    return entries;
}

// Compiles the wrapped expression without running it; no value means it compiled. Only
// EScriptError becomes a result, other exceptions reach the caller.
std::optional<TExprSyntaxError> CheckScriptExpression(const QString& expression) {
    TDCScripter scripter;
    scripter.SetScript(ExprCheckHead + expression + ExprCheckTail);
    try {
        scripter.Compile();
    } catch (const EScriptError& e) {
        const int lines = int(expression.count(u'\n')) + 1;
        TExprSyntaxError error;
        error.Line = std::clamp(e.Line() - ExprCheckHeadLines, 1, lines);
        // Past the expression (an unclosed bracket, say): its end.
        error.Column = e.Line() - ExprCheckHeadLines > lines ? int(expression.section(u'\n', -1).size()) + 1
                                                              : std::max(e.Column(), 1);
        error.Text = e.ErrorText();
        return error;
    }
    return std::nullopt;
}

// Indexes out of range, or equal ones, leave the order unchanged.
void MoveColumn(TMDColumns& columns, int from, int to) {
    if (from < 0 || from >= columns.Count() || to < 0 || to >= columns.Count() || from == to) return;
    columns.Item(from)->SetIndex(to);
}

// Pass the column being edited as except, or it would be found as its own duplicate. Case and
// spaces around name are ignored, and a blank name never counts as a duplicate.
TMDColumnItem* DuplicateColumnName(const TMDColumns& columns, const QString& name, const TMDColumnItem* except) {
    if (name.trimmed().isEmpty()) return nullptr;
    for (int i = 0; i < columns.Count(); ++i) {
        TMDColumnItem* column = columns.Item(i);
        if (column != except && column->Name().compare(name.trimmed(), Qt::CaseInsensitive) == 0) return column;
    }
    return nullptr;
}

// Fields that already have a column are skipped, so their settings survive a repeated call.
// Answers how many columns were added.
int AddAllFieldColumns(TMDColumns& columns, const std::vector<TTableFieldName>& fields) {
    int added = 0;
    for (const TTableFieldName& field : fields) {
        if (columns.ItemByFieldName(field.Name)) continue;
        auto* column = static_cast<TMDColumnItem*>(columns.Add());
        InitNewColumn(*column);
        column->SetStrProp(csSQLExpression, field.Name);
        column->SetName(field.Name);
        column->SetCaption(field.Caption);
        ++added;
    }
    return added;
}
