// Colour rules: which rules colour which columns, how several that apply merge, and rules whose
// condition cannot be used.

#include "ctrlkit/GridColors.h"
#include "support/GridFixture.h"

#include <gtest/gtest.h>

namespace {

// Builds a rule with a fixed font colour, so the options decide whether that colour counts. An
// empty column list makes the rule apply to all columns.
TRecordSetStyle Rule(const char* condition, TRecordSetStyleOptions options, TColor color = clWindow,
                     TRecordSetFontStyles styles = 0, const char* columns = "") {
    TRecordSetStyle r;
    r.FilterStr = U(condition);
    r.Options = options;
    r.Color = color;
    r.FontColor = 0x0000FF;
    r.FontStyles = styles;
    r.DataField = U(columns);
    return r;
}

TEST(GridColors, RulesMergeInOrderWithinTheirColumns) {
    TGridColors rules;
    rules.Add(Rule("QTY > 5", rsoUseColor | rsoUseBold, 0x00FF00, rfsBold));
    rules.Add(Rule("QTY > 8", rsoUseColor | rsoUseFontColor | rsoUseBold, 0x0000FF, 0, "NAME, ID"));
    TRecordSetStyle inactive = Rule("QTY > 0", rsoUseItalic, clWindow, rfsItalic);
    // Its condition holds for the quantities 7 and 9 used below, so a missing italic style shows
    // that an inactive rule is skipped.
    inactive.Active = false;
    rules.Add(inactive);
    // Without a data set the fields come from the conditions, and the test supplies their values
    // through SetFieldValue. QTY occurs in several rules but is listed once.
    rules.Prepare(nullptr);
    ASSERT_EQ(rules.FieldNames(), QStringList{U("QTY")});

    TCellFormat f;
    rules.SetFieldValue(rules.IndexOfField(U("qty")), Variant(3));
    EXPECT_FALSE(rules.GetCellFormat(U("NAME"), f));

    // 7 satisfies the first rule alone, while 9 below satisfies both, and then the later rule's
    // colour wins.
    rules.SetFieldValue(0, Variant(7));
    ASSERT_TRUE(rules.GetCellFormat(U("NAME"), f));
    EXPECT_EQ(f.Flags, cffUseColor);
    EXPECT_EQ(f.Color, 0x00FF00);
    EXPECT_EQ(f.FontStyles, rfsBold);

    rules.SetFieldValue(0, Variant(9));
    ASSERT_TRUE(rules.GetCellFormat(U("name"), f));
    EXPECT_EQ(f.Flags, cffUseColor | cffUseFontColor);
    EXPECT_EQ(f.Color, 0x0000FF);
    EXPECT_EQ(f.FontStyles, 0); // the later rule clears the bold it uses
    // The second rule colours only its own columns; "ID" in the list is not "PARENTID".
    ASSERT_TRUE(rules.GetCellFormat(U("PARENTID"), f));
    EXPECT_EQ(f.Color, 0x00FF00);

    // A null quantity satisfies neither comparison, so no rule applies.
    rules.SetFieldValue(0, Variant::Null());
    EXPECT_FALSE(rules.GetCellFormat(U("NAME"), f));
}

// The first condition is incomplete and the second names an unknown field. The empty one applies
// to every row, so the flags must hold its font colour alone.
TEST(GridColors, UnusableConditionsPickNothing) {
    auto ds = MakePeople();
    TGridColors rules;
    rules.Add(Rule("QTY >", rsoUseColor));
    rules.Add(Rule("MISSING = 1", rsoUseColor));
    rules.Add(Rule("", rsoUseFontColor));
    rules.Prepare(ds.get());
    TCellFormat f;
    ASSERT_TRUE(rules.GetCellFormat(U("NAME"), f));
    EXPECT_EQ(f.Flags, cffUseFontColor);
}

TEST(GridColors, ListenersHearEveryChangeUntilTheyLeave) {
    TGridColors rules;
    int heard = 0;
    const int key = rules.Subscribe([&] { ++heard; });
    // Adding and replacing a rule each notify once. Clear comes after Unsubscribe, so the count
    // stays at 2.
    rules.Add(Rule("QTY > 1", 0));
    rules.SetRule(0, Rule("QTY > 2", 0));
    rules.Unsubscribe(key);
    rules.Clear();
    EXPECT_EQ(heard, 2);
}

} // namespace
