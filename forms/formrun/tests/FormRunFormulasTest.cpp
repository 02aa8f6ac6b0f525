// Formulas, defaults and constraints of a form's item, one table over the demo's order lines
// ("Заказы") on rows of the test's own: the defaults of each kind (a parameter read before a
// field of the same name), the quantity's constraint and its message, the sum formula, and what
// an edit of no, one, two or only protected columns sends.

#include "formrun/DocFormOwner.h"
#include "formrun/FormRunUtils.h"

#include "OrderLineRows.h"

#include <DemoCatalog.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Decodes UTF-8, so the Russian texts compared below survive; field and column names go through
// fromLatin1 and have to stay ASCII.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A form's worth over order lines of its own: rows 1 and 2 saved, the item bound as a form binds
// it, every message box answered and kept.
struct TOrdersForm {
    // The members depend on their order. The node reference points into the catalog, the source
    // into the rows, and destruction in reverse lets the items go before the rows and the catalog
    // they were given.
    std::unique_ptr<TQzContents> catalog = MakeDemoCatalog();
    // The cast is unchecked: DemoOrdersNode has to exist in the demo catalog and be a table node.
    TMDTableNode& node = *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersNode));
    TQzADOClientDataSet rows;
    TDataSource source{&rows};
    TMDBrowserItems items;
    TMDBrowserItem* item = nullptr;
    // Initialised after the other members but before the constructor's body, so a message raised
    // while the rows are set up is caught too. Said() reads from what this scope kept.
    TQzDialogAnswerScope dialogs{[](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); }};

    // Defaults the test adds to the node's own (in column order, after them).
    explicit TOrdersForm(const std::vector<std::pair<const char*, const char*>>& defaults = {}) {
        // The defaults go onto the node before SetNode below, because the item takes its rules at
        // that call and then works from a copy of the node.
        for (const auto& [name, expression] : defaults)
            node.Columns()->ItemByName(QString::fromLatin1(name))->SetStrProp(csDefaultValue, S(expression));
        DefineOrderLineRows(rows);
        item = items.Add(&rows, &source, nullptr, node.GetText());
        item->SetNode(&node);
        // The events are bound before CreateDataSet, because the calculated SUM is added when the
        // rows open.
        item->BindDataSetEvents();
        items.SetMasterDataSet(&rows);
        rows.CreateDataSet();
        // Row 1 has QTY 10 and PRICE 420, so its SUM is 4200. Row 2 has QTY 100 and PRICE 25.5,
        // which gives 2550, and no note. The cases below count on these numbers.
        rows.AppendRecord({Variant(1), Variant(1), Variant(4), Variant(10), Variant::FromDate(45355),
                           Variant(420.0), Variant(S("Доставка до склада"))});
        rows.AppendRecord({Variant(2), Variant(1), Variant(1), Variant(100), Variant::FromDate(45355),
                           Variant(25.5), Variant()});
        // Saves the two rows and drops what is pending, so that GetChangeCount counts just the
        // changes a case makes itself.
        rows.UpdateBatch();
        rows.CancelUpdates();
        rows.First();
    }

    TField& Field(const char* name) { return *rows.FieldByName(QString::fromLatin1(name)); }
    // The text of the latest message, or an empty string when none was shown, so a check on it
    // fails instead of reading past the end.
    QString Said() const { return dialogs.Requests().empty() ? QString() : dialogs.Requests().back().Text; }
    // Posts the edit; "posted", or "nothing" when the edit sent nothing, or what stopped it.
    QString Post() {
        // An edit that sends nothing and one that is refused both end in EAbort, and the state
        // tells them apart: back in browse means the edit was dropped, still in edit means the
        // line waits for a correction. Another kind of exception passes through and fails the
        // test.
        try {
            rows.Post();
            return QStringLiteral("posted");
        } catch (const EAbort&) {
            return rows.State() == TDataSetState::dsBrowse ? QStringLiteral("nothing")
                                                           : QStringLiteral("refused");
        }
    }
};

// Name becomes part of the test's name, so it has to be unique in the table and made of letters,
// digits and underscores. Run gets a new form, so a case may leave its rows changed.
struct TFormulasCase {
    const char* Name;
    std::function<void(TOrdersForm&)> Run;
};

