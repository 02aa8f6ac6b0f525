// What the tree selector writes into its caller's dataset, over datasets in memory, as one table:
// the TagFields' expressions over the chosen row, a duplicate key refused by CheckExists (and
// "#" checking nothing), MultiSelect appending rows where a single choice edits the current one,
// a target field the target lacks skipped; and a failing expression, which keeps the fields
// written before it.

#include "formkit/MDTreeSelection.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <variant/Exceptions.h>

#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The picker's rows: the categories with a price; the target: goods already chosen.
std::unique_ptr<TClientDataSet> MakePicker() {
    auto data = std::make_unique<TClientDataSet>();
    data->FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    data->FieldDefs().Add(Q("NAME"), TFieldType::ftString, 40);
    data->FieldDefs().Add(Q("PRICE"), TFieldType::ftFloat);
    data->CreateDataSet();
    data->AppendRecord({Variant(1), Variant(Q("Ручки")), Variant(10.0)});
    data->AppendRecord({Variant(2), Variant(Q("Бумага \"Снежинка\"")), Variant(20.5)});
    data->MergeChangeLog();
    return data;
}

std::unique_ptr<TClientDataSet> MakeTarget() {
    auto data = std::make_unique<TClientDataSet>();
    data->FieldDefs().Add(Q("GOODS"), TFieldType::ftInteger);
    data->FieldDefs().Add(Q("TITLE"), TFieldType::ftString, 40);
    data->FieldDefs().Add(Q("COST"), TFieldType::ftFloat);
    data->CreateDataSet();
    data->AppendRecord({Variant(1), Variant(Q("Ручки")), Variant(10.0)});
    data->MergeChangeLog();
    return data;
}

// The target's rows "GOODS:TITLE:COST" in their order (an unposted row posted first).
QStringList Rows(TClientDataSet& target) {
    target.CheckBrowseMode();
    QStringList rows;
    for (target.First(); !target.Eof(); target.Next())
        rows << QStringList{target.FieldByName(Q("GOODS"))->AsString(),
                            target.FieldByName(Q("TITLE"))->AsString(),
                            target.FieldByName(Q("COST"))->AsString()}
                    .join(u':');
    return rows;
}

struct TChoiceCase {
    const char* Name;
    const char* TagFields;
    const char* CheckExists;
    bool MultiSelect;
    int Chosen; // the picker's key
    TMDTreeChoice Answer;
    TDataSetState StateAfter; // the target's state right after the choice
    QStringList Expected;     // the target's rows once posted
};

TEST(MDTreeSelector, TagFieldsCheckExistsAndMultiSelectAsOneTable) {
    const TChoiceCase cases[] = {
        {"one choice edits the current row",
         "GOODS=ID,TITLE=NAME,COST=PRICE * 2",
         "",
         false,
         2,
         TMDTreeChoice::mtcWritten,
         TDataSetState::dsEdit,
         {Q("2:Бумага \"Снежинка\":41")}},
        {"several choices append rows",
         "GOODS=ID,TITLE=NAME,COST=PRICE * 2",
         "",
         true,
         2,
         TMDTreeChoice::mtcWritten,
         TDataSetState::dsInsert,
         {Q("1:Ручки:10"), Q("2:Бумага \"Снежинка\":41")}},
        {"a key already chosen is refused",
         "GOODS=ID,TITLE=NAME",
         "GOODS",
         true,
         1,
         TMDTreeChoice::mtcExists,
         TDataSetState::dsBrowse,
         {Q("1:Ручки:10")}},
        {"a new key passes the check",
         "GOODS=ID,TITLE=NAME",
         "GOODS",
         true,
         2,
         TMDTreeChoice::mtcWritten,
         TDataSetState::dsInsert,
         {Q("1:Ручки:10"), Q("2:Бумага \"Снежинка\":")}},
        {"\"#\" checks nothing",
         "GOODS=ID",
         "#",
         true,
         1,
         TMDTreeChoice::mtcWritten,
         TDataSetState::dsInsert,
         {Q("1:Ручки:10"), Q("1::")}},
        {"a field the target lacks is skipped",
         "NOPE=NAME, TITLE = NAME + '!'",
         "",
         false,
         1,
         TMDTreeChoice::mtcWritten,
         TDataSetState::dsEdit,
         {Q("1:Ручки!:10")}},
    };
    for (const TChoiceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto picker = MakePicker();
        auto target = MakeTarget();
        TMDTreeSelectionOptions options;
        options.KeyField = Q("ID");
        options.TagFields = Q(c.TagFields).split(u',', Qt::SkipEmptyParts);
        options.CheckExists = Q(c.CheckExists);
        options.MultiSelect = c.MultiSelect;
        TMDTreeSelection selection(*picker, options);
        ASSERT_TRUE(picker->Locate(Q("ID"), Variant(c.Chosen)));
        target->Last();
        EXPECT_EQ(selection.Choose(target.get()), c.Answer);
        EXPECT_EQ(target->State(), c.StateAfter);
        EXPECT_EQ(picker->FieldByName(Q("ID"))->AsInteger(), c.Chosen)
            << "the picker stays on the chosen row";
        EXPECT_EQ(Rows(*target), c.Expected);
    }
}

TEST(MDTreeSelector, NoTargetWritesNothingAndAFailingExpressionKeepsTheFieldsBeforeIt) {
    auto picker = MakePicker();
    TMDTreeSelectionOptions options;
    options.KeyField = Q("ID");
    options.TagFields = {Q("GOODS=ID"), Q("TITLE=NAME +"), Q("COST=PRICE")};
    TMDTreeSelection selection(*picker, options);
    EXPECT_EQ(selection.Choose(nullptr), TMDTreeChoice::mtcNoTarget);

    auto target = MakeTarget();
    ASSERT_TRUE(picker->Locate(Q("ID"), Variant(2)));
    EXPECT_THROW(selection.Choose(target.get()), Exception);
    ASSERT_EQ(target->State(), TDataSetState::dsEdit);
    EXPECT_EQ(target->FieldByName(Q("GOODS"))->AsInteger(), 2);
    EXPECT_EQ(target->FieldByName(Q("TITLE"))->AsString(), Q("Ручки"));
}

} // namespace
