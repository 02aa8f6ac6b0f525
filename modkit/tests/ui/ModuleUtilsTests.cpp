/*
 * Tests how a dataset's values are bound to a module's parameters and how a linked item uses that
 * binding to run its target. A bind map of "parameter=source" entries is applied to a parameter
 * list first on its own and then through CallLinkedItem. There the resulting parameters, with
 * caption, objects and view settings added, reach a recording console instead of a real module.
 * ConsoleRecorder puts that console into the global interfaces, so it has to exist before the
 * call. LinkCatalog supplies the link and its targets, and Orders the one-record dataset.
 */
#include "modkit/ModuleUtils.h"

#include "support/FakeConsole.h"

#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/Components.h>
#include <coreui/QzDialogAnswers.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>

#include <variant/SysUtils.h>

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Gives the parameter its value straight away; without one it stays null. The list creates the
// parameter, and the pointer returned is for further changes only.
TQzParam* Add(TQzParams& params, TFieldType type, const QString& name,
              const Variant& value = Variant::Null()) {
    auto* param = static_cast<TQzParam*>(params.CreateParam(type, name, TParamType::ptInput));
    param->SetValue(value);
    return param;
}

// Orders: one record (ID 7, NAME "Петров"), and a parameter pCity of the dataset itself.
struct Orders {
    Orders() {
        dataSet.SetName(QStringLiteral("cdsOrders"));
        dataSet.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        dataSet.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 30);
        dataSet.CreateDataSet();
        // The appended record stays the current one, so a binding to ID reads 7 with no further
        // navigation.
        dataSet.AppendRecord({Variant(7), Variant(QStringLiteral("Петров"))});
        dataSet.Params()
            .CreateParam(TFieldType::ftString, QStringLiteral("pCity"), TParamType::ptInput)
            ->SetValue(Variant(QStringLiteral("Тверь")));
    }
    TClientDataSet dataSet;
};

// A console that keeps what it was asked to run.
class RunRecorder : public FakeContents {
public:
    using FakeContents::FakeContents;
    struct Run {
        TGUID node;
        TGUID catalog;
        std::shared_ptr<TQzParams> params;
        TQzRunModuleFormStyle style;
        TQzRunParamsMode mode;
    };
    std::vector<Run> runs;

    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                TQzParams* params, TQzRunModuleFormStyle formStyle,
                                                TQzRunParamsMode paramsMode) override {
        // The pointer belongs to the caller and may be gone by the time a test looks, so the
        // parameters are copied during the call.
        auto copy = std::make_shared<TQzParams>();
        copy->Assign(*params);
        runs.push_back({nodeID, contentsID, copy, formStyle, paramsMode});
        // No module is really run, so callers get the same null as from a run that yields none.
        return nullptr;
    }
};

struct ConsoleRecorder {
    ConsoleRecorder() : console(std::make_shared<RunRecorder>(log)) {
        // One object serves both global interfaces. The destructor empties both, or the next test
        // would still find this console there.
        ConsoleInterface = console;
        ContentsInterface = console;
    }
    ~ConsoleRecorder() {
        ConsoleInterface.reset();
        ContentsInterface.reset();
    }
    // Must stay above console, whose construction uses it; members are built in the order they are
    // declared.
    QStringList log;
    std::shared_ptr<RunRecorder> console;
};

// The owner "Заказы" links to the table "Клиенты" (parameters pID and pName) and to a report.
struct LinkCatalog {
    LinkCatalog() {
        TQzContentsRootNode* root = contents.GetRootNode();
        owner = static_cast<TMDTableNode*>(root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(),
                                                                 QStringLiteral("Заказы"), QString()));
        clients = static_cast<TMDTableNode*>(root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(),
                                                                   QStringLiteral("Клиенты"), QString()));
        // Starts at 0, so a bound value such as 7 can be told from an untouched one.
        Add(*clients->Params(), TFieldType::ftInteger, "pID", Variant(0));
        Add(*clients->Params(), TFieldType::ftString, "pName");
        report = static_cast<TQzReportNode*>(root->AddDocumentNode(nullptr, &TQzReportNode::StaticClass(),
                                                                   QStringLiteral("Отчёт"), QString()));
    }
    // The target is stored by its ID alone and is not looked up here, which lets a test link to a
    // node that does not exist.
    TMDLinkedItem* Link(const TGUID& target) {
        auto* item = static_cast<TMDLinkedItem*>(owner->LinkedItems()->Add());
        item->SetID(target);
        item->SetCaption(QStringLiteral("Клиент заказа"));
        return item;
    }
    TQzContents contents;
    TMDTableNode* owner;
    TMDTableNode* clients;
    TQzReportNode* report;
};

} // namespace