const TFormulasCase Cases[] = {
    {"DefaultsOfEachKindOnANewLine",
     [](TOrdersForm& f) {
         // Append alone fills the new line; the checks read it before anything is typed or posted.
         f.rows.Append();
         EXPECT_EQ(f.Field("QTY").AsInteger(), 1) << "a number";
         // A date is held as the count of days since 30 December 1899, so today is computed the
         // same way for the comparison.
         EXPECT_EQ(f.Field("ORDER_DATE").AsDateTime(),
                   double(QDate(1899, 12, 30).daysTo(QDate::currentDate())))
             << "an expression: today";
         EXPECT_EQ(f.Field("NOTE").AsString(), S("срочно")) << "a text";
         // CUSTOMER has the default CLIENT, which is no column here but a parameter, and its value
         // is 3.
         EXPECT_EQ(f.Field("CUSTOMER").AsInteger(), 3) << "a parameter by name";
         // GOODS has the default CUSTOMER and reads the 3 that has just been put into that field,
         // so CUSTOMER has to be filled first.
         EXPECT_EQ(f.Field("GOODS").AsInteger(), 3) << "a field by name";
         // The default is QTY * 10. The parameter QTY holds 7 and gives 70; the field QTY already
         // holds 1 and would have given 10.
         EXPECT_EQ(f.Field("PRICE").AsFloat(), 70.0) << "the parameter QTY is read before the field QTY";
         // The default is a quoted empty text. ID is a key, and Null keeps "no value yet" apart
         // from a real one.
         EXPECT_TRUE(f.Field("ID").IsNull()) << "an empty text leaves Null";
         f.rows.Cancel();
     }},
    {"TheQuantityMustBeAboveZeroAndSaysSo",
     [](TOrdersForm& f) {
         f.rows.Edit();
         // Zero is the boundary value: the constraint asks for more than zero, so it must fail
         // here and not just for negative numbers.
         f.Field("QTY").SetValue(Variant(0));
         EXPECT_EQ(f.Post(), QStringLiteral("refused"));
         EXPECT_EQ(f.Said(), S("Количество должно быть больше нуля"));
         EXPECT_EQ(f.rows.State(), TDataSetState::dsEdit) << "the line stays in edit";
         // The item keeps the message after the refusal, and the successful Post below clears it.
         EXPECT_EQ(f.item->ConstraintMessage, S("Количество должно быть больше нуля"));
         // No second Edit is needed, as the refused Post left the line in edit and the correction
         // goes into the same one.
         f.Field("QTY").SetValue(Variant(2));
         EXPECT_EQ(f.Post(), QStringLiteral("posted"));
         EXPECT_TRUE(f.item->ConstraintMessage.isEmpty());
     }},
    {"TheSumFollowsTheQuantityAndThePrice",
     [](TOrdersForm& f) {
         // Its column pictures money: the formula's field holds a number and shows kopecks.
         EXPECT_EQ(f.Field("SUM").DataType(), TFieldType::ftFloat);
         // Comparing with FormatFloat shows that the field uses this picture whatever the
         // thousands separator is; the next check then pins the comma and the two decimals.
         EXPECT_EQ(f.Field("SUM").DisplayText(), FormatFloat(S("#,##0.00"), 4200.0));
         EXPECT_TRUE(f.Field("SUM").DisplayText().endsWith(S(",00")))
             << f.Field("SUM").DisplayText().toStdString();
         EXPECT_EQ(f.Field("SUM").AsFloat(), 4200.0);
         f.rows.Edit();
         f.Field("QTY").SetValue(Variant(3));
         // 3 * 420 = 1260, read before any Post: the formula is worked out again as soon as a
         // field it uses changes.
         EXPECT_EQ(f.Field("SUM").AsFloat(), 1260.0);
         f.rows.Next();
         // Row 2 gives 100 * 25.5 = 2550, so the sum belongs to the current row and is not left
         // over from the one before.
         EXPECT_EQ(f.Field("SUM").AsFloat(), 2550.0);
     }},
    {"AnEditOfNothingSendsNothing",
     [](TOrdersForm& f) {
         f.rows.Edit();
         // An empty script is how the item says that no column needs sending. Post then aborts and
         // puts the row back into browse.
         EXPECT_EQ(f.item->GetUpdateScript(), QString());
         EXPECT_EQ(f.Post(), QStringLiteral("nothing"));
         EXPECT_EQ(f.rows.GetChangeCount(), 0);
     }},
    {"AnEditOfOneColumn",
     [](TOrdersForm& f) {
         f.rows.Edit();
         f.Field("QTY").SetValue(Variant(12));
         // The text is compared to the character, with the spaces after SET, the CRLF and the
         // space before the semicolon. The WHERE part is the item's update template for the key.
         EXPECT_EQ(f.item->GetUpdateScript(), S("UPDATE orders SET   QTY = :QTY\r\nWHERE ID = :ID ;"));
         EXPECT_EQ(f.Post(), QStringLiteral("posted"));
         EXPECT_EQ(f.rows.GetChangeCount(), 1);
     }},
    {"AnEditOfTwoColumnsInColumnOrder",
     [](TOrdersForm& f) {
         f.rows.Edit();
         // NOTE is set before GOODS on purpose: the script below still lists GOODS first, so it
         // follows the columns and not the order of the edits.
         f.Field("NOTE").SetAsString(S("Самовывоз"));
         f.Field("GOODS").SetValue(Variant(5));
         EXPECT_EQ(f.item->GetUpdateScript(),
                   S("UPDATE orders SET   GOODS = :GOODS\r\n  ,NOTE = :NOTE\r\nWHERE ID = :ID ;"));
         EXPECT_EQ(f.Post(), QStringLiteral("posted"));
     }},
    {"AnEditOfTheKeyAloneSendsNothingAndTheKeyStays",
     [](TOrdersForm& f) {
         f.rows.Edit();
         f.Field("ID").SetValue(Variant(77));
         EXPECT_EQ(f.item->GetUpdateScript(), QString());
         EXPECT_EQ(f.Post(), QStringLiteral("nothing"));
         // The 77 typed over the key is gone after the dropped edit, and the row can still be
         // found by its old key.
         EXPECT_EQ(f.Field("ID").AsInteger(), 1);
         EXPECT_EQ(f.rows.GetChangeCount(), 0);
     }},
    {"TheKeyNeverTravelsWithAnEditOfOthers",
     [](TOrdersForm& f) {
         f.rows.Edit();
         f.Field("ID").SetValue(Variant(77));
         f.Field("QTY").SetValue(Variant(5));
         // ID was changed as well but is missing from SET. After the Post the row reads ID 1 and
         // QTY 5: the change of the key is undone while the other one stays.
         EXPECT_EQ(f.item->GetUpdateScript(), S("UPDATE orders SET   QTY = :QTY\r\nWHERE ID = :ID ;"));
         EXPECT_EQ(f.Post(), QStringLiteral("posted"));
         EXPECT_EQ(f.Field("ID").AsInteger(), 1);
         EXPECT_EQ(f.Field("QTY").AsInteger(), 5);
     }},
};

