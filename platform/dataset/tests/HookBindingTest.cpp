// Hooks bound for an owner are cleared when the binding ends, and never on a target that is gone.

#include "dataset/HookBinding.h"
#include "dataset/ClientDataSet.h"
#include "dataset/DataSource.h"
#include "support/DataSetFixture.h"

#include <gtest/gtest.h>

TEST(HookBinding, HooksSetThroughTheBindingAreClearedWhenItEnds) {
    auto ds = MakeTable();
    TDataSource source(ds.get());
    int inserts = 0, changes = 0;
    {
        // The inner block ends both bindings while ds and source are still alive, so the hooks can
        // be inspected afterwards.
        THookBinding<TClientDataSet> hooks(*ds);
        // Set returns the binding, so calls chain; hooks declared in the base TDataSet are reached
        // through a binding to TClientDataSet.
        hooks.Set(&TDataSet::BeforeInsert, [&](TDataSet&) { ++inserts; })
            .Set(&TDataSet::BeforePost, [](TDataSet&) {});
        THookBinding<TDataSource> sourceHooks(source);
        sourceHooks.Set(&TDataSource::OnDataChange, [&](TDataSource&, TField*) { ++changes; });
        AddRow(*ds, 7, QStringLiteral("Анна"));
        EXPECT_EQ(inserts, 1);
        // One added row may notify more than once, so only the lower bound is checked.
        EXPECT_GT(changes, 0);
        EXPECT_TRUE(hooks.HasHooks());
    }
    EXPECT_FALSE(ds->BeforeInsert);
    EXPECT_FALSE(ds->BeforePost);
    EXPECT_FALSE(source.OnDataChange);
}

TEST(HookBinding, ReleaseAndRebindClearTheFormerTargetOnly) {
    auto first = MakeTable();
    auto second = MakeTable();
    // Assigned directly, not through the binding, so it has to survive Release.
    second->BeforeOpen = [](TDataSet&) {};
    THookBinding<TClientDataSet> hooks(*first);
    hooks.Set(&TDataSet::AfterOpen, [](TDataSet&) {});
    // Bind first clears what was set on the former target, then takes the new one.
    hooks.Bind(second.get());
    EXPECT_FALSE(first->AfterOpen);
    hooks.Set(&TDataSet::AfterOpen, [](TDataSet&) {});
    hooks.Release();
    EXPECT_FALSE(second->AfterOpen);
    EXPECT_TRUE(second->BeforeOpen);
    EXPECT_FALSE(hooks.HasHooks());
}

TEST(HookBinding, ATargetFreedFirstIsLeftAlone) {
    auto ds = MakeTable();
    THookBinding<TClientDataSet> hooks(*ds);
    hooks.Set(&TDataSet::AfterOpen, [](TDataSet&) {});
    // The target goes before its binding, which has to notice this by itself.
    ds.reset();
    EXPECT_EQ(hooks.Get(), nullptr);
    // Setting on a freed target does nothing; ending the binding touches no freed memory.
    hooks.Set(&TDataSet::BeforeOpen, [](TDataSet&) {});
    hooks.Release();
}
