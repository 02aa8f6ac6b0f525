/*
 * Tests the client-side containers against a running server: each test builds a local
 * TQzBusinessData or TQzProviderManager, gives it brokers or module names, activates it and reads
 * back what activation made. The inherited fixture supplies the connected session and the stamps
 * broker, so the tests set up only the container itself. Objects are then reached by index or by
 * name, and deactivating takes them away again, which several tests check by counting. The header
 * defines tests and instantiates them at its end, so a program gets the suite just by including
 * it.
 */
#pragma once
// The business-data container and the provider manager on the SHOP and STAMPS modules of the remote dataset's
// site: the objects it makes by kind, a procedure called with its parameters, and the counted loans of a
// dataset.

#include "dataclient/QzBusinessData.h"
#include "dataclient/QzProviders.h"
#include "integration/RemoteDataSetSuite.h"

#include <corelib/Filer.h>
#include <dataset/ClientDataSet.h>

namespace {

// An empty subclass gives these tests a suite name of their own. They share the site, session and
// brokers of the base, yet need their own instantiation, and the base's tests are not repeated
// under this name.
struct BusinessData : RemoteDataSet {};

// The container is activated once and the kinds are changed while it is active, so
// SetBusinessTypes has to replace the objects on the spot. Going from all kinds to a single one,
// then to another, shows up any object left over from the case before.
TEST_P(BusinessData, MakesTheObjectsOfTheKindsAsked) {
    struct Case {
        TQzBusinessTypes types;
        QStringList dataSets;
        QStringList procs;
    };
    // Of the three objects that all kinds give, one comes under btServerProcedure and two under
    // btMIDASProvider. The ADO kind finds nothing in this module and must give two empty lists,
    // not an error.
    const Case cases[] = {
        {AllBusinessTypes, {Q("pvdStamps"), Q("pvdStampsLight")}, {Q("StampSum")}},
        {BusinessTypeBit(btServerProcedure), {}, {Q("StampSum")}},
        {BusinessTypeBit(btMIDASProvider), {Q("pvdStamps"), Q("pvdStampsLight")}, {}},
        {BusinessTypeBit(btADOProvider), {}, {}},
    };
    TQzBusinessData data;
    data.SetConnectionBroker(stamps.get());
    data.SetActive(true);
    for (const Case& c : cases) {
        data.SetBusinessTypes(c.types);
        QStringList dataSets, procs;
        // The index functions answer null past the last object, and that null ends both loops. The
        // names are compared as lists, so the order of the objects counts too.
        for (int i = 0; data.GetDataSetOfIndex(i); ++i) {
            auto* cds = dynamic_cast<TQzClientDataSet*>(data.GetDataSetOfIndex(i));
            // The check has to end the test here, because the following lines use the pointer.
            ASSERT_NE(cds, nullptr);
            EXPECT_EQ(cds->RemoteServer(), stamps.get());
            dataSets << cds->ProviderName();
        }
        for (int i = 0; data.GetProcOfIndex(i); ++i)
            procs << data.GetProcOfIndex(i)->ProcName();
        EXPECT_EQ(dataSets, c.dataSets) << int(c.types);
        EXPECT_EQ(procs, c.procs) << int(c.types);
    }
    // Names ignore case; a name of the other kind is none.
    data.SetBusinessTypes(AllBusinessTypes);
    EXPECT_EQ(data.GetDataSetOfName(Q("PVDSTAMPS")), data.GetDataSetOfIndex(0));
    EXPECT_EQ(data.GetDataSetOfName(Q("StampSum")), nullptr);
    // A name without a dataset gives null, not an exception.
    EXPECT_EQ(data.Locate(Q("pvdNothing"), Q("ID"), Variant(1), 0), nullptr);

    // Events of the datasets reach the container's.
    QStringList opened;
    // The cast to a reference throws if the sender is of another class, so the handler also checks
    // that it gets the dataset itself.
    data.AfterOpen = [&](TDataSet& ds) { opened << dynamic_cast<TQzClientDataSet&>(ds).ProviderName(); };
    ASSERT_NE(data.Open(Q("pvdStampsLight")), nullptr);
    // Exactly one entry: opening one dataset by name must not open its neighbour.
    EXPECT_EQ(opened, QStringList{Q("pvdStampsLight")});

    // Neither count can be negative, so a sum of 0 means that both lists are empty.
    data.SetActive(false);
    EXPECT_EQ(data.DataSetCount() + data.ProcCount(), 0);
}

// Parameters are kept in the container under a group name, the fourth argument of CreateParamEx,
// and are handed to the procedure of that name. They are set before activation here, so the
// procedure already has A when it is first looked up. The sum is 40 + 2 = 42; with the B of the
// other group it would be 47.
TEST_P(BusinessData, AProcedureTakesItsGroupsParametersAndAnswersItsOutput) {
    TQzBusinessData data;
    // Only a group name equal to the procedure's name, letter case included, reaches it.
    data.Params()
        .CreateParamEx(TFieldType::ftInteger, Q("A"), QString(), Q("StampSum"), 0, TParamType::ptInput)
        ->SetAsInteger(40);
    data.Params()
        .CreateParamEx(TFieldType::ftInteger, Q("B"), QString(), Q("stampsum"), 0, TParamType::ptInput)
        ->SetAsInteger(7);
    data.SetConnectionBroker(stamps.get());
    QStringList calls;
    // Both handlers write to one list, which therefore shows their order as well. The second one
    // reads S, so the output must be in the parameters before AfterExecute is called.
    data.BeforeExecute = [&](TObject*, const QString& name, TParams&, Variant&) {
        calls << Q("before ") + name;
    };
    data.AfterExecute = [&](TObject*, const QString& name, TParams& params, Variant&) {
        calls << Q("after %1 = %2").arg(name).arg(params.ParamByName(Q("S"))->AsInteger());
    };
    data.SetActive(true);
    // Looking a procedure up ignores letter case, unlike the matching of groups above.
    TCustomQzClientAppServerProc* sum = data.GetProcOfName(Q("stampSUM"));
    ASSERT_NE(sum, nullptr);
    ASSERT_NE(sum->Params().FindParam(Q("A")), nullptr);
    EXPECT_EQ(sum->Params().FindParam(Q("B")), nullptr);
    // The test sets no hint, so the text has to come with the object that the container made.
    EXPECT_EQ(sum->GetProcHint(), Q("Сумма двух чисел"));
    // The B in the container stayed behind with its group, so the procedure gets one directly, and
    // this must happen before the call.
    sum->Params().CreateParam(TFieldType::ftInteger, Q("B"), TParamType::ptInput)->SetAsInteger(2);
    ASSERT_TRUE(data.ExecProc(Q("StampSum")));
    EXPECT_EQ(sum->Params().ParamByName(Q("S"))->AsInteger(), 42);
    EXPECT_EQ(calls, (QStringList{Q("before StampSum"), Q("after StampSum = 42")}));
    EXPECT_FALSE(data.ExecProc(Q("NoSuchProc")));
}

// Each active item holds one loan on the dataset it names. Two items with the same name bring the
// count to 2, and returning them takes it through 1 to 0. The lent dataset is open as long as the
// count is above 0.
TEST_P(BusinessData, ALentDatasetClosesWhenTheLastBorrowerReturnsIt) {
    TQzBusinessData data;
    data.SetConnectionBroker(stamps.get());
    data.SetActive(true);
    TClientDataSet first, second;
    TQzClonedDataSetItem* one = data.ClonedDataSets().Add();
    one->SetName(Q("pvdStamps"));
    one->SetDataSet(&first);
    TQzClonedDataSetItem* two = data.ClonedDataSets().Add();
    two->SetName(Q("pvdStamps"));
    two->SetDataSet(&second);
    // Returning without a loan is refused, so the count cannot fall below zero. The same call is
    // repeated after the last return.
    EXPECT_FALSE(data.ReleaseDataSet(Q("pvdStamps"), true)) << "never lent";

    data.ClonedDataSets().OpenAll();
    TDataSet* source = data.GetDataSetOfName(Q("pvdStamps"));
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->Active());
    // Both borrowers are open at the same time from the one source.
    EXPECT_TRUE(first.Active() && second.Active());
    EXPECT_EQ(data.UseCount(Q("pvdStamps")), 2);

