#pragma once
// The module of forms-and-queries nodes against the real ServerHost (FormRunSite.h), as the seller
// runs them: a procedure node that asks its percentage and reprices on the server, a silent one
// that asks nothing, a failing one that reports into the caller's "_ModuleError_", and a node for
// the administrator only that the server refuses to the seller whatever the client does.

#include "FormRunSite.h"

#include "formrun/MDNodeRunner.h"

#include <catalog/MDRunRights.h>
#include <coreui/QzDialogAnswers.h>

#include <QFileInfo>
#include <QMap>

namespace formrunitems {

// The module with the parameter dialog played by the test: it notes the rows the dialog would
// show and enters the values the test gives.
class TAnsweredModule : public TMDBrowserModule {
public:
    static inline QStringList Shown;
    static inline QMap<QString, Variant> Entered;

protected:
    bool AskProcParams(TMDInsertNode&, TQzParams& params) override {
        for (int i = 0; i < params.Count(); ++i) {
            TQzParam* param = params.Items(i);
            if (param->Options() & poHidden) continue;
            Shown << param->Name();
            if (Entered.contains(param->Name())) param->SetValue(Entered.value(param->Name()));
        }
        return true;
    }
};

struct MDNodeRunnerServer : TFormRunSite {
    void SetUp() override {
        TFormRunSite::SetUp();
        TAnsweredModule::Shown.clear();
        TAnsweredModule::Entered.clear();
    }

    // Runs the node as the console's runner would; answers whether a window stayed open.
    bool Run(TCustomQzDocumentNode& node, TQzParams* caller) {
        const auto module = TCustomQzModule::Create(ModuleClassOf<TAnsweredModule>(Q("TAnsweredModule")), &node,
                                                    QString(), drmMDIChild, caller, rpmMergeConvert);
        return module->Execute(femDefault, nullptr, true);
    }

    TCustomQzDocumentNode& Document(const TGUID& id) {
        auto* node = dynamic_cast<TCustomQzDocumentNode*>(catalog->GetRootNode()->GetNodeByID(id));
        if (!node) throw std::runtime_error("no such node in the demo catalog");
        return *node;
    }
};

TEST_P(MDNodeRunnerServer, AProcedureAsksItsValuesAndASilentOneRunsWithoutAWord) {
    // One of the goods runs out: the repricing marks it down by the percentage entered.
    {
        TFormData goods(Node(DemoGoodsNode), *broker);
        goods.master.Open();
        ASSERT_TRUE(goods.master.Locate(QStringLiteral("ID"), Variant(2)));
        goods.master.Edit();
        goods.master.FieldByName(QStringLiteral("QTY"))->SetValue(Variant(0));
        goods.master.Post();
        goods.master.ApplyUpdates(0);
    }
    TAnsweredModule::Entered.insert(Q("PERCENT"), Variant(50));
    TQzParams caller;
    caller.CreateParamEx(TFieldType::ftString, MDModuleErrorParam, QString(), QString(), poHidden, TParamType::ptInput)
        ->SetAsString(Q("старая"));
    const auto othersThan2 = [](QStringList prices) {
        prices.removeIf([](const QString& line) { return line.startsWith(u"2:"); });
        return prices;
    };
    const QStringList before = othersThan2(Stored(DemoGoodsNode, QStringLiteral("PRICE")));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(Run(Document(DemoRepriceNode), &caller)) << "a procedure leaves no window";
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, Q("Процедура 'Переоценка товаров' выполнена."));
    }
    EXPECT_EQ(TAnsweredModule::Shown, QStringList{Q("PERCENT")});
    EXPECT_TRUE(caller.FindParam(MDModuleErrorParam)->Value().IsNull()) << "success clears the last error";
    const QStringList prices = Stored(DemoGoodsNode, QStringLiteral("PRICE"));
    EXPECT_TRUE(prices.contains(Q("2:6")) || prices.contains(Q("2:6.0")) || prices.contains(Q("2:6.00")))
        << prices.join(u' ').toStdString();
    EXPECT_EQ(othersThan2(prices), before) << "goods in stock keep their price";

    // The posting of receipts is silent: no question, no dialog row, no message.
    TAnsweredModule::Shown.clear();
    {
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        EXPECT_FALSE(Run(Document(DemoPostReceiptsNode), nullptr));
        EXPECT_TRUE(answers.Requests().empty());
    }
    EXPECT_TRUE(TAnsweredModule::Shown.isEmpty());
}

