// The pivot engine: aggregates, the grid's rows and columns with their footers, order, filters,
// collapsing, percentages and calculated fields, checked against figures worked out by hand and
// against a brute-force group-by.

#include "pivot/PivotCube.h"
#include "pivot/PivotExpression.h"

#include <variant/SysUtils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace {

using O = TPivotOrientation;

// Goes through UTF-8 so that Cyrillic literals reach QString intact.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Region, city, month (rows, rows, columns) and amount, quantity (data).
struct SalesCube : ::testing::Test {
    // Members are initialised in declaration order, so the cube exists before the fields are
    // added, and the fields' order is the order of values in AddRow.
    TPivotCube cube;
    TPivotField* region = cube.AddField(S("REGION"), S("Регион"), O::Row);
    TPivotField* city = cube.AddField(S("CITY"), S("Город"), O::Row);
    TPivotField* month = cube.AddField(S("MONTH"), S("Месяц"), O::Column);
    TPivotField* amount = cube.AddField(S("AMOUNT"), S("Сумма"), O::Data);

    // Сочи has two records in month 1, 7 and 3, so one cell has to combine records; no city but
    // Мурманск has figures in both months.
    void SetUp() override {
        const struct {
            const char* region;
            const char* city;
            int month;
            double amount;
        } rows[] = {{"Север", "Мурманск", 1, 10},   {"Север", "Мурманск", 2, 20},
                    {"Север", "Архангельск", 1, 5}, {"Юг", "Сочи", 1, 7},
                    {"Юг", "Сочи", 1, 3},           {"Юг", "Краснодар", 2, 100}};
        for (const auto& r : rows)
            cube.AddRow({Variant(S(r.region)), Variant(S(r.city)), Variant(r.month), Variant(r.amount)});
    }

    // Finds a city's row by its level 2 heading, or -1. The number holds only for the present
    // layout, so it must be looked up again after footers, filters or order change.
    int RowOf(const QString& city) const {
        for (int r = 0; r < cube.RowCount(); ++r)
            if (cube.RowHeading(r, 2) == city) return r;
        return -1;
    }
};

// Records arrive in another order than they are shown: Архангельск is fed after Мурманск but sorts
// before it within Север.
TEST_F(SalesCube, LeafRowsAndColumnsInValueOrder) {
    ASSERT_EQ(cube.RowCount(), 4);
    ASSERT_EQ(cube.ColCount(), 2);
    EXPECT_EQ(cube.RowHeading(0, 1), S("Север"));
    EXPECT_EQ(cube.RowHeading(0, 2), S("Архангельск"));
    EXPECT_EQ(cube.RowHeading(1, 2), S("Мурманск"));
    EXPECT_EQ(cube.RowHeading(3, 2), S("Сочи"));
    EXPECT_EQ(cube.ColHeading(0, 1), S("1"));
    EXPECT_EQ(cube.RowDepth(0), 2);
    EXPECT_EQ(cube.ColDepth(0), 1);
    EXPECT_EQ(cube.DataValue(RowOf(S("Сочи")), 0).ToDouble(), 10.0);
    // A combination with no records is null, not zero.
    EXPECT_TRUE(cube.DataValue(RowOf(S("Сочи")), 1).IsNull());
    EXPECT_EQ(cube.DataPosition(0, 1), 0);
}

