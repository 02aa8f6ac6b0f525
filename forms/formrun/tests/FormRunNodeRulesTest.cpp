// What an item of a form takes from its catalog node: one table from the node's columns and
// options to the item's bind map, defaults, formulas, dictionary fields, sort text, permissions
// (and the form handler's actions) and update template; then the names that must be plain and
// the references that must not outlive the form.

#include "formrun/FormRunUtils.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzFormEventHandler.h>
#include <dataclient/QzADOClient.h>
#include <script/ScriptValues.h>

#include <QObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Returns the column inside the node's own collection, so a case can go on setting it in place.
// The SQL expression is the bare name, as for a plain table column.
TMDColumnItem& AddColumn(TMDTableNode& node, const char* name) {
    auto* column = static_cast<TMDColumnItem*>(node.Columns()->Add());
    column->SetName(QString::fromLatin1(name));
    column->SetStrProp(csSQLExpression, QString::fromLatin1(name));
    return *column;
}

// The parameter is declared as text whatever value it gets, so the cases can pass a number or a
// string and the item has to read both.
void AddParam(TQzParams& params, const char* name, const Variant& value) {
    params.CreateParam(TFieldType::ftString, QString::fromLatin1(name), TParamType::ptInput)->SetValue(value);
}

// Saves a filter of one item through the builder itself, so the bytes are in the form the item
// reads back. That one item is the 1 the cases expect in UpdateConditions.
QByteArray QtyCondition() {
    TFilterBuilder conditions;
    conditions.AddField(QStringLiteral("QTY"), S("Остаток"), TFieldType::ftInteger);
    conditions.AddItem().Value = QStringLiteral("0");
    return conditions.SaveToBytes();
}

// The defaults describe a node with the key ID and nothing else set, so a case that expects no
// change writes {}. The cases fill the members by position: {{}, {}, {}, {}, false, false, true}
// means four empty lists, no Insert, no Delete, but Edit. A new member therefore belongs at the
// end, or the values of the cases shift.
struct TExpected {
    QString Sort;
    QStringList DefValues, CalcFields, DictFields;
    bool Insert = true, Delete = true, Edit = true, ReadOnly = false;
    bool SmartUpdate = true;
    // The template for the key, ending in a space. The cases with smart update off expect it to be
    // empty.
    QString UpdateWhere = QStringLiteral("\r\nWHERE ID = :ID ");
    int UpdateConditions = 0;
    int GridHeaderLines = 1;
    bool EvalErrorMessages = false;
};

// Shape runs when the item already has its dataset but before SetNode, so what it sets on the
// node, the root or the item is there when the rules are read.
struct TRulesCase {
    const char* Name;
    // Shapes the node (a table node with key ID in a catalog) and the catalog's root.
    std::function<void(TMDTableNode& node, TQzContentsRootNode& root, TMDBrowserItem& item)> Shape;
    TExpected Expected;
};

