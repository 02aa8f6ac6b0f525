// The provider manager's parts that need no server: unique dataset names, the binding of the
// manager's parameters into the descriptors', master/detail links on every dataset class, the
// nested datasets of dataset fields, who frees the datasets, and the manager's stream.

#include "dataclient/QzProviders.h"
#include "dataclient/QzADOClient.h"
#include "dataclient/QzClientDataSet.h"
#include "dataclient/VirtDataSet.h"

#include <corelib/Filer.h>
#include <dataset/ClientDataSet.h>

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

TClientDataSet* AddMade(TProviders& providers, const char* name) {
    auto* dataSet = providers.CreateDataset<TClientDataSet>();
    dataSet->SetName(Q(name));
    providers.Add()->SetDataSet(dataSet);
    return dataSet;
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
        for (const char* name : c.taken)
            AddMade(providers, name);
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

// Before a dataset of a descriptor opens it takes a copy of the descriptor's parameters; a
// dataset of a class without parameters cannot be opened for a descriptor.
TEST(QzProviders, ADatasetTakesItsDescriptorsParametersBeforeOpening) {
    TProviders providers;
    auto* remote = providers.CreateDataset<TQzClientDataSet>();
    auto* ado = providers.CreateDataset<TQzADOClientDataSet>();
    auto* plain = providers.CreateDataset<TClientDataSet>();
    for (TDataSet* dataSet : std::vector<TDataSet*>{remote, ado, plain}) {
        TProviderItem* item = providers.Add();
        item->SetDataSet(dataSet);
        item->Params()
            ->CreateParamEx(TFieldType::ftInteger, Q("YEAR"), QString(), QString(), 0, TParamType::ptInput)
            ->SetAsInteger(2026);
    }
    providers.DoBeforeOpen(*remote);
    providers.DoBeforeOpen(*ado);
    for (TQzParams* params : {&remote->Params(), &ado->Params()}) {
        ASSERT_EQ(params->Count(), 1);
        EXPECT_EQ(params->Items(0)->AsInteger(), 2026);
    }
    providers.Items(0)->Params()->Items(0)->SetAsInteger(1);
    EXPECT_EQ(remote->Params().Items(0)->AsInteger(), 2026) << "a copy";
    try {
        providers.DoBeforeOpen(*plain);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("Parameters for TClientDataSet not specified!"));
    }
    TClientDataSet stranger;
    EXPECT_NO_THROW(providers.DoBeforeOpen(stranger)) << "a dataset of no descriptor";
}

// Client datasets follow their MasterSource, ADO datasets their DataSource; a virtual dataset
// has a master source and nothing else.
TEST(QzProviders, MasterDetailSettingsReachEveryDatasetClassThatHasThem) {
    TClientDataSet master;
    TDataSource source(&master);
    struct Case {
        const char* name;
        std::unique_ptr<TDataSet> dataSet;
        bool ordered;
    };
    Case cases[] = {{"client", std::make_unique<TClientDataSet>(), true},
                    {"ADO client", std::make_unique<TQzADOClientDataSet>(), true},
                    {"virtual", std::make_unique<TQzVirtualDataset>(), false}};
    for (Case& c : cases) {
        SetMasterSource(c.dataSet.get(), &source);
        SetIndexFieldNames(c.dataSet.get(), Q("ORDER_ID"));
        SetMasterFields(c.dataSet.get(), Q("ID"));
        EXPECT_EQ(GetMasterSource(c.dataSet.get()), &source) << c.name;
        EXPECT_EQ(GetIndexFieldNames(c.dataSet.get()), c.ordered ? Q("ORDER_ID") : QString()) << c.name;
        EXPECT_EQ(GetMasterFields(c.dataSet.get()), c.ordered ? Q("ID") : QString()) << c.name;
        SetMasterSource(c.dataSet.get(), nullptr);
        EXPECT_EQ(GetMasterSource(c.dataSet.get()), nullptr) << c.name;
    }
    EXPECT_EQ(GetMasterSource(nullptr), nullptr);
    EXPECT_EQ(GetIndexFieldNames(nullptr), QString());
}