// A field's footer closes the group around it: the city footer sits at depth 1 under its region,
// the region footer at depth 0 under everything. Rows 0 and 1 are Север, 2 its footer, 3 and 4 Юг,
// 5 its footer, 6 the grand total.
TEST_F(SalesCube, FootersGiveSubtotalsAndTheGrandTotal) {
    region->SetGroupFooterType(TPivotFooterType::Sum); // grand total over regions
    city->SetGroupFooterType(TPivotFooterType::Sum);   // a total per region
    city->SetGroupFooterCaption(S("Итого"));
    month->SetGroupFooterType(TPivotFooterType::Sum);
    ASSERT_EQ(cube.RowCount(), 7); // 2 + footer, 2 + footer, grand total
    EXPECT_TRUE(cube.IsTotalRow(2));
    EXPECT_EQ(cube.RowDepth(2), 1);
    EXPECT_EQ(cube.RowHeading(2, 1), S("Итого"));
    // Север in month 1 is 10 + 5; the 20 of month 2 below comes from Мурманск alone.
    EXPECT_EQ(cube.DataValue(2, 0).ToDouble(), 15.0);
    EXPECT_EQ(cube.DataValue(2, 1).ToDouble(), 20.0);
    ASSERT_EQ(cube.ColCount(), 3);
    EXPECT_TRUE(cube.IsTotalCol(2));
    EXPECT_EQ(cube.ColDepth(2), 0);
    EXPECT_EQ(cube.DataValue(2, 2).ToDouble(), 35.0);
    EXPECT_EQ(cube.RowDepth(6), 0);
    EXPECT_EQ(cube.RowHeading(6, 0), S("Итого"));
    // 35 for Север plus 110 for Юг.
    EXPECT_EQ(cube.DataValue(6, 2).ToDouble(), 145.0);
    EXPECT_EQ(cube.DataValue(5, 2).ToDouble(), 110.0);
}

// With month hidden there is one column, and row 2 is the footer of Север throughout.
TEST_F(SalesCube, FooterTypesAndTheOverrideForOneDataField) {
    city->SetGroupFooterType(TPivotFooterType::Average);
    month->SetOrientation(O::Hidden);
    // Север: 10, 20, 5 -> mean 35/3; Юг: 7, 3, 100 -> 110/3 over records.
    EXPECT_NEAR(cube.DataValue(2, 0).ToDouble(), 35.0 / 3, 1e-9);
    city->SetGroupFooterType(TPivotFooterType::Count);
    EXPECT_EQ(cube.DataValue(2, 0).ToDouble(), 3.0);
    // A Calculated footer applies the data field's own aggregate, so Max over 10, 20 and 5 gives
    // 20.
    amount->SetAggregateFunc(TPivotAggregate::Max);
    city->SetGroupFooterType(TPivotFooterType::Calculated);
    EXPECT_EQ(cube.DataValue(2, 0).ToDouble(), 20.0);
    // The override for AMOUNT wins over the general Calculated type and blanks the figure.
    city->SetGroupFooterTypeFor(S("AMOUNT"), TPivotFooterType::None);
    EXPECT_TRUE(cube.DataValue(2, 0).IsNull());
}

TEST_F(SalesCube, TwoDataFieldsAddAColumnLevel) {
    // The same source name may serve two data fields; each is fed its own value, hence five values
    // in the record below.
    TPivotField* count = cube.AddField(S("AMOUNT"), S("Число"), O::Data);
    count->SetAggregateFunc(TPivotAggregate::Count);
    // Adding a field drops the records: feed again.
    cube.AddRow({Variant(S("Юг")), Variant(S("Сочи")), Variant(1), Variant(4.0), Variant(4.0)});
    // One month times two data fields. The second column level names the data field and disappears
    // again once only one is visible.
    ASSERT_EQ(cube.ColCount(), 2);
    EXPECT_EQ(cube.ColDepth(0), 2);
    EXPECT_EQ(cube.ColHeading(0, 2), S("Сумма"));
    EXPECT_EQ(cube.ColHeading(1, 2), S("Число"));
    EXPECT_EQ(cube.DataPosition(0, 1), 1);
    EXPECT_EQ(cube.DataValue(0, 1).ToDouble(), 1.0);
    count->SetVisible(false);
    EXPECT_EQ(cube.ColCount(), 1);
    EXPECT_EQ(cube.ColDepth(0), 1);
}