const TRulesCase Cases[] = {
    {"ColumnsGiveDefaultsFormulasDictionaryFieldsAndSort",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         // Columns with an order type make up the sort text in column order; the ones added below
         // without it stay out.
         AddColumn(node, "NAME").SetOrderType(otAsc);
         AddColumn(node, "PRICE").SetOrderType(otDesc);
         // The default is kept as name=expression and is not evaluated yet, so the quotes stay:
         // UNIT='шт'.
         AddColumn(node, "UNIT").SetStrProp(csDefaultValue, S("'шт'"));
         AddColumn(node, "SUM").SetStrProp(csFormula, QStringLiteral("QTY * PRICE"));
         // Three columns use the dictionary list and one is expected. CATEGORY is checked against
         // the dictionary, CATNAME is too but is a view column, and NOTE has no validation set.
         TMDColumnItem& category = AddColumn(node, "CATEGORY");
         category.SetEditControl(ectDictList);
         category.SetBoolValue(cbDictValidate, true);
         TMDColumnItem& shown = AddColumn(node, "CATNAME");
         shown.SetEditControl(ectDictList);
         shown.SetColumnType(ctView);
         shown.SetBoolValue(cbDictValidate, true);
         AddColumn(node, "NOTE").SetEditControl(ectDictList);
     },
     {QStringLiteral("NAME ASC,PRICE DESC"),
      {S("UNIT='шт'")},
      {QStringLiteral("SUM=QTY * PRICE")},
      {QStringLiteral("CATEGORY")}}},
    {"TheNodesRightsDecideWhatTheClientOffers",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         node.SetUseOptions(usePermissions);
         // Edit is the one right given, so inserting and deleting are off while the dataset itself
         // stays writable.
         node.SetUserRights(urtEdit);
     },
     {{}, {}, {}, {}, false, false, true}},
    {"AnEnabledLinkOverridesTheRights",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem& item) {
         node.SetUseOptions(usePermissions);
         // No right at all is given, yet {} expects everything allowed: the mode of the link wins
         // over the rights.
         node.SetUserRights(0);
         item.EditMode = emEnabled;
     },
     {}},
    {"ADisabledLinkIsReadOnly",
     [](TMDTableNode&, TQzContentsRootNode&, TMDBrowserItem& item) { item.EditMode = emDisabled; },
     {{}, {}, {}, {}, false, false, false, true}},
    {"SmartUpdateOffByTheNode",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         // Switching smart update off also empties the WHERE template, which is why the expected
         // row ends in QString().
         AddParam(*node.Params(), "_SmartUpdate_", Variant(0));
     },
     {{}, {}, {}, {}, true, true, true, false, false, QString()}},
    {"SmartUpdateOffByTheCatalogWhateverTheNodeSays",
     [](TMDTableNode& node, TQzContentsRootNode& root, TMDBrowserItem&) {
         // The node says 1 and the root says 0, and the root wins. The root's value is a text here
         // and the node's in the case above is a number; both have to count as off.
         AddParam(*node.Params(), "_SmartUpdate_", Variant(1));
         AddParam(*root.Params(), "_SmartUpdate_", Variant(QStringLiteral("0")));
     },
     {{}, {}, {}, {}, true, true, true, false, false, QString()}},
    {"SmartUpdateOffForAProtectedUpdate",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) { node.SetProtectSQLKinds(pskUpdate); },
     {{}, {}, {}, {}, true, true, true, false, false, QString()}},
    {"StoredUpdateConditionsJoinTheKey",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         // The stored condition is kept apart: the template still holds just the key, and the
         // condition is counted in UpdateConditions.
         node.SetUpdConditionsData(QtyCondition());
     },
     {{}, {}, {}, {}, true, true, true, false, true, QStringLiteral("\r\nWHERE ID = :ID "), 1}},
    {"StoredUpdateConditionsAloneWhenTheDefaultIsIgnored",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         node.SetUpdConditionsData(QtyCondition());
         // Now the key template is empty and the one stored condition remains, while smart update
         // stays on.
         AddParam(*node.Params(), "_IgnoreDefUpdCond_", Variant(1));
     },
     {{}, {}, {}, {}, true, true, true, false, true, QString(), 1}},
    {"ADamagedConditionStreamIsLeftOut",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         // The length is passed because the bytes contain a zero, at which a plain C string would
         // end. The stream cannot be read, and the item must then look as if no conditions were
         // stored, without throwing.
         node.SetUpdConditionsData(QByteArray("QZFB\x01\x00\xff\xff\xff\xff", 10));
     },
     {}},
    {"HeaderLinesAndEvaluatedMessages",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         AddParam(*node.Params(), "_GridHeaderLines_", Variant(3));
         AddParam(*node.Params(), "_EvalErrMes_", Variant(1));
     },
     {{}, {}, {}, {}, true, true, true, false, true, QStringLiteral("\r\nWHERE ID = :ID "), 0, 3, true}},
    {"HeaderLinesThatAreNoNumberAreOne",
     [](TMDTableNode& node, TQzContentsRootNode&, TMDBrowserItem&) {
         // A text that is no number falls back to one header line and raises nothing.
         AddParam(*node.Params(), "_GridHeaderLines_", Variant(QStringLiteral("две")));
     },
     {}},
};

// The right to insert covers these three actions together: each of them adds records.
constexpr TQzDSOItemHandledActions InsertActions =
    HandledAction(haInsert) | HandledAction(haCopyRecord) | HandledAction(haLoadFromFile);
constexpr TQzDSOItemHandledActions DeleteActions = HandledAction(haDelete) | HandledAction(haClear);

class FormRunNodeRules : public ::testing::TestWithParam<int> {};

