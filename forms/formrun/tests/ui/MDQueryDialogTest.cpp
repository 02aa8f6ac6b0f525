// The query dialogs of nodes in query mode: conditions saved by name per node in "filters.ini",
// the last condition back on reopening, a damaged line that costs only itself, and the condition
// handed on as data in its fields' types.

#include "formrun/QueryDialogs.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFilterDialog.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <testing/WindowLayoutCheck.h>
#include <widgets/FilterBox.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Found by the comparisons of std::vector (argument-dependent lookup).
bool operator==(const TFilterCondition& a, const TFilterCondition& b) {
    // Options is compared too, so a condition that comes back from a file with only its options
    // changed counts as different. The operator has to stay outside the unnamed namespace, where
    // the lookup from std::vector would not find it.
    return a.Connector == b.Connector && a.FieldName == b.FieldName && a.Template == b.Template &&
           a.Value == b.Value && a.Value2 == b.Value2 && a.Options == b.Options;
}

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Options keeps its default, so conditions built here equal loaded ones only if the options also
// survive saving.
TFilterCondition Condition(const char* field, int templateNumber, const char* value, const char* value2 = "",
                           TFilterConnector connector = fcAnd) {
    TFilterCondition c;
    c.FieldName = Q(field);
    c.Template = templateNumber;
    c.Value = Q(value);
    c.Value2 = Q(value2);
    c.Connector = connector;
    return c;
}

// Replaces whatever the builder holds. AddItem appends a fresh item, which SetItem then overwrites
// at the last index, size - 1; an empty list just leaves the builder without conditions.
void SetConditions(TFilterBuilder& builder, const std::vector<TFilterCondition>& items) {
    builder.ClearItems();
    for (const TFilterCondition& c : items) {
        builder.AddItem();
        builder.SetItem(int(builder.Items().size()) - 1, c);
    }
}

// Returns a copy, so a result taken before a later load can be compared with the builder's state
// after it.
std::vector<TFilterCondition> Conditions(const TFilterBuilder& builder) {
    return builder.Items();
}

class MDQueryDialog : public ::testing::Test {
protected:
    MDQueryDialog() : demo(MakeDemoCatalog()) {
        // The application data directory is a shared setting, so its old value is kept for the
        // destructor. Pointing it at a temporary directory keeps the tests from touching the
        // user's own saved conditions.
        previousAppData = DeskClientSettings().Value(TDeskValue::AppDataDir);
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, appData.path());
        // Two table nodes with a column of the same name; a hidden column offered nowhere.
        for (const char* caption : {"Товары склада", "Товары магазина"}) {
            auto* node = static_cast<TMDTableNode*>(catalog.GetRootNode()->AddDocumentNode(
                nullptr, &TMDTableNode::StaticClass(), Q(caption), QString()));
            // The provider name is derived from the caption. The two captions differ, and so do
            // the nodes' sections in the file of saved conditions.
            node->SetProviderName(GetValidName(node->GetText()));
            // With no rows to look at, a field's type comes from its editor: the calendar makes
            // SOLD a date with time until TypeFieldsBy is given real rows.
            const struct {
                const char* Name;
                TEditControlType Control;
                bool Hidden;
            } columns[] = {{"NAME", ectInput, false},
                           {"PRICE", ectCalculator, false},
                           {"SOLD", ectCalendar, false},
                           {"W", ectInput, true}};
            for (const auto& c : columns) {
                auto* column = static_cast<TMDColumnItem*>(node->Columns()->Add());
                column->SetName(Q(c.Name));
                column->SetCaption(Q(c.Name));
                column->SetEditControl(c.Control);
                column->SetHidden(c.Hidden);
            }
            // The order follows the captions: tables[0] is the first one above and tables[1] the
            // second. The pointers are borrowed from catalog.
            tables.push_back(node);
        }
        // The cast gives null if the node is absent or of another class, so tests that use query
        // assert it first.
        query = dynamic_cast<TMDViewNode*>(demo->GetRootNode()->GetNodeByID(DemoOrdersQueryNode));
    }
    // The body runs before the members are destroyed, so the setting is back to its old value
    // before the temporary directory is removed.
    ~MDQueryDialog() override { DeskClientSettings().SetValue(TDeskValue::AppDataDir, previousAppData); }

    QTemporaryDir appData;
    QString previousAppData;
    TQzContents catalog;
    std::vector<TMDTableNode*> tables;
    std::unique_ptr<TQzContents> demo;
    TMDViewNode* query = nullptr;
};

