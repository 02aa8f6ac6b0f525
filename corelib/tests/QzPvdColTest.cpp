/*
 * Exercises provider collections with their data set links, and then the server module tree, by
 * building small samples and checking what comes back. One helper fills a provider item, and the
 * collection tests list, look up, assign or stream such items. The streaming tests write a sample
 * to bytes, read them into a second object, compare it property by property, and write it again to
 * see that the bytes match.
 */
#include "corelib/QzPvdCol.h"
#include "corelib/CodePages.h"
#include "corelib/Filer.h"
#include "corelib/QzAppServerTree.h"
#include "corelib/StringLists.h"
#include "support/StreamBytes.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// A provider collection that counts the changes it hears of.
class TCountingProviders : public TCustomProviders {
public:
    using TCustomProviders::TCustomProviders;
    int Updates = 0;

protected:
    void Update(TCollectionItem*) override { ++Updates; }
};

// The item joins the collection before its properties are set, so a collection that counts changes
// can hear the setters too. A test that measures notices has to reset its counter after calling
// this.
TCustomProviderItem* AddItem(TCustomProviders& providers, const QString& module, const QString& name,
                             const QString& provider, int tag) {
    TCustomProviderItem* item = providers.Add();
    item->SetBusinessModule(module);
    item->SetName(name);
    item->SetProviderName(provider);
    item->SetTag(tag);
    return item;
}

} // namespace

TEST(QzPvdCol, Lists) {
    TCustomProviders providers(nullptr);
    TCustomProviderItem* a = AddItem(providers, "A", "first", "pvdOrders", 1);
    AddItem(providers, "", "second", "pvdItems", 2);
    AddItem(providers, "a", "third", "PVDORDERS", 1);

    TStringList modules;
    modules.Add("stale");
    // The list is replaced, so "stale" goes. Modules are gathered without regard to case and blank
    // ones are left out: "A", "" and "a" give one entry, in the spelling met first.
    providers.GetBusinessModulesList(modules);
    EXPECT_EQ(modules.ToStringList(), QStringList({"A"}));

    TStringList names;
    // A tag of -1 takes items of every tag. Each name should carry its item as the list object,
    // which the check on entry 0 samples.
    providers.GetProviderItemNamesList(names, -1);
    EXPECT_EQ(names.ToStringList(), QStringList({"first", "second", "third"}));
    EXPECT_EQ(names.GetObject(0), a);
    providers.GetProviderItemNamesList(names, 1);
    EXPECT_EQ(names.ToStringList(), QStringList({"first", "third"}));
    // No item has tag 9, so the two names left from the call before must be cleared rather than
    // kept.
    providers.GetProviderItemNamesList(names, 9);
    EXPECT_EQ(names.Count(), 0);
    std::vector<TCustomProviderItem*> items;
    providers.GetProviderItemsList(items, 2);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Name(), "second");

    // Both "pvdOrders" and "PVDORDERS" match when case is ignored; the earlier item wins.
    EXPECT_EQ(providers.ItemByProviderName("pvdorders"), a);
    EXPECT_EQ(providers.ItemByProviderName(""), nullptr);
    EXPECT_EQ(providers.ItemByProviderName("none"), nullptr);
    EXPECT_EQ(a->GetDisplayName(), "first");
    // An item without a name shows its class name instead.
    EXPECT_EQ(providers.Add()->GetDisplayName(), "TCustomProviderItem");
}

TEST(QzPvdCol, AssignmentAndNotification) {
    TCountingProviders source(nullptr);
    TCustomProviderItem* a = AddItem(source, "MOD", "orders", "pvdOrders", 3);
    a->SetEnabled(false);
    a->SetData(77);
    a->Params()
        ->CreateParamEx(TFieldType::ftInteger, "Id", "", "", 0, TParamType::ptInput)
        ->SetValue(Variant(5));
    TQzDataSetLinkItem* link = source.DataSetLinks()->Add();
    link->SetMasterDataSetName("Orders");
    link->SetDetailDataSetName("Items");
    link->SetIndexFieldNames("OrderId");
    link->SetMasterFields("Id");

    // Filling the item above may already have raised the counter, so it starts again from zero
    // here.
    source.Updates = 0;
    a->SetName("orders");
    EXPECT_EQ(source.Updates, 0); // the same name: no notice
    a->SetName("renamed");
    EXPECT_EQ(source.Updates, 1);

    TCountingProviders target(nullptr);
    // Assigning the collection must bring over the items with their parameters and also the data
    // set links, which hang on the collection and not on an item.
    target.Assign(source);
    ASSERT_EQ(target.Count(), 1);
    const TCustomProviderItem* b = target.Items(0);
    EXPECT_EQ(b->BusinessModule(), "MOD");
    EXPECT_FALSE(b->Enabled());
    EXPECT_EQ(b->Name(), "renamed");
    EXPECT_EQ(b->ProviderName(), "pvdOrders");
    EXPECT_EQ(b->Tag(), 3);
    EXPECT_EQ(b->Data(), 77);
    ASSERT_EQ(b->Params()->Count(), 1);
    // The parameters are copied in depth: the two items hold different parameter objects, though
    // the value 5 is the same in both.
    EXPECT_NE(b->Params(), a->Params());
    EXPECT_EQ(b->Params()->Items(0)->AsInteger(), 5);
    ASSERT_EQ(target.DataSetLinks()->Count(), 1);
    EXPECT_EQ(target.DataSetLinks()->Items(0)->MasterFields(), "Id");
    EXPECT_EQ(target.DataSetLinks()->Items(0)->DetailDataSetName(), "Items");

    target.Updates = 0;
    target.Items(0)->Assign(*a);
    // Only a lower bound is checked, so the number of notices one assignment gives is left open.
    EXPECT_GE(target.Updates, 1);
    TQzDataSetLinkItem* copy = target.DataSetLinks()->Add();
    copy->Assign(*link);
    EXPECT_EQ(copy->IndexFieldNames(), "OrderId");
    // A link cannot take its values from a provider item, and a provider collection refuses a link
    // class as its item class. Both end in EConvertError.
    EXPECT_THROW(copy->Assign(*a), EConvertError);
    EXPECT_THROW(TCustomProviders(nullptr, TQzDataSetLinkItem::StaticClass()), EConvertError);
}