// A page field takes no part in the rows or columns, yet its hidden values still filter the
// records.
TEST_F(SalesCube, HiddenValuesFilterRecordsOut) {
    region->SetGroupFooterType(TPivotFooterType::Sum);
    month->SetOrientation(O::Page);
    const TPivotFieldValues months = month->Values();
    ASSERT_EQ(months.Count(), 2);
    months.Item(0)->SetVisible(false); // month 1
    EXPECT_TRUE(month->Filtered());
    EXPECT_EQ(cube.RowCount(), 3); // Мурманск, Краснодар, total
    // Only month 2 is left: 20 for Мурманск and 100 for Краснодар.
    EXPECT_EQ(cube.DataValue(2, 0).ToDouble(), 120.0);
    // A hidden value stays in the list, so Item(0) is still month 1.
    months.Item(0)->SetVisible(true);
    EXPECT_EQ(cube.DataValue(cube.RowCount() - 1, 0).ToDouble(), 145.0);
    EXPECT_EQ(amount->Values().Count(), 0); // data fields list no members
}

// ClearData drops the values themselves, so hiding has to survive by name until the same region is
// fed again.
TEST_F(SalesCube, HiddenValuesStayHiddenWhenTheRecordsAreFedAgain) {
    region->Values().Item(0)->SetVisible(false); // Север
    cube.ClearData();
    cube.AddRow({Variant(S("Север")), Variant(S("Мурманск")), Variant(1), Variant(1.0)});
    cube.AddRow({Variant(S("Юг")), Variant(S("Сочи")), Variant(1), Variant(2.0)});
    ASSERT_EQ(cube.RowCount(), 1);
    EXPECT_EQ(cube.RowHeading(0, 1), S("Юг"));
    // Both regions are listed again, so Item(0) is Север once more. After it is shown, the next
    // feed must not bring back the old hiding.
    region->Values().Item(0)->SetVisible(true);
    cube.ClearData();
    cube.AddRow({Variant(S("Север")), Variant(S("Мурманск")), Variant(1), Variant(1.0)});
    EXPECT_EQ(cube.RowCount(), 1);
    EXPECT_FALSE(region->Filtered());
}

TEST_F(SalesCube, CollapsedMembersShowTheirTotalsAndStayCollapsed) {
    ASSERT_TRUE(cube.CanCollapse(TPivotAxis::Rows, 0, 1));
    // The innermost level has nothing beneath it to fold away.
    EXPECT_FALSE(cube.CanCollapse(TPivotAxis::Rows, 0, 2));
    cube.SetCollapsed(TPivotAxis::Rows, 0, 1, true);
    // The two cities of Север fold into one row; Юг keeps its two.
    ASSERT_EQ(cube.RowCount(), 3);
    EXPECT_EQ(cube.RowDepth(0), 1);
    EXPECT_TRUE(cube.IsCollapsed(TPivotAxis::Rows, 0, 1));
    // The folded row carries the region's total for month 1, 10 + 5, though no footer was asked
    // for.
    EXPECT_EQ(cube.DataValue(0, 0).ToDouble(), 15.0);
    // The collapsed state must outlive a rebuild of the grid.
    cube.Refresh();
    EXPECT_EQ(cube.RowCount(), 3);
    cube.SetCollapsed(TPivotAxis::Rows, 0, 1, false);
    EXPECT_EQ(cube.RowCount(), 4);
}

TEST_F(SalesCube, PercentOfRowAndOfColumn) {
    amount->SetDisplayMode(pdmRowPercent);
    const int murmansk = RowOf(S("Мурманск"));
    // Мурманск has 10 and 20, so month 1 is 10 of 30.
    EXPECT_NEAR(cube.DataValue(murmansk, 0).ToDouble(), 100.0 / 3, 1e-9);
    amount->SetDisplayMode(pdmColPercent);
    // Month 1: 10 + 5 + 7 + 3 = 25.
    EXPECT_NEAR(cube.DataValue(murmansk, 0).ToDouble(), 40.0, 1e-9);
    amount->SetNumberFormat(S("###%"));
    // The value is already 40, not 0.4, so the percent sign in the format must not multiply it by
    // 100.
    EXPECT_EQ(cube.DataText(murmansk, 0), S("40%"));
}