TEST_P(MDNodeRunnerServer, AProcedureWithOnlyHiddenValuesAsksWhetherToRun) {
    auto& reprice = dynamic_cast<TMDInsertNode&>(Document(DemoRepriceNode));
    reprice.Params()->Items(0)->SetOptions(poHidden);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
    EXPECT_FALSE(Run(reprice, nullptr));
    ASSERT_EQ(answers.Requests().size(), 1u) << "refused, nothing more is shown";
    EXPECT_EQ(answers.Requests()[0].Text, Q("Выполнить процедуру 'Переоценка товаров'?"));
    EXPECT_EQ(answers.Requests()[0].DefaultButton(), answers.Requests()[0].Captions().indexOf(Q("Нет")));
    EXPECT_TRUE(TAnsweredModule::Shown.isEmpty());
}

TEST_P(MDNodeRunnerServer, AFailingProcedureShowsTheServersTextAndFillsTheCallersError) {
    // A text the catalogs of the server do not hold: the server refuses it to the seller.
    auto& reprice = dynamic_cast<TMDInsertNode&>(Document(DemoRepriceNode));
    reprice.SetCommandText(Q("update goods set PRICE = 0"));
    reprice.SetInsertOptions(inoSilentMode);
    // An object of the caller never travels to the server.
    TQzParams caller;
    TObject items;
    caller.CreateParamEx(TFieldType::ftUnknown, Q("_MDBrowserItems_"), QString(), QString(), poHidden,
                         TParamType::ptInput)
        ->SetValue(Variant::FromObject(&items));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(Run(reprice, &caller));
    const TQzParam* error = caller.FindParam(MDModuleErrorParam);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->AsString().contains(Q("разрешено только Администратору"))) << error->AsString().toStdString();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text,
              Q("Ошибка выполнения процедуры 'Переоценка товаров'.\n\n") + error->AsString());
    EXPECT_FALSE(Stored(DemoGoodsNode, QStringLiteral("PRICE")).contains(Q("1:0")));
}

TEST_P(MDNodeRunnerServer, ANodeForTheAdministratorIsRefusedOnTheClientAndOnTheServer) {
    // The sellers' catalog has no such node: a seller's client holding the administrator's
    // catalog still runs nothing of it.
    ASSERT_EQ(catalog->GetRootNode()->GetNodeByID(DemoAdminPricesNode), nullptr);
    const std::unique_ptr<TQzContents> administrators = MakeDemoCatalog();
    auto& prices = dynamic_cast<TCustomQzDocumentNode&>(
        *administrators->GetRootNode()->GetNodeByID(DemoAdminPricesNode));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(Run(prices, nullptr));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSMDAdminOnlyRun);
    }
    // A client that lifts the restriction and calls the provider straight away: the server
    // publishes to her only what her role's catalog holds.
    auto& table = dynamic_cast<TMDTableNode&>(prices);
    table.Params()->Clear();
    TFormData direct(table, *broker);
    try {
        direct.master.Open();
        ADD_FAILURE() << "the seller read the administrator's node";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(Q("Поставщик не опубликован"))) << e.Message().toStdString();
    }
}

TEST_P(MDNodeRunnerServer, TheSiteLinksTheRunnerThatItsConsoleLoads) {
    const QFileInfo link(site->Path(Q("Bin/libvorna_formrun.so")));
    ASSERT_TRUE(link.isSymLink());
    EXPECT_TRUE(QFileInfo(link.symLinkTarget()).isFile()) << link.symLinkTarget().toStdString();
    const QStringList lines = QString::fromUtf8(site->Read(Q("Bin/Cockpit.ini"))).split(u'\n');
    const qsizetype runners = lines.indexOf(Q("[Runners]"));
    ASSERT_GE(runners, 0);
    EXPECT_EQ(lines.value(runners + 1).trimmed(), Q("libvorna_formrun.so"));
}

} // namespace formrunitems