// A link names its datasets; applying it and rebuilding it from the datasets give the same link,
// whatever the detail's class.
TEST(QzProviders, LinksAreAppliedToTheNamedDatasetsAndRebuiltFromThem) {
    for (bool adoDetail : {false, true}) {
        TProviders providers;
        AddMade(providers, "cdsOrders");
        TDataSet* items = adoDetail ? static_cast<TDataSet*>(providers.CreateDataset<TQzADOClientDataSet>())
                                    : providers.CreateDataset<TClientDataSet>();
        items->SetName(Q("cdsItems"));
        providers.Add()->SetDataSet(items);
        TQzDataSetLinkItem* link = providers.DataSetLinks()->Add();
        link->SetMasterDataSetName(Q("CDSORDERS"));
        link->SetDetailDataSetName(Q("cdsItems"));
        link->SetIndexFieldNames(Q("ORDER_ID"));
        link->SetMasterFields(Q("ID"));
        providers.DataSetLinks()->Add()->SetDetailDataSetName(Q("cdsMissing"));
        providers.CheckDataLinks();
        ASSERT_EQ(providers.DataSetByName(Q("cdsitems")), items);
        EXPECT_EQ(GetMasterSource(items), providers.Items(0)->DataSource()) << adoDetail;
        EXPECT_EQ(GetIndexFieldNames(items), Q("ORDER_ID"));
        EXPECT_EQ(GetMasterFields(items), Q("ID"));

        providers.RecreateDataSetLinks();
        ASSERT_EQ(providers.DataSetLinks()->Count(), 1);
        link = providers.DataSetLinks()->Items(0);
        EXPECT_EQ(link->MasterDataSetName(), Q("cdsOrders"));
        EXPECT_EQ(link->DetailDataSetName(), Q("cdsItems"));
        EXPECT_EQ(link->IndexFieldNames(), Q("ORDER_ID"));
        EXPECT_EQ(link->MasterFields(), Q("ID"));
    }
}

// An opened dataset of a descriptor gets a nested dataset for each dataset field: found by the
// lookups like the descriptors' own, made once and kept over later opens.
TEST(QzProviders, ADatasetFieldGetsANestedDatasetOfItsOwn) {
    TProviders providers;
    QStringList created;
    providers.OnAfterCreateDataSet = [&](TObject*, TDataSet* dataSet) { created << dataSet->Name(); };
    TClientDataSet* orders = AddMade(providers, "cdsOrders");
    TProviderItem* item = providers.Items(0);
    orders->AfterOpen = [&](TDataSet& dataSet) { providers.DoAfterOpen(dataSet); };
    orders->FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    TFieldDef& lines = orders->FieldDefs().Add(Q("LINES"), TFieldType::ftDataSet);
    lines.ChildDefs().Add(Q("NAME"), TFieldType::ftString, 20);
    orders->CreateDataSet();
    orders->Append();
    orders->FieldByName(Q("ID"))->SetAsInteger(1);
    orders->Post();

    ASSERT_EQ(item->GetNestedDataSetCount(), 1);
    auto* nested = dynamic_cast<TQzClientDataSet*>(item->GetNestedDataSets(0));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(created, QStringList{Q("LINES")});
    EXPECT_TRUE(nested->Active());
    EXPECT_EQ(nested->DataSetField(), orders->FieldByName(Q("LINES")));
    EXPECT_EQ(nested->MasterSource(), item->DataSource());
    nested->AppendRecord({Variant(Q("гвозди"))});
    EXPECT_EQ(nested->RecordCount(), 1);

    EXPECT_EQ(providers.DataSetByName(Q("lines")), nested);
    EXPECT_EQ(providers.ItemByDataSet(nested), item);
    EXPECT_EQ(providers.DataSourceByDataSet(nested), item->GetNestedDataSource(0));
    EXPECT_EQ(providers.GetDataSources(Q("LINES")), item->GetNestedDataSource(0));
    EXPECT_EQ(providers.GetDataSets(Q("lines")), nullptr) << "a nested name is matched exactly";
    const auto list = providers.GetDataSetsList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], std::make_pair(Q("LINES"), static_cast<TDataSet*>(nested)));
    EXPECT_EQ(providers.GetUniqueDataSetName(Q("LINES")), Q("LINES1"));

    // A link whose detail is nested sets its order and master fields, never its master source.
    TClientDataSet other;
    TDataSource otherSource(&other);
    TQzDataSetLinkItem* link = providers.DataSetLinks()->Add();
    link->SetDetailDataSetName(Q("LINES"));
    link->SetMasterDataSetName(Q("cdsOrders"));
    link->SetIndexFieldNames(Q("NAME"));
    nested->SetMasterSource(&otherSource);
    providers.CheckDataLinks();
    EXPECT_EQ(nested->MasterSource(), &otherSource);
    EXPECT_EQ(nested->IndexFieldNames(), Q("NAME"));

    // Opened again, the dataset finds its nested dataset by name and keeps it as it is.
    const Variant data = orders->Data();
    orders->Close();
    orders->SetData(data);
    ASSERT_TRUE(orders->Active());
    EXPECT_EQ(item->GetNestedDataSetCount(), 1);
    EXPECT_EQ(nested->Name(), Q("LINES"));
    EXPECT_TRUE(nested->Active());
    EXPECT_EQ(created.size(), 1);

    const auto gone = nested->Guard();
    providers.DestroyDataSets();
    EXPECT_EQ(gone->object.load(), nullptr);
    EXPECT_EQ(item->GetNestedDataSetCount(), 0);
    EXPECT_EQ(item->GetDataSet(), nullptr);
}