TEST_F(MDQueryDialog, NamedConditionsAreKeptPerNode) {
    const std::vector<TFilterCondition> cheap = {Condition("PRICE", ftLess, "100")};
    const std::vector<TFilterCondition> pens = {Condition("NAME", ftTextContains, "ручка"),
                                                Condition("PRICE", ftBetween, "10", "20,5", fcOr)};
    {
        // Both dialogs are gone at the end of this block, so the new ones below can get the
        // conditions only from what was saved. The same name is used for both nodes to show that
        // neither overwrites the other's entry.
        TfrmQueryDialog first(*tables[0]);
        SetConditions(first.Builder(), cheap);
        EXPECT_TRUE(first.SaveAs(Q("Мой запрос")));
        TfrmQueryDialog second(*tables[1]);
        SetConditions(second.Builder(), pens);
        EXPECT_TRUE(second.SaveAs(Q("Мой запрос")));
        // A second save under a name replaces what it held.
        SetConditions(second.Builder(), {Condition("NAME", ftTextBegins, "Ру")});
        EXPECT_TRUE(second.SaveAs(Q("Ручки")));
        SetConditions(second.Builder(), pens);
        EXPECT_TRUE(second.SaveAs(Q("Ручки")));
    }
    TfrmQueryDialog first(*tables[0]);
    TfrmQueryDialog second(*tables[1]);
    // The first node must not see the name that was saved only for the second one.
    EXPECT_EQ(first.SavedNames(), QStringList{Q("Мой запрос")});
    EXPECT_EQ(second.SavedNames(), (QStringList{Q("Мой запрос"), Q("Ручки")}));
    ASSERT_TRUE(first.edFltSelectCloseUp(Q("Мой запрос")));
    EXPECT_EQ(Conditions(first.Builder()), cheap);
    ASSERT_TRUE(second.edFltSelectCloseUp(Q("Мой запрос")));
    EXPECT_EQ(Conditions(second.Builder()), pens);
    ASSERT_TRUE(second.edFltSelectCloseUp(Q("Ручки")));
    EXPECT_EQ(Conditions(second.Builder()), pens);

    // Deleting the chosen name removes it from the file and empties the conditions.
    second.sbDeleteClick();
    EXPECT_TRUE(second.Builder().Items().empty());
    // A newly made dialog reads the names again, which shows that the deletion reached the file
    // and took only the name chosen last.
    EXPECT_EQ(TfrmQueryDialog(*tables[1]).SavedNames(), QStringList{Q("Мой запрос")});
    // A name that cannot be a key is refused, named.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // In an ini file the first "=" ends the key, so a name such as "a=b" would come back as the
    // key "a" with a changed value.
    EXPECT_FALSE(first.SaveAs(Q("a=b")));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("a=b")));
}

// The dialog opens with its title, the captions of the conditions' columns and their choices
// whole, a condition or none.
TEST_F(MDQueryDialog, OpensWithEveryCaptionWhole) {
    // A long node caption puts the window title to the test, as the title is built from it.
    tables[0]->SetText(Q("Остатки товаров на складах и в магазинах"));
    TfrmQueryDialog dialog(*tables[0]);
    // The check returns its complaints as a list; comparing the joined text with an empty string
    // makes a failure print each of them.
    EXPECT_EQ(journey::CheckWindowLayout(&dialog).join(u'\n').toStdString(), "");
    dialog.hide();
    TfrmQueryDialog withCondition(*tables[0]);
    // ftBetween takes two values, so the layout is checked with both value cells filled.
    SetConditions(withCondition.Builder(), {Condition("PRICE", ftBetween, "10", "20,5")});
    EXPECT_EQ(journey::CheckWindowLayout(&withCondition).join(u'\n').toStdString(), "");
}