TEST_F(SalesCube, RankOrdersMembersByADataFieldsTotals) {
    region->SetRankStyle(TPivotRankStyle::Descending);
    // Ranks by the first data field.
    region->SetRankOn(0);
    EXPECT_EQ(cube.RowHeading(0, 1), S("Юг")); // 110 before 35
    region->SetRankStyle(TPivotRankStyle::Ascending);
    EXPECT_EQ(cube.RowHeading(0, 1), S("Север"));
    city->SetRankStyle(TPivotRankStyle::Descending);
    city->SetRankOn(0);
    // Cities are ranked within their region: Мурманск has 30 against 5, and Краснодар 100 against
    // 10, while Север still leads from the ascending region rank.
    EXPECT_EQ(cube.RowHeading(0, 2), S("Мурманск"));
    EXPECT_EQ(cube.RowHeading(2, 2), S("Краснодар"));
}

TEST_F(SalesCube, CalculatedFieldsWorkOnTheOtherDataFieldsOfTheCell) {
    TPivotField* doubled = cube.AddField(S("DOUBLED"), S("Вдвое"), O::Data);
    doubled->SetCalculated(true);
    // A data field can be named by its caption in brackets or by its source name; both refer to
    // the same 8 here, giving 8 * 2 - 8 / 2 = 12.
    doubled->SetSummaryExpr(S("[Сумма] * 2 - AMOUNT / (1 + 1)"));
    cube.AddRow({Variant(S("Юг")), Variant(S("Сочи")), Variant(1), Variant(8.0)});
    // The calculated field is not fed, so a record still has four values.
    EXPECT_EQ(cube.FedFieldCount(), 4);
    EXPECT_EQ(cube.DataValue(0, 1).ToDouble(), 12.0);
    // Division by zero, a syntax error and a reference to itself each give null instead of raising
    // an error.
    doubled->SetSummaryExpr(S("AMOUNT / (AMOUNT - AMOUNT)"));
    EXPECT_TRUE(cube.DataValue(0, 1).IsNull());
    doubled->SetSummaryExpr(S("AMOUNT +"));
    EXPECT_TRUE(cube.DataValue(0, 1).IsNull());
    doubled->SetSummaryExpr(S("DOUBLED + 1")); // refers to itself
    EXPECT_TRUE(cube.DataValue(0, 1).IsNull());
}

TEST_F(SalesCube, MembersAndDataAtTheCurrentCell) {
    const int sochi = RowOf(S("Сочи"));
    cube.SetCurrentCell(sochi, 0);
    EXPECT_EQ(city->CurrentValue().ToString(), S("Сочи"));
    EXPECT_EQ(month->CurrentValue().ToInt(), 1);
    EXPECT_EQ(amount->CurrentValue().ToDouble(), 10.0);
    // The footer changes the row numbers, so the current cell is set anew before reading.
    city->SetGroupFooterType(TPivotFooterType::Sum);
    cube.SetCurrentCell(2, 0); // footer of Север
    // A footer row has no member at the level it sums over, only at the levels outside it.
    EXPECT_TRUE(city->CurrentValue().IsNull());
    EXPECT_EQ(region->CurrentValue().ToString(), S("Север")); // the footer's group
}

TEST_F(SalesCube, ARecordOfTheWrongWidthIsRefused) {
    EXPECT_THROW(cube.AddRow({Variant(1)}), EPivotError);
    // The refused record leaves the six fed ones as they were.
    EXPECT_EQ(cube.RecordCount(), 6);
}