class FormRunFormulas : public ::testing::TestWithParam<int> {};

TEST_P(FormRunFormulas, Case) {
    // One default of each kind: a quoted text, a parameter, a field, an expression and an empty
    // text. They are set for each case, though only the first one appends a line by hand. The
    // defaults of QTY and ORDER_DATE come from the demo node itself.
    TOrdersForm form({{"NOTE", "'срочно'"},
                      {"CUSTOMER", "CLIENT"},
                      {"GOODS", "CUSTOMER"},
                      {"PRICE", "QTY * 10"},
                      {"ID", "''"}});
    Cases[GetParam()].Run(form);
}

// The upper bound is taken from the table and is exclusive, so a case added to the table runs
// without a change here.
INSTANTIATE_TEST_SUITE_P(Table, FormRunFormulas, ::testing::Range(0, int(std::size(Cases))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Cases[info.param].Name);
                         });

// The item's own filter over its rows, in the datasets' filter language.
TEST(FormRunFormulasConstraints, TheItemsFilterPicksItsRows) {
    TOrdersForm form;
    // Row 1 fails both halves, with QTY 10 and a note; row 2 passes both, with QTY 100 and none.
    // This form adds no defaults of its own.
    form.item->SetFilter(QStringLiteral("QTY > 50 and NOTE IS NULL"));
    form.item->SetFiltered(true);
    EXPECT_EQ(form.rows.RecordCount(), 1);
    EXPECT_EQ(form.Field("ID").AsInteger(), 2);
    form.item->SetFiltered(false);
    // Both rows are back, so the filter had hidden row 1 and not removed it.
    EXPECT_EQ(form.rows.RecordCount(), 2);
}