TEST_F(MDQueryDialog, TheLastConditionReturnsOnReopeningAndGoesAsData) {
    // Carries the last condition from one Execute to the next; text receives the encoded condition
    // for the server.
    QByteArray state;
    QString text = Q("unchanged");
    // Cancelled: nothing changes.
    EXPECT_FALSE(TfrmQueryDialog::Execute(*tables[0], nullptr, &state, text, [](TfrmQueryDialogBase& dialog) {
        // The callback stands in for the user. It changes the conditions and then returns false,
        // so the change must be dropped along with the dialog.
        SetConditions(dialog.Builder(), {Condition("NAME", ftEqual, "x")});
        return false;
    }));
    EXPECT_EQ(text, Q("unchanged"));
    EXPECT_TRUE(state.isEmpty());

    // The name mixes a quote, a comment mark and a parameter mark to show that a value travels as
    // data, not as query text. The number and the date are written as a user types them.
    const std::vector<TFilterCondition> chosen = {Condition("NAME", ftEqual, "O'Brien -- :OTHER"),
                                                  Condition("PRICE", ftGreaterOrEqual, "1 234,5"),
                                                  Condition("SOLD", ftLess, "18.03.2024 10:30", "", fcOr)};
    ASSERT_TRUE(TfrmQueryDialog::Execute(*tables[0], nullptr, &state, text, [&](TfrmQueryDialogBase& dialog) {
        EXPECT_EQ(dialog.windowTitle(), Q("Товары склада - Запрос"));
        EXPECT_EQ(dialog.Builder().FindField(Q("W")), nullptr) << "a hidden column is offered";
        SetConditions(dialog.Builder(), chosen);
        return true;
    }));
    const TMDQueryCondition condition = DecodeMDQuery(text);
    ASSERT_EQ(condition.size(), 3u);
    EXPECT_EQ(condition[0].Field, Q("NAME"));
    EXPECT_EQ(condition[0].Values, QStringList{Q("O'Brien -- :OTHER")});
    EXPECT_EQ(condition[1].Type, TMDQueryValueType::Float);
    // The grouping blank is dropped and the decimal comma becomes a point: "1 234,5" arrives as
    // "1234.5".
    EXPECT_EQ(condition[1].Values, QStringList{Q("1234.5")});
    EXPECT_EQ(condition[2].Type, TMDQueryValueType::DateTime);
    EXPECT_EQ(condition[2].Values, QStringList{Q("2024-03-18T10:30:00")});
    // The connector belongs to the condition that carries it, so the Or is expected on the third
    // item.
    EXPECT_TRUE(condition[2].Or);

    // Reopened, the dialog shows the last condition.
    EXPECT_TRUE(TfrmQueryDialog::Execute(*tables[0], nullptr, &state, text, [&](TfrmQueryDialogBase& dialog) {
        // A fresh dialog is made on each Execute, so the conditions can only have come from state.
        // They return as the user typed them, not in the fixed form.
        EXPECT_EQ(Conditions(dialog.Builder()), chosen);
        // With no conditions OK answers the node's own condition.
        dialog.sbClearClick();
        return true;
    }));
    // The node has no condition of its own yet, so an OK without conditions answers an empty text.
    EXPECT_TRUE(text.isEmpty());
    tables[0]->Params()->CreateParamEx(TFieldType::ftString, MDForceQueryParam, QString(), QString(),
                                       poHidden, TParamType::ptInput);
    // The node's own condition is stored in the encoded form that Execute answers, so it can be
    // compared with text directly.
    const QString own = EncodeMDQuery(
        {TMDQueryItem{false, Q("NAME"), TMDQueryOp::IsNotNull, TMDQueryValueType::Text, false, {}}});
    tables[0]->Params()->ParamByName(MDForceQueryParam)->SetAsString(own);
    // The previous OK was given with the conditions cleared, so this untouched dialog opens
    // without any and the answer falls back to the node's own condition.
    EXPECT_TRUE(TfrmQueryDialog::Execute(*tables[0], nullptr, &state, text,
                                         [](TfrmQueryDialogBase&) { return true; }));
    EXPECT_EQ(text, own);

    // A value that is not of its field's type names itself and keeps the dialog from answering.
    TfrmQueryDialog dialog(*tables[0]);
    SetConditions(dialog.Builder(), {Condition("PRICE", ftEqual, "дорого")});
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // Calls the dialog's own OK path, not the Execute callback. The value cannot be read as a
    // number, so the dialog must show one message and stay unaccepted.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("дорого")));
}

