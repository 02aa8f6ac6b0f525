// The administration tree offline: what it lists from the servers file, and the node GUIDs that
// stay the same on every rebuild.

#include "serveradmin/ServerAdminTree.h"

#include "support/ServersFixture.h"

#include <corelib/CodePages.h>
#include <gtest/gtest.h>

namespace {

QStringList Captions(const TQzIniFilesTree& tree) {
    QStringList captions;
    for (TCustomQzContentNode* node = tree.GetFirstChild(tree.FolderNode()); node; node = tree.GetNextSibling(node))
        captions << node->GetText();
    return captions;
}

TEST(ServerAdminTree, OfflineTheFolderListsTheServerDescriptions) {
    TServersFile servers;
    {
        // No file (or an empty one): the folder alone.
        TQzIniFilesTree tree;
        EXPECT_EQ(tree.FolderNode()->GetText(), ConnectionsFolderCaption);
        EXPECT_TRUE(Captions(tree).isEmpty());
    }
    servers.Write({Q("[Демо]"), Q("Host=localhost"), Q("[Архив]"), Q("Host=archive")});
    TQzIniFilesTree tree;
    EXPECT_EQ(tree.FolderNode()->GetText(), ConnectionsFolderCaption);
    EXPECT_EQ(Captions(tree), (QStringList{Q("Демо"), Q("Архив")}));
    auto* node = dynamic_cast<TQzCfgModuleNode*>(tree.GetFirstChild(tree.FolderNode()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetNodeType(), cmtServerName);
    EXPECT_EQ(node->GetModuleName(), Q("cmtServerName"));
    EXPECT_EQ(node->ID(), ServerNameGUID(Q("Демо")));
    EXPECT_TRUE(tree.GetRootNode()->IsProtected());
}

TEST(ServerAdminTree, NodeGUIDsAreFixed) {
    // Module nodes: the base GUID's last byte plus the type.
    EXPECT_EQ(GUIDToString(CfgModuleGUID(cmtDB)), Q("{7625AF26-5548-4961-8FC9-6A332B380B41}"));
    EXPECT_EQ(GUIDToString(CfgModuleGUID(cmtLockList)), Q("{7625AF26-5548-4961-8FC9-6A332B380B46}"));
    // A server description: Data1 plus the sum of the name's code page 1251 bytes.
    EXPECT_EQ(GUIDToString(ServerNameGUID(Q("Main"))), Q("{7625B0AB-5548-4961-8FC9-6A332B380B40}"));
    std::uint32_t sum = 0;
    for (const char byte : StrToCp1251(Q("Демо")))
        sum += std::uint8_t(byte);
    EXPECT_EQ(ServerNameGUID(Q("Демо")).Data1, CfgModuleBaseGUID.Data1 + sum);
    // Names with the same sum share a GUID.
    EXPECT_EQ(ServerNameGUID(Q("ab")), ServerNameGUID(Q("ba")));

    TQzIniFilesTree tree;
    for (int type = cmtDB; type <= cmtLockList; ++type) {
        TQzCfgModuleNode* first = tree.AddModule(TQzCfgModuleNodeType(type));
        TQzCfgModuleNode* again = tree.AddModule(TQzCfgModuleNodeType(type));
        EXPECT_EQ(first->ID(), CfgModuleGUID(TQzCfgModuleNodeType(type)));
        EXPECT_EQ(again->ID(), first->ID());
        EXPECT_EQ(first->GetText(), CfgModuleCaption(TQzCfgModuleNodeType(type)));
    }
    // Renaming a server description's node moves its GUID with it.
    TQzCfgModuleNode* server = tree.AddModule(cmtServerName);
    server->SetText(Q("Main"));
    EXPECT_EQ(server->ID(), ServerNameGUID(Q("Main")));
}

} // namespace