TEST(BindMap, SourcesAreFieldsThenDataSetParametersThenLiterals) {
    Orders orders;
    TQzParams params;
    Add(params, TFieldType::ftInteger, "pID", Variant(0));
    Add(params, TFieldType::ftString, "pName");
    Add(params, TFieldType::ftString, "pCity");
    Add(params, TFieldType::ftDate, "pDate", Variant::FromDate(EncodeDate(2020, 1, 1)));
    Add(params, TFieldType::ftInteger, "pCount", Variant(5));
    Add(params, TFieldType::ftString, "pNote");
    // Written with the current date format, so that the text can be read back under whatever
    // locale the test runs.
    const QString date = DateToStr(EncodeDate(2024, 2, 1));
    EXPECT_TRUE(
        ApplyBindMapToParams(params, &orders.dataSet,
                             QStringList{"pID=ID", "pName=NAME", "pCity=pCity", "pDate=" + date,
                                         "pCount=много", "pNote=просто текст", "pMissing=ID", "pID="}));
    // The last two entries of the map must have no effect: "pMissing=ID" names no parameter and
    // adds none, so the count stays 6, and "pID=" has no source and leaves the 7 set by the first
    // entry.
    const auto value = [&params](const char* name) { return params.ParamByName(name)->Value(); };
    EXPECT_EQ(value("pID").ToInt(), 7);
    EXPECT_EQ(params.ParamByName("pID")->DisplayValue(), QStringLiteral("7"));
    EXPECT_EQ(value("pName").ToString(), QStringLiteral("Петров"));
    EXPECT_EQ(value("pCity").ToString(), QStringLiteral("Тверь"));
    EXPECT_EQ(value("pDate").VarType(), varDate);
    EXPECT_EQ(value("pDate").ToDate(), EncodeDate(2024, 2, 1));
    // "много" is neither a field nor a dataset parameter nor a number, so the integer parameter
    // drops from 5 to 0 instead of keeping its old value or raising an error.
    EXPECT_EQ(value("pCount").ToInt(), 0);
    EXPECT_EQ(value("pNote").ToString(), QStringLiteral("просто текст"));
    EXPECT_EQ(params.ParamByName("pNote")->DisplayValue(), QStringLiteral("просто текст"));
    // Each bound parameter ends up hidden, since the user is not meant to be asked for a value
    // that the binding supplies.
    for (int i = 0; i < params.Count(); ++i)
        EXPECT_TRUE(params.Items(i)->Options() & poHidden);
    EXPECT_EQ(params.Count(), 6);

    // The same binding again changes no value.
    EXPECT_FALSE(
        ApplyBindMapToParams(params, &orders.dataSet, QStringLiteral("pID=ID,\"pNote=просто текст\"")));
}

TEST(BindMap, AnEmptyBrowsingDataSetClearsAndAnInsertingOneGives) {
    Orders orders;
    TQzParams params;
    Add(params, TFieldType::ftInteger, "pID", Variant(3));
    // The dataset stays open but has no record, so the binding must turn the old 3 into null and
    // report a change.
    orders.dataSet.EmptyDataSet();
    EXPECT_TRUE(ApplyBindMapToParams(params, &orders.dataSet, QStringLiteral("pID=ID")));
    EXPECT_TRUE(params.ParamByName("pID")->IsNull());
    // Now a record is being inserted and is not posted yet; its field value of 12 must be used all
    // the same.
    orders.dataSet.Append();
    orders.dataSet.FieldByName(QStringLiteral("ID"))->SetAsInteger(12);
    EXPECT_TRUE(ApplyBindMapToParams(params, &orders.dataSet, QStringLiteral("pID=ID")));
    EXPECT_EQ(params.ParamByName("pID")->AsInteger(), 12);
}

