// The condition builder: each comparison's filter text and what the dataset's filter then shows,
// filter procedures in place of a template's text, the saved state read back and refused when
// damaged, and searching records with the conditions.

#include "widgets/FilterBuilder.h"
#include "support/PeopleTable.h"

#include <dataset/DBErrors.h>
#include <variant/SysUtils.h>

#include <gtest/gtest.h>

namespace {

// Hands back the builder it was given. SetDataSet receives the address of ds, so every test here
// declares the dataset before the builder, which makes the builder go first at the end of the
// test.
TFilterBuilder& People(TFilterBuilder& builder, TDataSet& ds) {
    builder.SetDataSet(&ds);
    builder.AddDataSetFields(ds);
    return builder;
}

// The defaults make a plain condition: no values, no options, joined by "and". A test names only
// what it is about.
TFilterCondition Condition(const char* field, int number, const QString& value = QString(),
                           const QString& value2 = QString(), std::uint8_t options = 0,
                           TFilterConnector connector = fcAnd) {
    TFilterCondition c;
    c.FieldName = QString::fromLatin1(field);
    c.Template = number;
    c.Value = value;
    c.Value2 = value2;
    c.Options = options;
    c.Connector = connector;
    return c;
}

// Replaces whatever the builder held. AddItem appends an item with the builder's own defaults, and
// SetItem then overwrites it at the last index, so the items end up in the order of the list.
void Set(TFilterBuilder& builder, const std::vector<TFilterCondition>& items) {
    builder.ClearItems();
    for (const TFilterCondition& c : items) {
        builder.AddItem();
        builder.SetItem(int(builder.Items().size()) - 1, c);
    }
}

TEST(FilterBuilder, EachComparisonWritesATextTheDataSetFilters) {
    auto ds = MakePeople();
    TFilterBuilder builder;
    People(builder, *ds);
    // The value goes in as DateToStr writes a date, while the expected filter text holds the ISO
    // form, so the case covers the conversion between the two.
    const QString born1990 = DateToStr(EncodeDate(1990, 6, 15));
    // QTY is 3, 7, 9, 1 and Null. The Null record fails "<> 7" as well as "= 7", so O'Brien shows
    // only under "is null" among the QTY cases. Сидоров was born on 1990-06-15 itself, and the
    // strict "<" leaves him out.
    const struct {
        TFilterCondition condition;
        QString text;
        QStringList shown;
    } cases[] = {
        {Condition("QTY", ftEqual, U("7")), U("QTY = 7"), {U("Петров")}},
        {Condition("QTY", ftNotEqual, U("7")), U("QTY <> 7"), {U("Иванов"), U("Сидоров"), U("Орлов")}},
        {Condition("QTY", ftGreaterOrEqual, U(" 7 ")), U("QTY >= 7"), {U("Петров"), U("Сидоров")}},
        {Condition("QTY", ftBetween, U("2"), U("8")),
         U("(QTY >= 2) and (QTY <= 8)"),
         {U("Иванов"), U("Петров")}},
        {Condition("QTY", ftIsNull), U("QTY is null"), {U("O'Brien")}},
        {Condition("NAME", ftTextEqual, U("O'Brien")), U("NAME = 'O''Brien'"), {U("O'Brien")}},
        {Condition("NAME", ftTextNotEqual, U("Петров")),
         U("NAME <> 'Петров'"),
         {U("Иванов"), U("Сидоров"), U("Орлов"), U("O'Brien")}},
        {Condition("NAME", ftTextBegins, U("Си")), U("NAME like 'Си%'"), {U("Сидоров")}},
        {Condition("NAME", ftTextContains, U("ро")), U("NAME like '%ро%'"), {U("Петров"), U("Сидоров")}},
        {Condition("NAME", ftTextNotContains, U("ов")), U("not (NAME like '%ов%')"), {U("O'Brien")}},
        {Condition("NAME", ftTextEnds, U("лов")), U("NAME like '%лов'"), {U("Орлов")}},
        {Condition("NAME", ftTextEqual, U("петров"), QString(), cfoIgnoreCase),
         U("UPPER(NAME) = UPPER('петров')"),
         {U("Петров")}},
        {Condition("BORN", ftLess, born1990), U("BORN < '1990-06-15T00:00:00'"), {U("Иванов"), U("Петров")}},
        {Condition("ACTIVE", ftEqual, U("нет")), U("ACTIVE = FALSE"), {U("Петров"), U("O'Brien")}},
    };
    // The text is compared first and then given to the dataset, so a case fails separately for a
    // wrong text and for a text the dataset reads differently.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Set(builder, {c.condition});
        EXPECT_EQ(builder.FilterText(), c.text);
        ds->SetFilter(builder.FilterText());
        ds->SetFiltered(true);
        EXPECT_EQ(ShownNames(*ds), c.shown);
        // Turned off again so that the next case's filter is set while all five records show.
        ds->SetFiltered(false);
    }
}