// Made datasets belong to the datasets' owner; the descriptors forget a dataset freed from
// outside, and deactivation frees only what the collection made.
TEST(QzProviders, MadeDatasetsBelongToTheirOwnerAndFreedOnesAreForgotten) {
    auto owner = std::make_unique<TComponent>();
    TProviders providers;
    providers.SetDataSetsOwner(owner.get());
    AddMade(providers, "cdsMade");
    EXPECT_EQ(owner->ComponentCount(), 1);
    auto forced = std::make_unique<TClientDataSet>();
    TProviderItem* forcedItem = providers.Add();
    forcedItem->SetForcedDataSet(forced.get());
    forcedItem->SetDataSet(forced.get());
    ASSERT_EQ(providers.Items(0)->GetDataSet()->Name(), Q("cdsMade"));

    owner.reset();
    EXPECT_EQ(providers.Items(0)->GetDataSet(), nullptr);
    EXPECT_EQ(providers.DataSetByName(Q("cdsMade")), nullptr);
    forced.reset();
    EXPECT_EQ(forcedItem->GetDataSet(), nullptr);
    EXPECT_EQ(forcedItem->ForcedDataSet(), nullptr);
    providers.DestroyDataSets();

    // Without an owner the collection keeps them; a dataset it did not make is never freed.
    TClientDataSet mine;
    AddMade(providers, "cdsKept");
    providers.Items(1)->SetDataSet(&mine);
    const auto made = providers.Items(2)->GetDataSet()->Guard();
    providers.DestroyDataSets();
    EXPECT_EQ(made->object.load(), nullptr);
    EXPECT_EQ(providers.Items(1)->GetDataSet(), nullptr);
    EXPECT_FALSE(mine.Destroying());
}

// The stream holds the descriptors, then the manager's parameters, in the component filer's
// encoding; a copy of the manager writes the same stream.
TEST(QzProviders, TheManagerStreamsItsDescriptorsAndParameters) {
    TQzProviderManager manager;
    TProviderItem* item = manager.Providers().Add();
    item->SetBusinessModule(Q("SHOP"));
    item->SetProviderName(Q("pvdGoods"));
    item->SetName(Q("Товары"));
    item->SetEnabled(false);
    item->Params()->CreateParamEx(TFieldType::ftInteger, Q("QTY"), QString(), Q("Склад"), 0,
                                  TParamType::ptInput);
    manager.Params()
        .CreateParamEx(TFieldType::ftString, Q("Склад"), Q("Склад"), QString(), 0, TParamType::ptInput)
        ->SetAsString(Q("Центральный"));
    manager.SetAutoOpen(true);

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    manager.SaveToStream(stream);
    TReader reader(stream.data());
    TProviders providers;
    reader.ReadCollection(providers);
    TQzParams params;
    reader.ReadParams(params);
    ASSERT_EQ(providers.Count(), 1);
    EXPECT_EQ(providers.Items(0)->ProviderName(), Q("pvdGoods"));
    EXPECT_EQ(providers.Items(0)->Name(), Q("Товары"));
    EXPECT_FALSE(providers.Items(0)->Enabled());
    EXPECT_EQ(providers.Items(0)->Params()->Items(0)->GroupName(), Q("Склад"));
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.Items(0)->AsString(), Q("Центральный"));

    // Loaded as a component of a form, the manager's datasets go to the form, unless the
    // manager is being designed.
    TWriter writer;
    writer.WriteRootComponent(manager);
    for (bool designing : {false, true}) {
        TComponent form;
        auto* loaded = new TQzProviderManager(&form);
        loaded->SetDesigning(designing);
        TReader(writer.Data()).ReadRootComponent(*loaded);
        EXPECT_FALSE(loaded->Active());
        EXPECT_TRUE(loaded->AutoOpen());
        EXPECT_EQ(loaded->Providers().Count(), 1);
        EXPECT_EQ(loaded->Params().Count(), 1);
        EXPECT_EQ(loaded->Providers().DataSetsOwner(), designing ? nullptr : &form) << designing;
    }

    TQzProviderManager copy;
    copy.Assign(manager);
    EXPECT_TRUE(copy.AutoOpen());
    QBuffer again;
    again.open(QIODevice::ReadWrite);
    copy.SaveToStream(again);
    EXPECT_EQ(again.data(), stream.data());
}

} // namespace
