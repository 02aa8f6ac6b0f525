// The provider manager's parts that need no server: unique dataset names and the binding of the
// manager's parameters into the descriptors'.

#include "dataclient/QzProviders.h"

#include <dataset/ClientDataSet.h>

#include <gtest/gtest.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

TEST(QzProviders, UniqueNamesFollowTheHighestNumberOfTheTakenOnes) {
    struct Case {
        std::vector<const char*> taken;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "cdsN"},        {{"cdsN"}, "cdsN1"},          {{"cdsN", "cdsN2"}, "cdsN3"},
        {{"cdsN2"}, "cdsN"}, {{"CDSN", "cdsNx"}, "cdsN1"}, {{"cdsN", "cdsN7", "cdsM9"}, "cdsN8"},
    };
    for (const Case& c : cases) {
        TProviders providers;
        for (const char* name : c.taken) {
            auto dataSet = std::make_unique<TClientDataSet>();
            dataSet->SetName(Q(name));
            providers.Add()->SetDataSet(dataSet.release(), true);
        }
        EXPECT_EQ(providers.GetUniqueDataSetName(Q("cdsN")), Q(c.expected)) << c.expected;
    }
}

TEST(QzProviders, ManagerParametersReachTheDescriptorsByGroupName) {
    TQzProviderManager manager;
    manager.Params()
        .CreateParamEx(TFieldType::ftInteger, Q("Год"), QString(), QString(), 0, TParamType::ptInput)
        ->SetAsInteger(2026);
    manager.Params().FindParam(Q("Год"))->SetDisplayValue(Q("две тысячи двадцать шестой"));
    TQzParams* params = manager.Providers().Add()->Params();
    TQzParam* year =
        params->CreateParamEx(TFieldType::ftInteger, Q("YEAR"), QString(), Q("год"), 0, TParamType::ptInput);
    TQzParam* other = params->CreateParamEx(TFieldType::ftInteger, Q("MONTH"), QString(), Q("Месяц"), 0,
                                            TParamType::ptInput);
    other->SetAsInteger(5);
    manager.BindParams();
    EXPECT_EQ(year->AsInteger(), 2026);
    EXPECT_EQ(year->DisplayValue(), Q("две тысячи двадцать шестой"));
    EXPECT_EQ(other->AsInteger(), 5) << "a group that names no manager parameter keeps its value";
}

// A link names its datasets; applying it and rebuilding it from the datasets give the same link.
TEST(QzProviders, LinksAreAppliedToTheNamedDatasetsAndRebuiltFromThem) {
    TProviders providers;
    for (const char* name : {"cdsOrders", "cdsItems"}) {
        auto dataSet = std::make_unique<TClientDataSet>();
        dataSet->SetName(Q(name));
        providers.Add()->SetDataSet(dataSet.release(), true);
    }
    TQzDataSetLinkItem* link = providers.DataSetLinks()->Add();
    link->SetMasterDataSetName(Q("CDSORDERS"));
    link->SetDetailDataSetName(Q("cdsItems"));
    link->SetIndexFieldNames(Q("ORDER_ID"));
    link->SetMasterFields(Q("ID"));
    providers.DataSetLinks()->Add()->SetDetailDataSetName(Q("cdsMissing"));
    providers.CheckDataLinks();
    auto* items = dynamic_cast<TClientDataSet*>(providers.DataSetByName(Q("cdsitems")));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->MasterSource(), providers.Items(0)->DataSource());
    EXPECT_EQ(items->IndexFieldNames(), Q("ORDER_ID"));
    EXPECT_EQ(items->MasterFields(), Q("ID"));

    providers.RecreateDataSetLinks();
    ASSERT_EQ(providers.DataSetLinks()->Count(), 1);
    link = providers.DataSetLinks()->Items(0);
    EXPECT_EQ(link->MasterDataSetName(), Q("cdsOrders"));
    EXPECT_EQ(link->DetailDataSetName(), Q("cdsItems"));
    EXPECT_EQ(link->IndexFieldNames(), Q("ORDER_ID"));
    EXPECT_EQ(link->MasterFields(), Q("ID"));
}

} // namespace