TEST(FilterBuilder, ConditionsJoinInOrderAndBlanksNeedBrackets) {
    TFilterBuilder builder;
    builder.AddField(U("QTY"), QString(), TFieldType::ftInteger);
    builder.AddField(U("FULL NAME"), QString(), TFieldType::ftString);
    EXPECT_TRUE(builder.FilterText().isEmpty());
    // A condition's connector stands before that condition: the fcOr of the second gives "or (QTY
    // < 5)", and the first one's connector is not written. Round brackets appear once there are
    // several conditions; a single one, as below, has none.
    Set(builder, {Condition("QTY", ftGreater, U("1")), Condition("QTY", ftLess, U("5"), {}, 0, fcOr),
                  Condition("FULL NAME", ftIsNotNull)});
    EXPECT_EQ(builder.FilterText(), U("(QTY > 1) or (QTY < 5) and ([FULL NAME] is not null)"));
    // A text typed where a number belongs stays a quoted text, never bare filter syntax.
    Set(builder, {Condition("QTY", ftEqual, U("1 or 1=1"))});
    EXPECT_EQ(builder.FilterText(), U("QTY = '1 or 1=1'"));
}

TEST(FilterBuilder, AProcedureWritesTheTextOfItsTemplate) {
    TFilterBuilder builder;
    builder.AddField(U("NAME"), QString(), TFieldType::ftString);
    // The procedure returns a template, not finished text: the builder puts the field and the
    // value in place of :Field and :Value afterwards. With Options 0 it picks LOWER, and the flags
    // 0x800 come out as 2048.
    RegisterFilterProc(U("test_proc_upper_ne"), [](const TFilterCondition& c, int flags) {
        return QStringLiteral("%1(:Field) <> :Value /*%2*/")
            .arg(c.Options ? U("UPPER") : U("LOWER"))
            .arg(flags);
    });
    // Procedure names are matched without regard to case: registered in lower case, asked for in
    // upper, and set on the template in mixed case.
    EXPECT_TRUE(IsFilterProcRegistered(U("TEST_PROC_UPPER_NE")));
    builder.SetTemplateProc(ftTextNotEqual, U("Test_Proc_Upper_NE"));
    builder.SetSourceFlags(0x800);
    Set(builder, {Condition("NAME", ftTextNotEqual, U(":Field"))});
    // What the procedure and the values put in is not read again as a placeholder.
    EXPECT_EQ(builder.FilterText(), U("LOWER(NAME) <> ':Field' /*2048*/"));
    // A name that nothing is registered under is no error: the template's own text is used again.
    builder.SetTemplateProc(ftTextNotEqual, U("no such procedure"));
    EXPECT_EQ(builder.FilterText(), U("NAME <> ':Field'"));
}