TEST(LinkedItemCall, RunsTheTargetWithItsServiceParameters) {
    ConsoleRecorder recorder;
    LinkCatalog catalog;
    TMDLinkedItem* item = catalog.Link(catalog.clients->ID());
    item->SetBindMap(TStringList({"pID=ID", "pName=NAME"}));
    item->SetFormStyle(mfsModal);
    item->SetViewStyle(tvsFormOnly);
    item->SetEditMode(emDisabled);
    Orders orders;
    QWidget form;
    TObject shown;
    TObject plain;
    TComponent nameless;
    TComponent named;
    named.SetName(QStringLiteral("cdsLines"));
    const int updatesBefore = recorder.console->updates;

    // The name list covers the first two positions. Object 0 takes "Form"; object 1 has an empty
    // name there and becomes "Object1"; position 2 is null and is skipped but still counted;
    // object 3 uses its component name "cdsLines"; object 4 has none and becomes "Object4".
    CallLinkedItem(&form, &orders.dataSet, *item, {&shown, &nameless, nullptr, &named, &plain},
                   {QStringLiteral("Form"), QString()});

    // An ASSERT, because the next line reads the first run.
    ASSERT_EQ(recorder.console->runs.size(), 1u);
    const RunRecorder::Run& run = recorder.console->runs[0];
    EXPECT_EQ(run.node, catalog.clients->ID());
    EXPECT_EQ(run.catalog, TGUID());
    EXPECT_EQ(run.style, mfsModal);
    EXPECT_EQ(run.mode, rpmMergeConvert);
    const TQzParams& params = *run.params;
    const auto param = [&params](const char* name) { return params.FindParam(QString::fromUtf8(name)); };
    ASSERT_TRUE(param("_ForceModuleCaption_"));
    EXPECT_EQ(param("_ForceModuleCaption_")->AsString(), QStringLiteral("Клиент заказа"));
    EXPECT_TRUE(param("_ForceModuleCaption_")->Options() & poHidden);
    EXPECT_EQ(param("pID")->AsInteger(), 7);
    EXPECT_EQ(param("pName")->AsString(), QStringLiteral("Петров"));
    EXPECT_EQ(param("Form")->Value().ToObject(), &shown);
    EXPECT_EQ(param("Object1")->Value().ToObject(), &nameless); // an empty name in the caller's list
    EXPECT_EQ(param("Object2"), nullptr);                       // no object, but a position
    EXPECT_EQ(param("cdsLines")->Value().ToObject(), &named);
    EXPECT_EQ(param("Object4")->Value().ToObject(), &plain);
    EXPECT_TRUE(param("Object4")->Options() & poHidden);
    // The item's disabled edit mode arrives at the target as a read-only flag.
    EXPECT_TRUE(param("_MDBrowserReadOnly_")->AsBoolean());
    EXPECT_EQ(param("_MDBrowserViewStyle_")->AsInteger(), int(tvsFormOnly));
    EXPECT_GT(recorder.console->updates, updatesBefore);
}

TEST(LinkedItemCall, AReportGetsTheCaptionUnderItsOwnName) {
    ConsoleRecorder recorder;
    LinkCatalog catalog;
    Orders orders;
    QWidget form;
    CallLinkedItem(&form, &orders.dataSet, *catalog.Link(catalog.report->ID()));
    ASSERT_EQ(recorder.console->runs.size(), 1u);
    const TQzParams& params = *recorder.console->runs[0].params;
    // A report takes its caption through DD_RepCaption, and the general caption parameter must
    // then be absent.
    EXPECT_EQ(params.FindParam(QStringLiteral("_ForceModuleCaption_")), nullptr);
    EXPECT_EQ(params.ParamByName(QStringLiteral("DD_RepCaption"))->AsString(),
              QStringLiteral("Клиент заказа"));
}

TEST(LinkedItemCall, AMissingTargetIsReportedAndNothingRuns) {
    ConsoleRecorder recorder;
    LinkCatalog catalog;
    // An ID that no node of the catalog was given.
    TMDLinkedItem* item = catalog.Link(TGUID::Parse("{11111111-2222-3333-4444-555555555555}"));
    Orders orders;
    QWidget form;
    // Prepares the answer to the one message expected, so the call does not wait for a user, and
    // keeps the request for the checks below.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    CallLinkedItem(&form, &orders.dataSet, *item);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Модуль \"Клиент заказа\" не найден"));
    EXPECT_TRUE(recorder.console->runs.empty());
}

TEST(LinkedItemCall, ADataSetWithoutAFormIsRefused) {
    ConsoleRecorder recorder;
    LinkCatalog catalog;
    Orders orders;
    // The dataset is given without its form; the error has to come before the console is asked to
    // run anything.
    EXPECT_THROW(CallLinkedItem(nullptr, &orders.dataSet, *catalog.Link(catalog.clients->ID())),
                 EConvertError);
    EXPECT_TRUE(recorder.console->runs.empty());
}

TEST(LinkedItemCall, AFormWithAnEventHandlerStillRunsTheDocument) {
    ConsoleRecorder recorder;
    LinkCatalog catalog;
    TMDLinkedItem* item = catalog.Link(catalog.clients->ID());
    item->SetAutoSave(true);
    item->SetAutoRefresh(true);
    Orders orders;
    QWidget form;
    auto* handler = new TQzFormEventHandler(&form);
    // The dataset is registered before Loaded is called. Because orders is declared before form,
    // the dataset also outlives the form.
    handler->DataSetsOrder().AddEx(&orders.dataSet, DefaultDSOItemOptions, DefaultDSOHandledActions,
                                   QString());
    handler->Loaded();
    // Without a server the datasets stay local: the run still happens.
    CallLinkedItem(&form, &orders.dataSet, *item);
    EXPECT_EQ(recorder.console->runs.size(), 1u);
}