TEST_F(MDQueryDialog, ADamagedLineCostsOnlyItself) {
    // This dialog only encodes conditions: its builder's bytes, written as upper-case hex, are the
    // values of the hand-made file below. It saves nothing itself.
    TfrmQueryDialog writer(*tables[0]);
    SetConditions(writer.Builder(), {Condition("NAME", ftTextEqual, "первый")});
    const QString first = QString::fromLatin1(writer.Builder().SaveToBytes().toHex().toUpper());
    SetConditions(writer.Builder(), {Condition("PRICE", ftGreater, "5")});
    const QString last = QString::fromLatin1(writer.Builder().SaveToBytes().toHex().toUpper());
    // Must be the section the dialog reads for this node, otherwise none of the lines below would
    // be found.
    const QString section = tables[0]->GetValidProviderName();
    QFile file(FiltersIniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Five lines in one section: a good one, one without "=", one cut short by six hex digits
    // (three bytes), one that starts with "ZZ" and so is not hex, and a good one. The last one
    // shows that reading goes on past the damage.
    file.write(QStringLiteral("[%1]\r\nПервый=%2\r\nсломанная строка без знака\r\nОбрезанный=%3\r\n"
                              "Не шестнадцатеричный=ZZ%2\r\nПоследний=%4\r\n")
                   .arg(section, first, first.left(first.size() - 6), last)
                   .toUtf8());
    file.close();

    // Made only after the file is closed, so the whole content is on disk when the names are read.
    TfrmQueryDialog dialog(*tables[0]);
    EXPECT_TRUE(dialog.SavedNames().contains(Q("Первый")));
    EXPECT_TRUE(dialog.SavedNames().contains(Q("Последний")));
    ASSERT_TRUE(dialog.edFltSelectCloseUp(Q("Первый")));
    // Keeps what the good line loaded, to show that a failed load leaves the builder as it was,
    // neither emptied nor half filled.
    const std::vector<TFilterCondition> loaded = Conditions(dialog.Builder());
    // One answer for each of the two damaged values, as each choice is expected to show one
    // message.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    EXPECT_FALSE(dialog.edFltSelectCloseUp(Q("Обрезанный")));
    EXPECT_FALSE(dialog.edFltSelectCloseUp(Q("Не шестнадцатеричный")));
    EXPECT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(Conditions(dialog.Builder()), loaded) << "a damaged value changed the conditions";
    ASSERT_TRUE(dialog.edFltSelectCloseUp(Q("Последний")));
    EXPECT_EQ(Conditions(dialog.Builder()),
              (std::vector<TFilterCondition>{Condition("PRICE", ftGreater, "5")}));
}

TEST_F(MDQueryDialog, AViewOffersItsColumnsButHiddenOnesTypedByTheirRows) {
    ASSERT_NE(query, nullptr);
    // The column is reached by position, so this index depends on the column order of the demo's
    // view. It has to be hidden before the dialog is made, which offers only visible columns.
    static_cast<TMDViewColumnItem*>(query->Columns()->Item(5))->SetHidden(true); // NOTE
    TQzADOClientDataSet rows;
    rows.SetAppServerMode(false);
    // GOODS is deliberately left out of these rows, to show what type a column gets when the rows
    // do not know it.
    rows.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    rows.FieldDefs().Add(Q("ORDER_DATE"), TFieldType::ftDate);
    rows.FieldDefs().Add(Q("CUSTOMER"), TFieldType::ftString, 60);
    rows.CreateDataSet();
    TfrmQueryParamsDialog dialog(*query, &rows);
    EXPECT_EQ(dialog.windowTitle(), Q("Заказы по условию - Запрос"));
    EXPECT_EQ(dialog.Builder().FindField(Q("NOTE")), nullptr);
    ASSERT_NE(dialog.Builder().FindField(Q("ID")), nullptr);
    EXPECT_EQ(dialog.Builder().FindField(Q("ID"))->DataType, TFieldType::ftInteger);
    // Without a field in the rows the column is still offered, as text.
    EXPECT_EQ(dialog.Builder().FindField(Q("GOODS"))->DataType, TFieldType::ftString);

    QByteArray state;
    QString text;
    ASSERT_TRUE(TfrmQueryParamsDialog::Execute(*query, text, &state, &rows, [](TfrmQueryDialogBase& d) {
        // The two ends are typed in different formats, day first and year first; both must reach
        // the query in the same form.
        SetConditions(d.Builder(), {Condition("ORDER_DATE", ftBetween, "01.03.2024", "2024-03-31")});
        return true;
    }));
    const TMDQueryCondition condition = DecodeMDQuery(text);
    ASSERT_EQ(condition.size(), 1u);
    EXPECT_EQ(condition[0].Type, TMDQueryValueType::Date);
    // The lower end comes first: between gives one item with two values, not two items.
    EXPECT_EQ(condition[0].Values, (QStringList{Q("2024-03-01"), Q("2024-03-31")}));
    // Its section is its own.
    EXPECT_EQ(dialog.SectionName(), query->GetValidProviderName());
}

// What the user types in the console's formats reaches the server in the fixed form of its field's
// type; what is not of the type is refused, named, before anything is asked of the server.
TEST(MDQueryValues, TheUsersFormatsBecomeTheFixedFormOfTheFieldsType) {
    // No dialog is needed: the conversion works on the builder alone and takes the types from its
    // fields.
    TFilterBuilder builder;
    builder.AddField(Q("D"), Q("Дата"), TFieldType::ftDate);
    // With DateTime set the time is kept and a missing one becomes midnight. The field "D" lacks
    // it, so "11.03.2024 10:30" loses its time.
    builder.AddField(Q("M"), Q("Момент"), TFieldType::ftDateTime).DateTime = true;
    builder.AddField(Q("F"), Q("Цена"), TFieldType::ftBCD);
    builder.AddField(Q("I"), Q("Количество"), TFieldType::ftInteger);
    builder.AddField(Q("T"), Q("Примечание"), TFieldType::ftString);
    // Some less obvious rules: blanks around a date are ignored, 29 February passes only in a leap
    // year, leading zeros go ("007" gives "7") while trailing decimals stay ("1 234,50" with a
    // no-break space gives "1234.50"), and an exponent is refused. Text is kept exactly, with its
    // trailing blank, and may be empty, whereas an empty date or integer is refused.
    const struct {
        const char* Field;
        const char* Typed;
        const char* Fixed; // nullptr: refused
    } cases[] = {
        {"D", "11.03.2024", "2024-03-11"},
        {"D", " 1.3.2024 ", "2024-03-01"},
        {"D", "11.03.24", "2024-03-11"},
        {"D", "2024-03-11", "2024-03-11"},
        {"D", "11.03.2024 10:30", "2024-03-11"},
        {"D", "29.02.2024", "2024-02-29"},
        {"D", "29.02.2023", nullptr},
        {"D", "10:30", nullptr},
        {"D", "11/03/2024", nullptr},
        {"D", "", nullptr},
        {"M", "11.03.2024 10:30", "2024-03-11T10:30:00"},
        {"M", "11.03.2024", "2024-03-11T00:00:00"},
        {"M", "2024-03-11 10:30:15", "2024-03-11T10:30:15"},
        {"M", "11.03.2024 25:00", nullptr},
        {"F", "1 234,5", "1234.5"},
        {"F", "1\u00A0234,50", "1234.50"},
        {"F", "-0,25", "-0.25"},
        {"F", ",5", "0.5"},
        {"F", "007", "7"},
        {"F", "12.5", "12.5"},
        {"F", "1,2,3", nullptr},
        {"F", "1e3", nullptr},
        {"F", "дорого", nullptr},
        {"F", "-", nullptr},
        {"I", "1 000", "1000"},
        {"I", "+5", "5"},
        {"I", "-7", "-7"},
        {"I", "2,5", nullptr},
        {"I", "", nullptr},
        {"T", "Ручка ", "Ручка "},
        {"T", "", ""},
    };
    for (const auto& c : cases) {
        // All cases share the same checks, so the trace is what names the failing field and input.
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        TFilterCondition condition = Condition(c.Field, ftGreaterOrEqual, "");
        condition.Value = Q(c.Typed);
        SetConditions(builder, {condition});
        // A null pointer means refusal, which is not the same as an empty string: empty text is a
        // valid result for "T".
        if (!c.Fixed) {
            EXPECT_THROW(MDQueryFromBuilder(builder), EMDQueryError);
            continue;
        }
        // The result goes through encoding and decoding as well, so the check covers the form that
        // is handed on and not only the conversion.
        const TMDQueryCondition query = DecodeMDQuery(EncodeMDQuery(MDQueryFromBuilder(builder)));
        ASSERT_EQ(query.size(), 1u);
        EXPECT_EQ(query[0].Values, QStringList{Q(c.Fixed)});
    }
}

// A table node's columns are typed by the rows of its window, not by their editors alone: a
// date column edited as text takes dates.
TEST_F(MDQueryDialog, ATableNodesFieldsTakeTheTypesOfItsRows) {
    TQzADOClientDataSet rows;
    rows.SetAppServerMode(false);
    rows.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 60);
    rows.FieldDefs().Add(Q("PRICE"), TFieldType::ftBCD);
    rows.FieldDefs().Add(Q("SOLD"), TFieldType::ftDate);
    rows.CreateDataSet();
    TfrmQueryDialog dialog(*tables[0]);
    // Before the rows are known only the calendar editor speaks for the type, and it gives a date
    // with time.
    EXPECT_EQ(dialog.Builder().FindField(Q("SOLD"))->DataType, TFieldType::ftDateTime) << "by its calendar";
    // Retypes the fields already offered, without adding hidden ones: W is still missing
    // afterwards.
    dialog.TypeFieldsBy(rows);
    EXPECT_EQ(dialog.Builder().FindField(Q("SOLD"))->DataType, TFieldType::ftDate);
    // The flag has to change together with the type, or the field would still be treated as one
    // with a time of day.
    EXPECT_FALSE(dialog.Builder().FindField(Q("SOLD"))->DateTime);
    EXPECT_EQ(dialog.Builder().FindField(Q("PRICE"))->DataType, TFieldType::ftBCD);
    EXPECT_EQ(dialog.Builder().FindField(Q("W")), nullptr) << "a hidden column is offered";
    SetConditions(dialog.Builder(), {Condition("SOLD", ftGreaterOrEqual, "11.03.2024")});
    const TMDQueryCondition condition = DecodeMDQuery(dialog.QueryText());
    ASSERT_EQ(condition.size(), 1u);
    EXPECT_EQ(condition[0].Type, TMDQueryValueType::Date);
    // The value carries no "T00:00:00", which it would have if SOLD were still a date with time.
    EXPECT_EQ(condition[0].Values, QStringList{Q("2024-03-11")});
}