TEST(FilterBuilder, SavedStateReadsBackAndDamageIsRefused) {
    TFilterBuilder builder;
    builder.AddField(U("NAME"), QString(), TFieldType::ftString);
    Set(builder, {Condition("NAME", ftTextContains, U("Пётр"), U("x"), cfoIgnoreCase),
                  Condition("NAME", ftIsNull, {}, {}, 0, fcOr)});
    const QByteArray saved = builder.SaveToBytes();
    const QString text = builder.FilterText();

    TFilterBuilder other;
    other.AddField(U("NAME"), QString(), TFieldType::ftString);
    other.LoadFromBytes(saved);
    EXPECT_EQ(other.FilterText(), text);
    // Equal bytes after a second save also cover what the filter text does not show, such as the
    // second value "x", which a "contains" comparison leaves unused.
    EXPECT_EQ(other.SaveToBytes(), saved);

    QByteArray badTemplate = saved;
    // Byte 12 holds the first item's template number, and FilterTemplateCount is one past the last
    // valid one. This offset, like the cuts at 4, 6 and 14 below, follows the layout of the saved
    // bytes and must move with it.
    badTemplate[12] = char(FilterTemplateCount);
    const QByteArray damaged[] = {QByteArray("QZFX") + saved.mid(4),
                                  saved.left(saved.size() - 1),
                                  saved + "x",
                                  badTemplate,
                                  saved.left(6) + QByteArray("\xff\xff\xff\x7f", 4),
                                  saved.left(14) + QByteArray("\xff\xff\xff\xff", 4)};
    // One builder takes all the damaged states in turn. Its text must stay the same after each
    // refusal, so a load may not replace the items before the whole input has proved readable.
    for (const QByteArray& bytes : damaged) {
        EXPECT_THROW(other.LoadFromBytes(bytes), EFilterStateError) << bytes.toHex().toStdString();
        EXPECT_EQ(other.FilterText(), text);
    }
    // Empty bytes are a valid state with no conditions: they clear the items and do not throw.
    other.LoadFromBytes(QByteArray());
    EXPECT_TRUE(other.Items().empty());
}

TEST(FilterBuilder, FindsRecordsFromTheCurrentOne) {
    auto ds = MakePeople();
    TFilterBuilder builder;
    People(builder, *ds);
    // The condition holds for the records with ID 1, 3 and 5, so every search below must step over
    // 2 and 4.
    Set(builder, {Condition("DEPT", ftTextEqual, U("Склад"))});
    const QString id = U("ID");
    EXPECT_TRUE(builder.FindRecord(fskLast));
    EXPECT_EQ(ds->FieldByName(id)->AsInteger(), 5);
    EXPECT_TRUE(builder.FindRecord(fskPrior));
    EXPECT_EQ(ds->FieldByName(id)->AsInteger(), 3);
    EXPECT_TRUE(builder.FindRecord(fskFirst));
    EXPECT_EQ(ds->FieldByName(id)->AsInteger(), 1);
    EXPECT_TRUE(builder.FindRecord(fskNext));
    EXPECT_EQ(ds->FieldByName(id)->AsInteger(), 3);
    // From ID 3 the first search reaches 1 and the second finds nothing before it. The failed
    // search leaves the dataset on record 1, which the next line checks.
    EXPECT_FALSE(builder.FindRecord(fskPrior) && builder.FindRecord(fskPrior));
    EXPECT_EQ(ds->FieldByName(id)->AsInteger(), 1);
    ds->Close();
    // With the dataset closed a search answers false and does not throw.
    EXPECT_FALSE(builder.FindRecord(fskFirst));
}

TEST(FilterBuilder, OffersTheComparisonsOfAFieldsKind) {
    TFilterBuilder builder;
    const TFilterField& name = builder.AddField(U("NAME"), QString(), TFieldType::ftString);
    EXPECT_EQ(builder.TemplatesFor(name).front(), int(ftTextEqual));
    // This field is never added to the builder: the list of comparisons depends on the data type
    // it carries.
    TFilterField number;
    number.DataType = TFieldType::ftInteger;
    const std::vector<int> forNumbers = builder.TemplatesFor(number);
    EXPECT_EQ(forNumbers.front(), int(ftEqual));
    EXPECT_EQ(std::count(forNumbers.begin(), forNumbers.end(), int(ftTextNotEqual)), 0);
    // A new item starts with the first comparison offered for the builder's field, here the text
    // one.
    EXPECT_EQ(builder.AddItem().Template, int(ftTextEqual));
    EXPECT_THROW(builder.SetItem(0, Condition("NAME", FilterTemplateCount)), Exception);
}

} // namespace