// With the default data type, texts that read as numbers sort by value: 9, 10, 100, then abc.
// Alphabetic order gives 10, 100, 9, abc.
TEST(PivotCube, OrderByDataType) {
    TPivotCube cube;
    TPivotField* code = cube.AddField(S("CODE"), S("Код"), O::Row);
    cube.AddField(S("N"), S("N"), O::Data);
    for (const char* c : {"10", "9", "100", "abc"})
        cube.AddRow({Variant(S(c)), Variant(1)});
    EXPECT_EQ(cube.RowHeading(0, 1), S("9"));
    EXPECT_EQ(cube.RowHeading(2, 1), S("100"));
    EXPECT_EQ(cube.RowHeading(3, 1), S("abc"));
    code->SetDataType(TPivotDataType::Alphabetic);
    EXPECT_EQ(cube.RowHeading(0, 1), S("10"));
    EXPECT_EQ(cube.RowHeading(2, 1), S("9"));
    // Item(0) is "10" by now; its new text moves it to the end, so order follows the text shown
    // and not the source value.
    code->Values().Item(0)->SetText(S("zz"));
    EXPECT_EQ(cube.RowHeading(3, 1), S("zz"));
}

struct AggregateCase {
    TPivotAggregate aggregate;
    double expected; // NAN: Null
};

class Aggregates : public ::testing::TestWithParam<AggregateCase> {};

// Without row or column fields the whole input falls into a single cell. The text "3" counts as a
// number, while "x" only takes part in Count.
TEST_P(Aggregates, OverNumbersNullsAndTexts) {
    TPivotCube cube;
    TPivotField* value = cube.AddField(S("V"), S("V"), O::Data);
    value->SetAggregateFunc(GetParam().aggregate);
    for (const Variant& v :
         {Variant(1), Variant(2.0), Variant::Null(), Variant(S("3")), Variant(4LL), Variant(S("x"))})
        cube.AddRow({v});
    ASSERT_EQ(cube.RowCount(), 1);
    ASSERT_EQ(cube.ColCount(), 1);
    const Variant result = cube.DataValue(0, 0);
    // NaN never equals anything, itself included, so it has to be asked for with isnan.
    if (std::isnan(GetParam().expected))
        EXPECT_TRUE(result.IsNull());
    else
        EXPECT_NEAR(result.ToDouble(), GetParam().expected, 1e-12);
}

// The numbers are 1, 2, 3 and 4 with mean 2.5, and their squared deviations add up to 5. The
// sample forms divide by 3, the population forms by 4.
INSTANTIATE_TEST_SUITE_P(
    PivotCube, Aggregates,
    ::testing::Values(AggregateCase{TPivotAggregate::Sum, 10},
                      AggregateCase{TPivotAggregate::Count, 5}, // texts count, Null does not
                      AggregateCase{TPivotAggregate::Avg, 2.5}, AggregateCase{TPivotAggregate::Max, 4},
                      AggregateCase{TPivotAggregate::Min, 1}, AggregateCase{TPivotAggregate::Var, 5.0 / 3},
                      AggregateCase{TPivotAggregate::VarP, 1.25},
                      AggregateCase{TPivotAggregate::StDev, std::sqrt(5.0 / 3)},
                      AggregateCase{TPivotAggregate::StDevP, std::sqrt(1.25)}));

// Group 1 holds a single number, too few for a sample deviation. Group 2 holds only a null, and
// there even Count is null and not 0.
TEST(PivotCube, SampleFormsNeedTwoNumbersAndEmptyGroupsAreNull) {
    TPivotCube cube;
    cube.AddField(S("K"), S("K"), O::Row);
    TPivotField* value = cube.AddField(S("V"), S("V"), O::Data);
    cube.AddRow({Variant(1), Variant(5)});
    cube.AddRow({Variant(2), Variant::Null()});
    value->SetAggregateFunc(TPivotAggregate::StDev);
    EXPECT_TRUE(cube.DataValue(0, 0).IsNull());
    value->SetAggregateFunc(TPivotAggregate::Sum);
    EXPECT_TRUE(cube.DataValue(1, 0).IsNull());
    value->SetAggregateFunc(TPivotAggregate::Count);
    EXPECT_TRUE(cube.DataValue(1, 0).IsNull());
}

