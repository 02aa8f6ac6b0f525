// The columns page's model of a column: fields by property name, the rows each kind of column
// enables, the lookup sources, reordering, "Добавить все", the expression editor's lists and its
// syntax check; and the pick list as rows of image, value and description.

#include "formedit/MDColumnFields.h"
#include "formedit/PickListValues.h"

#include <catalog/MDTrees.h>
#include <corelib/QzParams.h>

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Every field of a column as the page shows it, with the link targets.
std::map<QString, QString> Snapshot(const TMDColumnItem& column) {
    // Keyed by field name, so two snapshots compare as a whole and a field added to the categories
    // is covered without a change here.
    std::map<QString, QString> values;
    for (const TColumnFieldCategory& category : ColumnFieldCategories())
        for (const TColumnFieldDef& def : category.Fields)
            values[QLatin1String(def.Field)] = ReadColumnField(column, QLatin1String(def.Field));
    // These three are added by hand: a link field reads as its target's caption, so a lost target
    // ID would not show in the loop above.
    values[QStringLiteral("ImageIndexes")] = column.ImageIndexes();
    values[QStringLiteral("CustomEditor.ID")] = GUIDToString(column.CustomEditor()->ID());
    values[QStringLiteral("Details.ID")] = GUIDToString(column.Details()->ID());
    return values;
}

// The defaults come first, since the setters after them must have the last word. The caption is
// the name in lower case, which keeps the two apart in comparisons.
TMDColumnItem* AddColumn(TMDColumns& columns, const QString& name) {
    auto* column = static_cast<TMDColumnItem*>(columns.Add());
    InitNewColumn(*column);
    column->SetStrProp(csSQLExpression, name);
    column->SetName(name);
    column->SetCaption(name.toLower());
    return column;
}

// The caller keeps the node. The lookup sources are built from raw pointers and hand them back, so
// a node has to outlive the sources made from it. Use options are not set here, despite the
// function's name.
std::unique_ptr<TMDTableNode> Dictionary(const QString& caption, const TGUID& id) {
    auto node = std::make_unique<TMDTableNode>();
    node->SetText(caption);
    node->SetID(id);
    return node;
}

TEST(MDColumnsPage, EachColumnKindEnablesExactlyItsRows) {
    // The five rows that the dictionary list and the pick list have in common; the cases add their
    // own rows to them.
    const QStringList lookup = {QStringLiteral("LookupNodeID"), QStringLiteral("LookupKeyField"),
                                QStringLiteral("LookupResultField"), QStringLiteral("LookupGroupFields"),
                                QStringLiteral("LookupBindMap")};
    // Each case gives the four inputs that decide the rows, then the rows expected to be enabled;
    // whatever is not listed must be disabled. "Band" is expected just where grid is true, and the
    // three summary rows just where the summary is not stNone.
    const struct {
        TColumnType type;
        TEditControlType control;
        TSummaryType summary;
        bool grid;
        QStringList enabled;
        const char* sqlCaption;
        const char* pickCaption;
    } cases[] = {
        {ctDataField, ectInput, stNone, false, {QStringLiteral("EditMask")}, "Имя поля", "Назначения"},
        {ctDataField, ectDictList, stNone, true,
         lookup + QStringList{QStringLiteral("DictValidate"), QStringLiteral("LookupFilter"),
                              QStringLiteral("CustomEditor"), QStringLiteral("Band")},
         "Имя поля", "Назначения"},
        {ctExpression, ectPickList, stSum, false,
         lookup + QStringList{QStringLiteral("Name"), QStringLiteral("SummaryFormat"),
                              QStringLiteral("GroupHeaderSummary"), QStringLiteral("SummaryField")},
         "SQL выражение", "Список значений"},
        {ctView, ectDictList, stNone, false,
         lookup + QStringList{QStringLiteral("Name"), QStringLiteral("LookupFilter"), QStringLiteral("CustomEditor")},
         "Имя поля", "Назначения"},
        {ctDataField, ectGetFileName, stNone, false, {QStringLiteral("LookupFilter")}, "Имя поля", "Назначения"},
        {ctDataField, ectCustomEditor, stCount, true,
         {QStringLiteral("CustomEditor"), QStringLiteral("SummaryFormat"), QStringLiteral("GroupHeaderSummary"),
          QStringLiteral("SummaryField"), QStringLiteral("Band")},
         "Имя поля", "Назначения"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.control << "/" << c.summary << "/" << c.grid);
        const TColumnRowStates states = ColumnRowStates(c.type, c.control, c.summary, c.grid);
        // Both lists are sorted as copies, because only the membership counts, not the order in
        // which the rows are reported.
        QStringList enabled = states.Enabled, expected = c.enabled;
        enabled.sort();
        expected.sort();
        EXPECT_EQ(enabled, expected);
        // Fourteen rows depend on the column's kind, and each has to be reported one way or the
        // other so that the page can also switch a row back off. The first case has 1 enabled and
        // 13 disabled, the second 9 and 5.
        EXPECT_EQ(states.Enabled.size() + states.Disabled.size(), 14);
        // The expression row and the pick list row change their captions with the kind: the former
        // for ctExpression, the latter for ectPickList.
        EXPECT_EQ(states.SQLExpressionCaption, QString::fromUtf8(c.sqlCaption));
        EXPECT_EQ(states.PickListCaption, QString::fromUtf8(c.pickCaption));
    }
}

