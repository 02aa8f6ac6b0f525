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

} // namespace