    one->SetActive(false);
    EXPECT_FALSE(first.Active());
    EXPECT_TRUE(source->Active()) << "the second borrower still has it";
    EXPECT_EQ(data.UseCount(Q("pvdStamps")), 1);
    two->SetActive(false);
    EXPECT_FALSE(source->Active());
    EXPECT_EQ(data.UseCount(Q("pvdStamps")), 0);
    EXPECT_FALSE(data.ReleaseDataSet(Q("pvdStamps"), true));

    // A name the container does not hold lends nothing.
    EXPECT_FALSE(data.QueryDataSet(Q("pvdNothing"), &first));
    // The refused request must not leave a count behind under the unknown name.
    EXPECT_EQ(data.UseCount(Q("pvdNothing")), 0);
}

// The datasets belong to the form that owns the manager. The forced dataset is named like a
// second stamps dataset: the one made after it takes the next number.
TEST_P(BusinessData, TheManagerMakesOneBrokerPerModuleAndDatasetsOfUniqueNames) {
    TComponent form;
    // The form owns the manager and deletes it, hence the bare new without a delete. The manager
    // is also one of the components counted below.
    auto* manager = new TQzProviderManager(&form);
    manager->SetName(Q("pmOrders"));
    // This dataset has no owner, so it is not among the form's components, and the manager may
    // bind it but not destroy it.
    TQzClientDataSet forced;
    forced.SetName(Q("pvdStamps2"));
    struct Descriptor {
        const char* module;
        const char* provider;
        bool enabled;
        TDataSet* forced;
        const char* dataSetName; // nullptr: no dataset
    };
    // The second pvdCustomers becomes pvdCustomers1, as only the bare name is taken. The second
    // pvdStamps becomes pvdStamps3 although pvdStamps1 is free: the number goes on from the taken
    // 2 and does not fill the gap. A disabled item and a provider the module does not publish are
    // left without a dataset, and neither stops the activation.
    const Descriptor descriptors[] = {
        {"SHOP", "pvdCustomers", true, nullptr, "pvdCustomers"},
        {"STAMPS", "pvdStamps", true, nullptr, "pvdStamps"},
        {"SHOP", "pvdCustomers", true, nullptr, "pvdCustomers1"},
        {"STAMPS", "pvdStamps", true, nullptr, "pvdStamps3"},
        {"STAMPS", "pvdStampsLight", false, nullptr, nullptr},
        {"SHOP", "pvdNotPublished", true, nullptr, nullptr},
        {"SHOP", "pvdGoods", true, &forced, "pvdStamps2"},
    };
    for (const Descriptor& d : descriptors) {
        TProviderItem* item = manager->Providers().Add();
        item->SetBusinessModule(Q(d.module));
        item->SetProviderName(Q(d.provider));
        item->SetEnabled(d.enabled);
        item->SetForcedDataSet(d.forced);
    }
    // The second customers dataset follows the first by ID.
    TQzDataSetLinkItem* link = manager->Providers().DataSetLinks()->Add();
    // The link names datasets that do not exist yet; it relies on the naming rule giving the third
    // item the name pvdCustomers1.
    link->SetMasterDataSetName(Q("pvdCustomers"));
    link->SetDetailDataSetName(Q("pvdCustomers1"));
    link->SetIndexFieldNames(Q("ID"));
    link->SetMasterFields(Q("ID"));
    QStringList created;
    manager->AfterCreateDataSet = [&](TObject*, TDataSet* ds) { created << ds->Name(); };
    // Set before activation, so that the datasets are opened as part of it; the test itself opens
    // none.
    manager->SetAutoOpen(true);
    manager->SetActive(true);
    // Seven items name only two modules, and items of one module share its broker. The brokers
    // stand in the order in which the items first name their modules.
    ASSERT_EQ(manager->Providers().BrokerCount(), 2);
    EXPECT_EQ(manager->Providers().Brokers(0)->BusinessModule(), Q("SHOP"));
    EXPECT_EQ(manager->Providers().Brokers(1)->BusinessModule(), Q("STAMPS"));
    for (int i = 0; i < manager->Providers().Count(); ++i) {
        TDataSet* ds = manager->Providers().Items(i)->GetDataSet();
        if (!descriptors[i].dataSetName) {
            EXPECT_EQ(ds, nullptr) << i;
            continue;
        }
        ASSERT_NE(ds, nullptr) << i;
        EXPECT_EQ(ds->Name(), Q(descriptors[i].dataSetName));
        EXPECT_TRUE(ds->Active()) << i;
    }
    // Datasets are made broker by broker, not item by item: first items 0 and 2 of SHOP, then 1
    // and 3 of STAMPS. The forced dataset is missing from the list because it was not created
    // here.
    EXPECT_EQ(created, (QStringList{Q("pvdCustomers"), Q("pvdCustomers1"), Q("pvdStamps"), Q("pvdStamps3")}));
    EXPECT_EQ(form.ComponentCount(), 1 + 4) << "the manager and the datasets it made";
    // Binding goes by the item's module, so the forced dataset gets the SHOP broker whatever its
    // own name says.
    EXPECT_EQ(forced.RemoteServer(), manager->Providers().Brokers(0));
    EXPECT_GT(forced.RecordCount(), 0);
    EXPECT_EQ(manager->Providers().GetDataSets(Q("pvdGoods")), &forced) << "found by its provider name";
    TDataSet* customers = manager->Providers().Items(0)->GetDataSet();
    TDataSet* followers = manager->Providers().Items(2)->GetDataSet();
    // Only the master is moved. The detail must follow by itself and show the one customer with
    // the same ID.
    for (int id : {2, 3}) {
        ASSERT_TRUE(customers->Locate(Q("ID"), Variant(id)));
        ASSERT_EQ(followers->RecordCount(), 1) << id;
        EXPECT_EQ(followers->FieldByName(Q("ID"))->AsInteger(), id);
    }

    // A stream of the active manager loads into another one that activates itself.
    TWriter writer;
    writer.WriteRootComponent(*manager);
    TQzProviderManager loaded;
    TReader(writer.Data()).ReadRootComponent(loaded);
    // No setter is called on this manager: both flags come from the stream, and reading it was
    // enough to activate.
    EXPECT_TRUE(loaded.Active());
    EXPECT_TRUE(loaded.AutoOpen());
    EXPECT_EQ(loaded.Providers().BrokerCount(), 2);
    // Without the form's dataset the goods get one of their own, and no second stamps name is taken.
    for (const char* name : {"pvdGoods", "pvdStamps1"}) {
        ASSERT_NE(loaded.Providers().DataSetByName(Q(name)), nullptr) << name;
        EXPECT_TRUE(loaded.Providers().DataSetByName(Q(name))->Active()) << name;
    }

    // Deactivating destroys the brokers and the four datasets but keeps the items, so the form
    // goes from five components back to the manager alone.
    manager->SetActive(false);
    EXPECT_EQ(manager->Providers().BrokerCount(), 0);
    EXPECT_EQ(manager->Providers().Items(0)->GetDataSet(), nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(forced.RemoteServer(), nullptr) << "a forced dataset stays, unbound";

    // The manager hears the session's notices.
    QStringList notices;
    manager->OnConnect = [&](TObject* sender) { notices << (sender == manager ? Q("connect") : Q("?")); };
    manager->OnDisconnect = [&](TObject*) { notices << Q("disconnect"); };
    // The manager is inactive by now, so the notices must reach it whether or not it holds any
    // brokers.
    DoDisconnect();
    Connect();
    EXPECT_EQ(notices, (QStringList{Q("disconnect"), Q("connect")}));
}

// A failing activation destroys what it made, leaves the manager inactive and raises.
TEST_P(BusinessData, AFailedActivationLeavesNothingBehind) {
    // The error is a fragment to be found in the message, not the whole text.
    struct Case {
        const char* name;
        bool forcePlainDataSet; // a form's dataset the manager cannot bind to a broker
        const char* indexFieldNames;
        const char* error;
    };
    const Case cases[] = {
        {"a forced dataset of another class", true, "", "Invalid Component: TClientDataSet"},
        {"an order by a missing field", false, "NO_SUCH_FIELD", "NO_SUCH_FIELD"},
    };
    for (const Case& c : cases) {
        TComponent form;
        auto* manager = new TQzProviderManager(&form);
        TClientDataSet plain;
        // Nothing is wrong with the customers provider itself. The fault sits in the second item
        // or in the link, so anything already made for the first item has to be undone.
        for (const char* provider : {"pvdCustomers", "pvdGoods"}) {
            TProviderItem* item = manager->Providers().Add();
            item->SetBusinessModule(Q("SHOP"));
            item->SetProviderName(Q(provider));
        }
        if (c.forcePlainDataSet) manager->Providers().Items(1)->SetForcedDataSet(&plain);
        // A link without a master only sets the order of its detail. The second case makes that
        // order name a field the customers do not have.
        TQzDataSetLinkItem* link = manager->Providers().DataSetLinks()->Add();
        link->SetDetailDataSetName(Q("pvdCustomers"));
        link->SetIndexFieldNames(Q(c.indexFieldNames));
        manager->SetAutoOpen(true);
        // A try block instead of EXPECT_THROW, because the text of the message is checked too.
        try {
            manager->SetActive(true);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(Q(c.error))) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(manager->Active()) << c.name;
        EXPECT_EQ(manager->Providers().BrokerCount(), 0) << c.name;
        EXPECT_EQ(manager->Providers().Items(0)->GetDataSet(), nullptr) << c.name;
        EXPECT_EQ(form.ComponentCount(), 1) << c.name;
    }
}

// The base's instantiation does not cover a derived suite, so this one is needed for the tests to
// run. It lists SQLite alone, whatever engine the including program uses, and the engine's name
// ends the name of each test.
INSTANTIATE_TEST_SUITE_P(Engine, BusinessData, ::testing::Values(SqliteTraits),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