TEST(MDColumnsPage, FieldsGoThroughThePropertiesAndANewColumnHasItsDefaults) {
    TMDColumns columns;
    TMDColumnItem& column = *AddColumn(columns, QStringLiteral("PRICE"));
    // Flags read as the texts "1" and "0".
    EXPECT_EQ(ReadColumnField(column, QStringLiteral("GridOutput")), QStringLiteral("1"));
    for (const char* on : {"DictionaryOutput", "AllowEdit", "AllowAutoFilter", "DictValidate"})
        EXPECT_EQ(ReadColumnField(column, QLatin1String(on)), QStringLiteral("1")) << on;
    for (const char* off : {"Hidden", "GroupHeaderSummary"})
        EXPECT_EQ(ReadColumnField(column, QLatin1String(off)), QStringLiteral("0")) << off;
    EXPECT_EQ(column.LookupNodeID(), GUID_NULL);

    // Enumerations are written as their ordinal numbers: "2" in ColumnType becomes ctView and "5"
    // in SummaryType becomes stAvg, as the checks after the loop confirm. The texts with line
    // breaks, commas and semicolons must come back unchanged.
    const struct {
        const char* field;
        const char* text;
    } values[] = {{"ColumnType", "2"},       {"EditControl", "4"},        {"SummaryType", "5"},
                  {"OrderType", "2"},        {"Width", "120"},            {"Hidden", "1"},
                  {"Caption", "Цена, руб."}, {"Formula", "QTY * PRICE"},  {"PickList", "а=1\r\nб=2"},
                  {"Hint", "две\r\nстроки"}, {"DisplayFormat", "0,.00"},  {"PageName", "Основное"},
                  {"EditMask", "999;0;_"},   {"ConstraintErrMsg", "Нет"}, {"ImageIndexes", "1,-1"}};
    // All values go into the same column, so the checks after the loop also show that later writes
    // leave the earlier fields alone.
    for (const auto& v : values) {
        WriteColumnField(column, QLatin1String(v.field), QString::fromUtf8(v.text));
        EXPECT_EQ(ReadColumnField(column, QLatin1String(v.field)), QString::fromUtf8(v.text)) << v.field;
    }
    EXPECT_EQ(column.ColumnType(), ctView);
    EXPECT_EQ(column.SummaryType(), stAvg);

    const TGUID id = StringToGUID(QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA0}"));
    // A valid ID is stored first, so that the null GUID afterwards shows the bad text overwriting
    // it rather than being ignored.
    WriteColumnField(column, QStringLiteral("LookupNodeID"), GUIDToString(id));
    EXPECT_EQ(column.LookupNodeID(), id);
    WriteColumnField(column, QStringLiteral("LookupNodeID"), QStringLiteral("не GUID"));
    EXPECT_EQ(column.LookupNodeID(), GUID_NULL) << "a text that is no GUID stores the null GUID";

    // The link fields show the captions and are not written from a text.
    column.CustomEditor()->SetCaption(QStringLiteral("Редактор"));
    WriteColumnField(column, QStringLiteral("CustomEditor"), QStringLiteral("другое"));
    EXPECT_EQ(ReadColumnField(column, QStringLiteral("CustomEditor")), QStringLiteral("Редактор"));
}