// Adds every record to each total it belongs to in a plain map, then compares the whole grid with
// it. The fixed seed makes a failure repeatable.
TEST(PivotCube, EveryCellAndTotalMatchesABruteForceGroupBy) {
    std::mt19937 random(7);
    TPivotCube cube;
    TPivotField* a = cube.AddField(S("A"), S("A"), O::Row);
    TPivotField* b = cube.AddField(S("B"), S("B"), O::Row);
    TPivotField* c = cube.AddField(S("C"), S("C"), O::Column);
    cube.AddField(S("V"), S("V"), O::Data);
    a->SetGroupFooterType(TPivotFooterType::Sum);
    b->SetGroupFooterType(TPivotFooterType::Sum);
    c->SetGroupFooterType(TPivotFooterType::Sum);
    std::map<std::tuple<int, int, int>, double> sums; // -1 stands for "all"
    for (int i = 0; i < 5000; ++i) {
        const int x = int(random() % 7), y = int(random() % 5), z = int(random() % 4);
        const double amount = double(random() % 1000) / 10;
        cube.AddRow({Variant(x), Variant(y), Variant(z), Variant(amount)});
        // Each record counts towards its cell and its totals. "All A with one B" is skipped,
        // because B is nested in A and the grid has no such row.
        for (int xx : {x, -1})
            for (int yy : {y, -1})
                for (int zz : {z, -1})
                    if (!(xx == -1 && yy != -1)) sums[{xx, yy, zz}] += amount;
    }
    int checked = 0;
    for (int r = 0; r < cube.RowCount(); ++r) {
        // A footer row yields null for the fields it sums over, which maps to the -1 used in the
        // map's keys.
        const Variant va = cube.MemberValue(r, 0, a), vb = cube.MemberValue(r, 0, b);
        const int x = va.IsNull() ? -1 : va.ToInt();
        const int y = vb.IsNull() ? -1 : vb.ToInt();
        for (int col = 0; col < cube.ColCount(); ++col) {
            const int z = cube.IsTotalCol(col) ? -1 : cube.ColHeading(col, 1).toInt();
            const auto it = sums.find({x, y, z});
            const Variant value = cube.DataValue(r, col);
            if (it == sums.end()) {
                EXPECT_TRUE(value.IsNull());
            } else {
                EXPECT_NEAR(value.ToDouble(), it->second, 1e-6) << r << ' ' << col;
                ++checked;
            }
        }
    }
    // Also proves that no total is missing from the grid; looking only at the cells present would
    // not reveal that. At most (35 + 7 + 1) * (4 + 1) = 215 sums exist.
    EXPECT_EQ(checked, int(sums.size()));
}

TEST(PivotExpression, NamesAndValidity) {
    const TPivotExpression e(S("[Сумма, руб] / Qty + 2*Qty"));
    ASSERT_TRUE(e.Valid());
    // Brackets let a name contain commas and spaces. Qty is used twice but listed once, and names
    // keep the order of first use.
    EXPECT_EQ(e.Names(), QStringList({S("Сумма, руб"), S("Qty")}));
    // The callback receives an index into Names: 10 / 4 + 2 * 4 = 10.5.
    EXPECT_EQ(e.Evaluate([](int i) { return Variant(i == 0 ? 10.0 : 4.0); }).ToDouble(), 10.5);
    for (const char* bad : {"", "(1", "1 2", "[open", "*"})
        EXPECT_FALSE(TPivotExpression(S(bad)).Valid()) << bad;
    // Reasonable nesting is accepted, while extreme depth must be reported as invalid instead of
    // exhausting the stack. A run of unary minuses nests just as brackets do.
    EXPECT_TRUE(
        TPivotExpression(QString(100, QLatin1Char('(')) + S("1") + QString(100, QLatin1Char(')'))).Valid());
    EXPECT_FALSE(TPivotExpression(QString(100000, QLatin1Char('(')) + S("1")).Valid());
    EXPECT_FALSE(TPivotExpression(QString(100000, QLatin1Char('-')) + S("1")).Valid());
}

} // namespace
