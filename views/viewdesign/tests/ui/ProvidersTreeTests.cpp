// What the wizard offers of the server's provider tree.

#include "viewdesign/ProvidersTreeLoad.h"

#include <corelib/QzAppServerTree.h>

#include <QStringList>
#include <gtest/gtest.h>

// Builds four modules by hand, prunes the tree and compares the texts left, in walking order. A
// provider stays only with a known kind, a module only while such a provider remains under it.
TEST(ProvidersTree, OnlyProvidersWithAKindAndTheirModulesRemain) {
    TQzAppServerModuleTree tree;
    using NT = TQzAppServerTreeNodeType;
    using PT = TQzAppServerProviderType;
    TQzAppServerModuleNode* shop = tree.AddModule(QStringLiteral("SHOP"), QStringLiteral("Магазин"), true);
    tree.AddModuleItem(shop, QStringLiteral("pvdOrders"), QString(), TGUID(), NT::ntProvider,
                       PT::ptDataPacket);
    tree.AddModuleItem(shop, QStringLiteral("pvdStock"), QString(), TGUID(), NT::ntProvider, PT::ptRecordset);
    tree.AddModuleItem(shop, QStringLiteral("prcClose"), QString(), TGUID(), NT::ntProcedure, PT::ptUnknown);
    // A provider by node type, but ptUnknown gives it no kind, so it goes although its module
    // stays.
    tree.AddModuleItem(shop, QStringLiteral("pvdOdd"), QString(), TGUID(), NT::ntProvider, PT::ptUnknown);
    TQzAppServerModuleNode* jobs = tree.AddModule(QStringLiteral("JOBS"), QString(), true);
    tree.AddModuleItem(jobs, QStringLiteral("prcRun"), QString(), TGUID(), NT::ntProcedure, PT::ptUnknown);
    TQzAppServerModuleNode* odd = tree.AddModule(QStringLiteral("ODD"), QString(), false);
    tree.AddModuleItem(odd, QStringLiteral("pvdNone"), QString(), TGUID(), NT::ntProvider, PT::ptUnknown);
    // Has no items from the start and goes just like JOBS and ODD, which lose all of theirs.
    tree.AddModule(QStringLiteral("EMPTY"), QStringLiteral("не загружен"), false);

    PruneProvidersTree(tree);
    QStringList left;
    // The walk enters a module's items after the module, so SHOP precedes its two providers.
    for (TCustomQzNode* node = tree.GetFirst(); node; node = tree.GetNext(node))
        left << dynamic_cast<TQzTextNode*>(node)->GetText();
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("SHOP"), QStringLiteral("pvdOrders"), QStringLiteral("pvdStock")}));
}