TEST_P(FormRunNodeRules, Case) {
    const TRulesCase& c = Cases[GetParam()];
    TQzContents catalog;
    TQzContentsRootNode& root = *catalog.GetRootNode();
    // The catalog owns the node; the test keeps a plain pointer, which is valid as long as the
    // catalog lives.
    auto* node = static_cast<TMDTableNode*>(
        root.AddDocumentNode(nullptr, &TMDTableNode::StaticClass(), S("Товары"), QString()));
    node->SetProviderName(QStringLiteral("Tovary"));
    // The key has to be set before SetNode, because the expected WHERE ID = :ID is built from it.
    node->SetStrProp(tsKeyField, QStringLiteral("ID"));

    // A form with its handler, whose main dataset offers every action.
    QObject form;
    // Owned by the form through its QObject parent, so it is not deleted here.
    auto* handler = new TQzFormEventHandler(&form);
    TQzADOClientDataSet main;
    // With the main dataset offering everything, an action that the item's dataset lacks below was
    // withheld by the item.
    handler->DataSetsOrder().AddEx(&main, DefaultDSOItemOptions, 0x1FFFF, QStringLiteral("Главный набор"));
    TMDBrowserItems items(&form);
    TMDBrowserItem* item = items.Add();
    item->CreateDataSet(node->GetValidProviderName(), node->GetText());
    c.Shape(*node, root, *item);
    // Everything checked below is taken from the node in this call, so it comes after Shape.
    item->SetNode(node);

    const TExpected& e = c.Expected;
    EXPECT_EQ(item->Sort(), e.Sort);
    EXPECT_EQ(item->DefValues().ToStringList(), e.DefValues);
    EXPECT_EQ(item->CalcFields().ToStringList(), e.CalcFields);
    EXPECT_EQ(item->DictFields().ToStringList(), e.DictFields);
    EXPECT_EQ(item->IsAllowed(urtInsert), e.Insert);
    EXPECT_EQ(item->IsAllowed(urtDelete), e.Delete);
    EXPECT_EQ(item->IsAllowed(urtEdit), e.Edit);
    EXPECT_EQ(item->DataSet()->ReadOnly(), e.ReadOnly);
    // A read-only dataset is left to the ReadOnly check; its handled actions are not compared.
    if (!e.ReadOnly) {
        const TQzDSOItemHandledActions actions = handler->DataSetsOrder().GetHandledActions(item->DataSet());
        // Two checks, because one is not enough: the first demands all three actions when
        // inserting is allowed, the second demands none when it is not. With two of the three left
        // on, a forbidden insert would pass the first check alone.
        EXPECT_EQ((actions & InsertActions) == InsertActions, e.Insert);
        EXPECT_EQ((actions & InsertActions) == 0, !e.Insert);
        EXPECT_EQ((actions & DeleteActions) == DeleteActions, e.Delete);
    }
    EXPECT_EQ(item->SmartUpdate, e.SmartUpdate);
    EXPECT_EQ(item->UpdateWhere(), e.UpdateWhere);
    EXPECT_EQ(int(item->UpdateConditions().Items().size()), e.UpdateConditions);
    EXPECT_EQ(item->GridHeaderLines, e.GridHeaderLines);
    EXPECT_EQ(item->EvalErrorMessages, e.EvalErrorMessages);
    // The item keeps a copy of its own: the catalog's node may change or go.
    ASSERT_NE(item->Node(), node);
    EXPECT_EQ(item->Node()->ProviderName(), QStringLiteral("Tovary"));
}

INSTANTIATE_TEST_SUITE_P(Table, FormRunNodeRules, ::testing::Range(0, int(std::size(Cases))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Cases[info.param].Name);
                         });

// Names that go into a sort or name a parameter are plain names, refused before anything opens.
TEST(FormRunNodeNames, SortAndBindMapNamesMustBePlain) {
    TQzContents catalog;
    auto* node = static_cast<TMDTableNode*>(catalog.GetRootNode()->AddDocumentNode(
        nullptr, &TMDTableNode::StaticClass(), S("Заказы"), QString()));
    // Put into the sort text as it stands, this one name would read as two sort columns.
    AddColumn(*node, "QTY,ID DESC").SetOrderType(otAsc);
    TMDBrowserItems items;
    TMDBrowserItem* item = items.Add();
    try {
        item->SetNode(node);
        ADD_FAILURE() << "a sort name with a comma was taken";
    } catch (const EConvertError& e) {
        // The message has to quote the name, so that the column can be found in the catalog.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("QTY,ID DESC"))) << e.Message().toStdString();
    }

    TStringList map;
    map.Add(QStringLiteral("CUSTOMER=ID"));
    item->SetBindMap(map);
    EXPECT_EQ(item->BindMap().Count(), 1);
    // The map now holds the good pair and a bad one. A count of 1 after the refusal shows that the
    // whole map was rejected, as taking the bad pair would have made it 2.
    map.Add(QStringLiteral("CUSTOMER; drop=ID"));
    EXPECT_THROW(item->SetBindMap(map), EConvertError);
    EXPECT_EQ(item->BindMap().Count(), 1) << "a refused map leaves the one before";
}

// The collection reaches scripts and other forms as a reference that reads nil once the form has
// closed, never as a dangling object.
TEST(FormRunNodeNames, AReferenceToTheItemsReadsNilAfterTheFormClosed) {
    // Declared before the items, so the parameters outlive them, as those of another form or a
    // script may.
    TQzParams runParams;
    auto items = std::make_unique<TMDBrowserItems>();
    runParams.CreateParam(TFieldType::ftVariant, MDBrowserItemsName, TParamType::ptInput)
        ->SetValue(ScriptObject(items.get()));
    TMDBrowserItem* item = items->Add();
    item->CreateDataSet(QStringLiteral("Zakazy"), S("Заказы"));
    // Taken while the dataset is alive; the last check asks what became of it.
    const Variant dataSet = ScriptObject(item->DataSet());
    // Before the close the parameter leads to the very same object, so the nil read later is due
    // to the close.
    EXPECT_EQ(runParams.FindParam(MDBrowserItemsName)->Value().ToObject(), items.get());
    // Stands for the closing of the form: the collection is destroyed while the parameter still
    // refers to it.
    items.reset();
    EXPECT_EQ(runParams.FindParam(MDBrowserItemsName)->Value().ToObject(), nullptr);
    EXPECT_TRUE(ScriptObjectDestroyed(runParams.FindParam(MDBrowserItemsName)->Value()));
    EXPECT_TRUE(ScriptObjectDestroyed(dataSet)) << "the datasets the items owned went with them";
}

} // namespace