TEST(QzPvdCol, ItemsStreamTheirPublishedProperties) {
    TCustomProviders providers(nullptr);
    TCustomProviderItem* a = AddItem(providers, "MOD", "orders", "pvdOrders", 0);
    a->Params()
        ->CreateParamEx(TFieldType::ftString, "Code", "Код", "", poHidden, TParamType::ptInput)
        ->SetValue(Variant(QStringLiteral("А-1")));
    AddItem(providers, "", "", "", 4)->SetEnabled(false);

    const QByteArray bytes = Written([&](TWriter& w) { w.WriteCollection(providers); });
    // The first item is enabled, which is the default, so its property is not written. The second
    // item's false has to be in the stream, as the check after reading shows.
    EXPECT_FALSE(bytes.contains("Enabled\x09")); // true is the default

    TCustomProviders back(nullptr);
    // QBuffer works on a byte array it can modify, so the constant bytes are copied first. The
    // copy must outlive the buffer, which keeps a pointer to it.
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    TReader(in).ReadCollection(back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0)->ProviderName(), "pvdOrders");
    EXPECT_EQ(back.Items(0)->Params()->Items(0)->AsString(), "А-1");
    EXPECT_EQ(back.Items(0)->Params()->Items(0)->Options(), poHidden);
    EXPECT_FALSE(back.Items(1)->Enabled());
    EXPECT_EQ(back.Items(1)->Tag(), 4);
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteCollection(back); }), bytes);
}

TEST(QzAppServerTree, ModuleTreeRoundTrip) {
    const TGUID id = TGUID::Parse("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    TQzAppServerModuleTree tree;
    TQzAppServerModuleNode* module = tree.AddModule("FormSvc", "Формы", true);
    module->SetFileName("libformsvc.so");
    module->SetModuleClassName("TFormSvc");
    module->SetLanguage("ru");
    module->SetAuthor("Автор");
    module->SetNotice("(c) 2024");
    tree.AddModuleItem(module, "pvdForms", "формы", id, TQzAppServerTreeNodeType::ntProvider,
                       TQzAppServerProviderType::ptDataPacket);
    tree.AddModuleItem(module, "Recalc", "", GUID_NULL, TQzAppServerTreeNodeType::ntProcedure,
                       TQzAppServerProviderType::ptUnknown);
    tree.AddModule("Empty", "", false);

    const QByteArray bytes = Saved(tree);
    // The item's GUID is its 16 bytes, raw, between its hint and its provider type.
    const QByteArray itemTail = QByteArray("\x06\x05") + StrToCp1251("формы") +
                                QByteArray::fromHex("3d2c1b0a5f4e71608293a4b5c6d7e8f9") +
                                QByteArray("\x02\x01");
    // The first three GUID groups are stored low byte first and the rest in reading order:
    // 0A1B2C3D becomes 3d2c1b0a, 4E5F becomes 5f4e, 6071 becomes 7160, then 8293 follows
    // unchanged. The hint's length is 5 because Windows-1251 takes one byte for each Cyrillic
    // letter.
    EXPECT_TRUE(bytes.contains(itemTail));

    TQzAppServerModuleTree back;
    Load(back, bytes);
    auto* m = dynamic_cast<TQzAppServerModuleNode*>(back.GetFirst());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetText(), "FormSvc");
    EXPECT_EQ(m->Hint(), "Формы");
    EXPECT_EQ(m->NodeType(), TQzAppServerTreeNodeType::ntModule);
    EXPECT_TRUE(m->ModuleLoaded());
    EXPECT_EQ(m->FileName(), "libformsvc.so");
    EXPECT_EQ(m->ModuleClassName(), "TFormSvc");
    EXPECT_EQ(m->Language(), "ru");
    EXPECT_EQ(m->Author(), "Автор");
    EXPECT_EQ(m->Notice(), "(c) 2024");
    ASSERT_EQ(m->Count(), 2);
    auto* item = dynamic_cast<TQzAppServerModuleItemNode*>(m->GetItem(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ID(), id);
    EXPECT_EQ(item->NodeType(), TQzAppServerTreeNodeType::ntProvider);
    EXPECT_EQ(item->ProviderType(), TQzAppServerProviderType::ptDataPacket);
    EXPECT_EQ(dynamic_cast<TQzAppServerModuleItemNode*>(m->GetItem(1))->NodeType(),
              TQzAppServerTreeNodeType::ntProcedure);
    // The last node in tree order is the module "Empty" only because it has no items. With an item
    // below it, the cast to a module node would give null.
    EXPECT_FALSE(dynamic_cast<TQzAppServerModuleNode*>(back.GetLast())->ModuleLoaded());

    EXPECT_EQ(Saved(back), bytes);

    // Copies carry every field.
    TQzAppServerModuleTree copyTree;
    copyTree.Assign(tree);
    // Comparing the saved bytes covers whatever the stream holds, including fields this test does
    // not read one by one.
    EXPECT_EQ(Saved(copyTree), bytes);
}