// A dictionary of customers that picks "O'Brien" (key 7) when asked.
class CustomersDictionary : public TObject, public virtual IDictionaryItem {
public:
    QString GetCaption() override { return Q("Покупатели"); }
    QString GetDictID() override { return Q("CUSTOMERS"); }
    // Answers the shown text and the key separately. They differ here, so the test can tell that
    // the key "7", not the name, ends up in the condition.
    bool Execute(QString& text, Variant& value) override {
        ++picks;
        text = Q("O'Brien");
        value = Variant(Q("7"));
        return true;
    }
    TDictionaryType GetDictType() override { return dtDialog; }
    void GetDisplayValues(QStringList& strings) override { strings << Q("O'Brien"); }
    void GetKeyValues(QStringList& strings) override { strings << Q("7"); }
    int picks = 0;
};

TEST_F(MDQueryDialog, AParameterWithADictionaryPicksTheValueOfItsEqualsCondition) {
    ASSERT_NE(query, nullptr);
    auto dictionary = std::make_shared<CustomersDictionary>();
    DictionaryList()->Add(dictionary);
    // A guard that holds nothing: a shared_ptr made with a deleter calls it even for a null
    // pointer. The dictionary thus leaves the shared list when the test ends, also when an ASSERT
    // returns early. It is declared after dictionary, which its deleter refers to, and so runs
    // first.
    const std::shared_ptr<void> unlist(
        nullptr, [&dictionary](void*) { DictionaryList()->Delete(DictionaryList()->IndexOf(dictionary)); });
    // The parameter is linked to its view column by name and to the dictionary by the ID that
    // GetDictID returns.
    query->Params()
        ->CreateParamEx(TFieldType::ftString, Q("CUSTOMER"), Q("Покупатель"), QString(), 0,
                        TParamType::ptInput)
        ->SetDictID(Q("CUSTOMERS"));
    // A parameter whose dictionary ID is "0" is expected to count as having none.
    query->Params()
        ->CreateParamEx(TFieldType::ftString, Q("GOODS"), Q("Товар"), QString(), 0, TParamType::ptInput)
        ->SetDictID(Q("0"));

    // The caller's class makes the dialog; the view's dialog offers the pick.
    int made = 0;
    QString text;
    ASSERT_TRUE(TfrmQueryParamsDialog::Execute(
        [&made](TMDViewNode& node, const TDataSet* rows) {
            // Counts the calls, to show that Execute makes its dialog through this function and
            // does so once.
            ++made;
            return std::make_unique<TfrmQueryParamsDialog>(node, rows);
        },
        *query, text, nullptr, nullptr,
        [&](TfrmQueryDialogBase& base) {
            // The cast holds because the function above makes a dialog of exactly this class.
            auto& dialog = static_cast<TfrmQueryParamsDialog&>(base);
            EXPECT_TRUE(dialog.FltBox()->ValuePicker());
            // Only the first condition may pick. GOODS has no real dictionary, QTY is no
            // parameter, and the last one is on CUSTOMER but asks for "contains", where a key
            // would make no sense.
            SetConditions(dialog.Builder(),
                          {Condition("CUSTOMER", ftTextEqual, ""), Condition("GOODS", ftTextEqual, "x"),
                           Condition("QTY", ftEqual, "3"), Condition("CUSTOMER", ftTextContains, "O")});
            // Asks for a pick on each of the four rows, so the single pick counted below also
            // shows that the other three were passed over.
            for (int i = 0; i < 4; ++i)
                dialog.FltBox()->PickValue(i);
            return true;
        }));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dictionary->picks, 1) << "only the equals condition on a parameter with a dictionary picks";
    const TMDQueryCondition condition = DecodeMDQuery(text);
    ASSERT_EQ(condition.size(), 4u);
    // The condition began with an empty value, so "7" can only have come from the pick.
    EXPECT_EQ(condition[0].Values, QStringList{Q("7")});
    EXPECT_EQ(condition[1].Values, QStringList{Q("x")});
    EXPECT_EQ(condition[3].Values, QStringList{Q("O")});
    // A field that is no parameter has nothing to pick: the pick is taken and changes nothing.
    TfrmQueryParamsDialog dialog(*query);
    TFilterCondition qty = Condition("QTY", ftEqual, "3");
    EXPECT_TRUE(dialog.FltBoxPickParameter(qty));
    EXPECT_EQ(qty.Value, Q("3"));
}

} // namespace
