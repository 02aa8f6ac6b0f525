// The form event handler gives the remote client datasets of its order the provider components
// of a container named as their providers, so that they open and apply without a server.

#include "clientkit/QzFormEventHandler.h"

#include <corelib/Components.h>
#include <dataclient/QzClientDataSet.h>
#include <dataset/ClientDataSet.h>
#include <srvcore/QzProvider.h>

#include <QWidget>
#include <gtest/gtest.h>

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(FormLocalProviders, DataSetsTakeTheProvidersNamedAsTheirs) {
    TClientDataSet items;
    items.FieldDefs().Add(U("ID"), TFieldType::ftInteger);
    items.FieldDefs().Add(U("NAME"), TFieldType::ftString, 40);
    items.CreateDataSet();
    items.AppendRecord({Variant(1), Variant(U("Стол"))});
    items.AppendRecord({Variant(2), Variant(U("Стул"))});
    // Folds the two appended records into the base data, so they no longer count as pending
    // inserts.
    items.MergeChangeLog();
    // With upWhereKeyOnly below, the provider finds the record to update by its pfInKey fields
    // alone: the edit of the second record is matched on ID = 2, whatever NAME holds.
    items.FieldByName(U("ID"))->SetProviderFlags(DefaultProviderFlags | pfInKey);

    TComponent module;
    auto* provider = new TQzProvider(&module, TGUID{});
    provider->SetName(U("pvdItems"));
    provider->SetDataSet(&items);
    provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
    (new TComponent(&module))->SetName(U("pvdPlain"));

    QWidget form;
    auto* handler = new TQzFormEventHandler(&form);
    // One dataset will name a provider, one a component that is no provider, and one nothing; only
    // the first may end up connected.
    TQzClientDataSet local, plain, unnamed;
    local.SetProviderName(U("pvdItems"));
    plain.SetProviderName(U("pvdPlain"));
    for (TDataSet* ds : std::initializer_list<TDataSet*>{&local, &plain, &unnamed})
        handler->DataSetsOrder().AddEx(ds, DefaultDSOItemOptions, DefaultDSOHandledActions, QString());

    handler->SetLocalProviders(); // the form's widgets are no providers
    EXPECT_FALSE(local.HasAppServer());
    handler->SetLocalProviders(&module);
    EXPECT_FALSE(plain.HasAppServer());
    EXPECT_FALSE(unnamed.HasAppServer());
    ASSERT_TRUE(local.HasAppServer());

    local.Open();
    EXPECT_EQ(local.RecordCount(), 2);
    local.Last();
    local.Edit();
    local.FieldByName(U("NAME"))->SetAsString(U("Кресло"));
    local.Post();
    // -1 sets no limit on errors, and the result is the number of errors met, so 0 means the
    // change went through.
    EXPECT_EQ(local.ApplyUpdates(-1), 0);
    items.Last();
    EXPECT_EQ(items.FieldByName(U("NAME"))->AsString(), U("Кресло"));
    // Locals die in reverse order, module before items, so the link is cut while both still exist.
    provider->SetDataSet(nullptr);
}

} // namespace