TEST(MDColumnsPage, AReorderKeepsEveryPropertyOfEveryColumn) {
    TMDColumns columns;
    for (const char* name : {"ID", "NAME", "UNIT", "PRICE"})
        AddColumn(columns, QLatin1String(name));
    // Gives the moved column values that differ from those of the other three, including a pick
    // list, image indexes and a link ID; a property lost in the move then shows up in its
    // snapshot.
    TMDColumnItem& first = *columns.Item(0);
    first.SetEditControl(ectPickList);
    first.SetStrProp(csPickList, QStringLiteral("штука=шт"));
    first.SetImageIndexes(QStringLiteral("3"));
    first.SetHidden(true);
    first.CustomEditor()->SetID(StringToGUID(QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA1}")));
    // Holds the columns by their old positions; both moves are checked against it.
    std::vector<std::map<QString, QString>> before;
    for (int i = 0; i < columns.Count(); ++i)
        before.push_back(Snapshot(*columns.Item(i)));

    // The first column dropped onto the last row becomes the last.
    MoveColumn(columns, 0, 3);
    // Entry i is the old position of the column now at i. Moving 0 to 3 shifts the others up by
    // one, so ID, NAME, UNIT, PRICE becomes NAME, UNIT, PRICE, ID.
    const int order[] = {1, 2, 3, 0};
    for (int i = 0; i < columns.Count(); ++i)
        EXPECT_EQ(Snapshot(*columns.Item(i)), before[size_t(order[i])]) << i;
    // The opposite move restores the original order, which also covers moving a column upwards.
    MoveColumn(columns, 3, 0);
    for (int i = 0; i < columns.Count(); ++i)
        EXPECT_EQ(Snapshot(*columns.Item(i)), before[size_t(i)]) << i;
}

TEST(MDColumnsPage, AddAllFieldsAddsEachMissingFieldOnce) {
    TMDColumns columns;
    AddColumn(columns, QStringLiteral("name")); // another letter case
    const std::vector<TTableFieldName> fields = {{QStringLiteral("ID"), QStringLiteral("Код")},
                                                 {QStringLiteral("NAME"), QStringLiteral("Наименование")},
                                                 {QStringLiteral("QTY"), QStringLiteral("Остаток")}};
    // Returns how many columns were added: "NAME" is already there as "name", so only ID and QTY
    // are new.
    EXPECT_EQ(AddAllFieldColumns(columns, fields), 2);
    EXPECT_EQ(AddAllFieldColumns(columns, fields), 0) << "the second time adds nothing";
    ASSERT_EQ(columns.Count(), 3);
    // Index 2, because the new columns follow the existing one in the order of the fields: name,
    // ID, QTY.
    const TMDColumnItem& qty = *columns.Item(2);
    EXPECT_EQ(qty.GetStrProp(csSQLExpression), QStringLiteral("QTY"));
    EXPECT_EQ(qty.Name(), QStringLiteral("QTY"));
    EXPECT_EQ(qty.Caption(), QStringLiteral("Остаток"));
    EXPECT_TRUE(qty.GridOutput());

    // The last argument is the column being edited, which is left out of the search. Here it is
    // "name", so the search for "qty" finds the QTY column in spite of the letter case.
    EXPECT_EQ(DuplicateColumnName(columns, QStringLiteral("qty"), columns.Item(0)), &qty);
    EXPECT_EQ(DuplicateColumnName(columns, QStringLiteral("QTY"), &qty), nullptr) << "a column is no duplicate of itself";
    // A blank name is never reported as a duplicate, even with no column left out.
    EXPECT_EQ(DuplicateColumnName(columns, QStringLiteral(" "), nullptr), nullptr);
}

TEST(MDColumnsPage, LookupSourcesListTheOwnTablesThenTheOthers) {
    auto goods = Dictionary(QStringLiteral("Товары"), StringToGUID(QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA2}")));
    auto categories = Dictionary(QStringLiteral("Категории"), StringToGUID(QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA3}")));
    auto otherGoods = Dictionary(QStringLiteral("Товары"), StringToGUID(QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA4}")));
    // The same ID as the first node but a separate object, as when two catalogs hold the same
    // table.
    auto goodsCopy = Dictionary(QStringLiteral("Товары"), goods->ID());
    const QString null = GUIDToString(GUID_NULL);

    // Only the own catalog: the separator was last and is gone.
    const TLookupSources own = BuildLookupSources({QStringLiteral("Магазин"), {goods.get(), categories.get()}}, {});
    // The nodes were passed with "Товары" first, so the list is ordered by caption. The row "нет"
    // stays on top and carries the null GUID, which is also what a column without a lookup stores.
    EXPECT_EQ(own.Descriptions, (QStringList{QStringLiteral("нет"), QStringLiteral("Категории"), QStringLiteral("Товары")}));
    EXPECT_EQ(own.Values, (QStringList{null, GUIDToString(categories->ID()), GUIDToString(goods->ID())}));

    // Another catalog: its copy of an own node is skipped, a caption already listed gets the
    // catalog's caption, and the separator is 1.5 times the longest description.
    const TLookupSources all =
        BuildLookupSources({QStringLiteral("Магазин"), {goods.get(), categories.get()}},
                           {{QStringLiteral("Склад"), {otherGoods.get(), goodsCopy.get()}}});
    // Five rows: "нет", the two own tables, the separator and the one foreign table left after the
    // copy is skipped.
    ASSERT_EQ(all.Descriptions.size(), 5);
    EXPECT_EQ(all.Descriptions[4], QStringLiteral("Товары (Склад)"));
    EXPECT_EQ(all.Values[3], LookupSeparatorValue);
    // "Товары (Склад)" has 14 characters, so the separator is 14 * 3 / 2 = 21 dashes. The length
    // is taken after the catalog's caption has been appended.
    EXPECT_EQ(all.Descriptions[3], QString(QStringLiteral("Товары (Склад)").size() * 3 / 2, u'-'));
    EXPECT_EQ(all.NodeOf(GUIDToString(otherGoods->ID())), otherGoods.get());
    // The separator is a row of the list but no source, so it has no node; neither has an ID that
    // is not listed.
    EXPECT_EQ(all.NodeOf(LookupSeparatorValue), nullptr);
    EXPECT_EQ(all.NodeOf(QStringLiteral("{00000000-0000-0000-0000-000000000001}")), nullptr);

    // A table not marked as a dictionary is a source too, after the dictionaries.
    auto plain = Dictionary(QStringLiteral("Адреса"), StringToGUID(QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AA5}")));
    // Marked only now, after the earlier lists were checked. "Адреса" would come first by caption,
    // yet it ends up last, because the marked tables are listed before the unmarked one.
    goods->SetUseOptions(useAsDictionary);
    categories->SetUseOptions(useAsDictionary);
    const TLookupSources mixed =
        BuildLookupSources({QStringLiteral("Магазин"), {plain.get(), goods.get(), categories.get()}}, {});
    EXPECT_EQ(mixed.Descriptions, (QStringList{QStringLiteral("нет"), QStringLiteral("Категории"),
                                               QStringLiteral("Товары"), QStringLiteral("Адреса")}));
}

TEST(MDColumnsPage, ExpressionListsInsertByModeAndTheCheckEvaluatesNothing) {
    TMDColumns columns;
    AddColumn(columns, QStringLiteral("PRICE"))->SetCaption(QStringLiteral("Цена"));
    // The helper uses its argument both as expression and as name, so the type and a proper name
    // are set afterwards.
    TMDColumnItem* sum = AddColumn(columns, QStringLiteral("QTY*PRICE"));
    sum->SetColumnType(ctExpression);
    sum->SetName(QStringLiteral("SUMMA"));
    // For this ctView column the expression "C" serves as the table alias, and the result field
    // supplies the part after the dot.
    TMDColumnItem* category = AddColumn(columns, QStringLiteral("C"));
    category->SetColumnType(ctView);
    category->SetName(QStringLiteral("CAT_NAME"));
    category->SetStrProp(csLookupResultField, QStringLiteral("NAME"));

    // In SQL mode a data field is inserted with the prefix "D." and a view column as its alias and
    // result field: "C" and "NAME" give "C.NAME". The expression column is skipped, so the view
    // column moves up to index 1.
    const std::vector<TExprEntry> sql = ExprFieldEntries(columns, true);
    ASSERT_EQ(sql.size(), 2u) << "an expression column cannot be inserted in SQL mode";
    EXPECT_EQ(sql[0].Insert, QStringLiteral("D.PRICE"));
    EXPECT_EQ(sql[0].Caption, QStringLiteral("Цена"));
    EXPECT_EQ(sql[1].Insert, QStringLiteral("C.NAME"));
    // Outside SQL mode no column is skipped, and the expression column is inserted by its name.
    const std::vector<TExprEntry> captions = ExprFieldEntries(columns, false);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[1].Insert, QStringLiteral("SUMMA"));

    TQzParams params;
    params.CreateParamEx(TFieldType::ftInteger, QStringLiteral("pYear"), QStringLiteral("Год"), QString(), {},
                         TParamType::ptInput);
    // Created without a caption, so the list shows its name instead.
    params.CreateParamEx(TFieldType::ftString, QStringLiteral("pName"), QString(), QString(), {}, TParamType::ptInput);
    // SQL mode puts a colon before the parameter's name; the other mode inserts the bare name.
    const std::vector<TExprEntry> sqlParams = ExprParamEntries(params, true);
    ASSERT_EQ(sqlParams.size(), 2u);
    EXPECT_EQ(sqlParams[0].Caption, QStringLiteral("Год"));
    EXPECT_EQ(sqlParams[0].Insert, QStringLiteral(":pYear"));
    EXPECT_EQ(sqlParams[1].Caption, QStringLiteral("pName"));
    EXPECT_EQ(ExprParamEntries(params, false)[1].Insert, QStringLiteral("pName"));

    // Parsed only: a division by zero and an unknown routine would fail if anything ran.
    EXPECT_FALSE(CheckScriptExpression(QStringLiteral("QTY * PRICE / 0")));
    EXPECT_FALSE(CheckScriptExpression(QStringLiteral("DeleteAllRows(1) + 1 div 0")));
    const struct {
        const char* expression;
        int line;
        int column;
    } errors[] = {{"QTY * ? PRICE", 1, 7}, {"QTY +\nPRICE ?", 2, 7}, {"(QTY + 1", 1, 9}};
    for (const auto& e : errors) {
        SCOPED_TRACE(e.expression);
        const std::optional<TExprSyntaxError> error = CheckScriptExpression(QString::fromUtf8(e.expression));
        // Has to be fatal, since the optional is dereferenced below.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Line, e.line);
        EXPECT_EQ(error->Column, e.column);
        EXPECT_FALSE(error->Text.isEmpty());
    }
}

TEST(PickListValues, RowsRoundTripAndSplitAtTheFirstEquals) {
    TPickListRows rows;
    // Four lines for four cases: a plain pair, a value with a second "=", a line without "=", and
    // an empty description.
    const QString stored = QStringLiteral("штука=шт\r\nформула=a=b, c\r\nбез знака\r\n=пусто");
    rows.SetValues(stored);
    rows.SetImageIndexes(QString());
    // Called once both lists are set; it brings the image indexes to the number of rows, as the
    // next test shows in detail.
    rows.Prepare();
    ASSERT_EQ(rows.Count(), 4);
    EXPECT_EQ(rows.Description(1), QStringLiteral("формула"));
    EXPECT_EQ(rows.Value(1), QStringLiteral("a=b, c")) << "a value keeps its '=' and comma";
    EXPECT_EQ(rows.Description(2), QString()) << "a line without '=' is all value";
    EXPECT_EQ(rows.Value(2), QStringLiteral("без знака"));
    EXPECT_EQ(rows.GetImageIndexes(), QString()) << "no images: empty";
    // The line without "=" is written back as "=без знака". The text differs from the stored one,
    // but reading it again gives the same empty description and the same value.
    EXPECT_EQ(rows.GetValues(), QStringLiteral("штука=шт\r\nформула=a=b, c\r\n=без знака\r\n=пусто"));

    // Unchanged rows come back as the same lines.
    TPickListRows again;
    again.SetValues(QStringLiteral("штука=шт\r\nпачка=пачка"));
    EXPECT_EQ(again.GetValues(), QStringLiteral("штука=шт\r\nпачка=пачка"));
}

TEST(PickListValues, ImageIndexesFollowTheRows) {
    TPickListRows rows;
    // Bare line feeds are accepted on input, while GetValues joins the rows with CRLF, as the
    // check after the insertion shows.
    rows.SetValues(QStringLiteral("a=1\nb=2\nc=3"));
    rows.SetImageIndexes(QStringLiteral("0"));
    rows.Prepare();
    EXPECT_EQ(rows.ImageIndex(0), 0);
    EXPECT_EQ(rows.ImageIndex(1), -1);
    EXPECT_EQ(rows.ImageIndex(2), -1);
    // One index for three rows: the missing two are filled with -1, which stands for no image.
    EXPECT_EQ(rows.GetImageIndexes(), QStringLiteral("0,-1,-1"));

    // Surplus entries go; blanks are "none"; all "none" stores empty.
    rows.SetImageIndexes(QStringLiteral(" ,-1,,5"));
    rows.Prepare();
    EXPECT_EQ(rows.GetImageIndexes(), QString());
    EXPECT_TRUE(rows.GetIsEmptyImageIndexes());

    // Insert and delete keep the three lists together.
    const int at = rows.Insert(1);
    rows.Set(at, 2, QStringLiteral("x"), QStringLiteral("икс"));
    EXPECT_EQ(rows.GetValues(), QStringLiteral("a=1\r\nикс=x\r\nb=2\r\nc=3"));
    // One row has an image again, so the -1 entries of the others are written out to keep every
    // index at its row.
    EXPECT_EQ(rows.GetImageIndexes(), QStringLiteral("-1,2,-1,-1"));
    // A negative position appends: with four rows present, the new one gets index 4.
    EXPECT_EQ(rows.Insert(-1), 4);
    // The appended row goes first, while its index is still 4; deleting row 0 before it would have
    // moved it to 3.
    rows.Delete(4);
    rows.Delete(0);
    EXPECT_EQ(rows.GetValues(), QStringLiteral("икс=x\r\nb=2\r\nc=3"));
    EXPECT_EQ(rows.GetImageIndexes(), QStringLiteral("2,-1,-1"));
}

} // namespace