// The node's caption expression over the master's record, through the form script, to the form.
TEST(FormRunFormulasConstraints, TheAdditionalCaptionFollowsTheMaster) {
    struct TOwner : QObject, IDocFormOwner {
        void DoDictLookup(TObject*, int) override {}
        void DoCustomEditor(TObject*, int) override {}
        void GetGraphicClassByValue(const Variant&, QString&) override {}
        void SetAdditionalCaption(const QString& caption) override { Caption = caption; }
        void AddColumnEditorItem(TDataSet*, TMDColumnItem*) override {}
        bool CanSetAdditionalCaption() override { return true; }
        TDataSet* GetCurrentDataSet() override { return nullptr; }
        bool CheckVisCond(TMDColumnItem*) override { return true; }
        QString Caption;
    } owner;
    auto catalog = MakeDemoCatalog();
    auto& node = *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersNode));
    node.SetStrProp(tsCaptionExpr, S("'заказ ' + IntToStr(ID) + ', ' + IntToStr(QTY) + ' шт.'"));
    TMDBrowserItems items(&owner);
    // The items get the node through this callback, which GetTableNode calls. The expression has
    // to be on the node already, and the node has to outlive the items because it is captured by
    // reference.
    items.OnGetTableNode = [&node](TMDTableNode*& table) { table = &node; };
    items.GetTableNode();
    TQzADOClientDataSet rows;
    rows.SetAppServerMode(false);
    rows.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    rows.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
    rows.FieldDefs().Add(QStringLiteral("ORDER_DATE"), TFieldType::ftDate); // the node's sort
    // Asked before SetMasterDataSet, an expression over the master gives an empty text instead of
    // an error.
    EXPECT_EQ(items.EvaluateMasterDataSetExpr(QStringLiteral("ID")), QString()) << "no master yet";
    TDataSource source(&rows);
    TMDBrowserItem* item = items.Add(&rows, &source, nullptr, node.GetText());
    item->SetNode(&node);
    item->BindDataSetEvents(); // the calculated SUM comes with the open, as in a form
    items.SetMasterDataSet(&rows);
    rows.CreateDataSet();
    rows.AppendRecord({Variant(1), Variant(10)});
    rows.AppendRecord({Variant(2), Variant(100)});
    rows.First();
    // Nothing here asks for the caption: moving to a record is enough to evaluate the expression
    // and hand the text to the owner.
    EXPECT_EQ(owner.Caption, S("заказ 1, 10 шт."));
    rows.Next();
    EXPECT_EQ(owner.Caption, S("заказ 2, 100 шт."));
}

// A constraint the filter language cannot read names its field; one that holds passes.
TEST(FormRunFormulasConstraints, AnUnreadableConstraintNamesItsField) {
    TOrdersForm form;
    // The operator has no pattern after it, so the expression cannot be parsed, whatever the row
    // holds.
    form.Field("NOTE").SetCustomConstraint(QStringLiteral("NOTE like"));
    try {
        form.item->CheckConstraints();
        // Reached just when nothing was thrown; without it a constraint passed in silence would
        // leave the test green.
        ADD_FAILURE() << "an unreadable constraint passed";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), S("Неправильное ограничение для поля \"NOTE\"."));
    }
    // The broken constraint is removed first, so that the next failure can come only from the
    // quantity.
    form.Field("NOTE").SetCustomConstraint(QString());
    form.rows.Edit();
    form.Field("QTY").SetValue(Variant(-1));
    // The validation of the single field is called directly and throws EDatabaseError, while the
    // same constraint reached through Post shows a message and ends in EAbort. SetValue stands
    // outside the check, so it must accept -1 without throwing.
    EXPECT_THROW(form.item->DoOnValidate(form.Field("QTY")), EDatabaseError);
    form.rows.Cancel();
}

// "1,5" and "1.5" are the same number in a float field; an empty text clears it.
TEST(FormRunFormulasConstraints, FloatTextTakesEitherSeparator) {
    TOrdersForm form;
    form.rows.Edit();
    for (const char* text : {"1,5", "1.5"}) {
        form.Field("PRICE").SetText(QString::fromLatin1(text));
        EXPECT_EQ(form.Field("PRICE").AsFloat(), 1.5) << text;
    }
    form.Field("PRICE").SetText(QString());
    // An emptied field is Null and not 0, so "no price" stays apart from a price of zero.
    EXPECT_TRUE(form.Field("PRICE").IsNull());
    form.rows.Cancel();
}

} // namespace
