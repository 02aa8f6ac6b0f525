// The browser module's providers built from a catalog held in memory.

#include <formsvc/dmMDBrowser.h>

#include <adokit/QzADOProvider.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/StringLists.h>
#include <dataset/ClientDataSet.h>

#include <gtest/gtest.h>

namespace {

// Builds catalogs in memory, gives them to a TdmdMDBrowser and checks the providers that come out,
// without a running site. One case prepares a module that has no catalog. The other fills a root
// node with tables, a view and procedures, links the procedures to a table and only then calls
// CreateFromTree, because the links and parameters have to be in the tree when it is read. Q turns
// the UTF-8 literals into the QStrings used for captions and names.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QStringList ProviderNames(TdmdMDBrowser& module) {
    TStringList names;
    module.GetProviders(&names);
    return names.ToStringList();
}

// `params` goes into AddDocumentNode, so the node has them from its creation, before the name,
// command and options are set. The cast holds because the class passed to AddDocumentNode is
// TMDTableNode.
TMDTableNode* AddTable(TQzContentsRootNode* root, const char* caption, const QString& provider,
                       TUseOptions options, const TParams* params = nullptr) {
    auto* node = static_cast<TMDTableNode*>(
        root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(), Q(caption), QString(), params));
    node->SetProviderName(provider);
    node->SetCommandText(Q("select ID from t where POSTID = :POSTID"));
    node->SetStrProp(tsDBTable, Q("t"));
    node->SetUseOptions(options);
    return node;
}

TEST(MDBrowser, AModuleWithoutCatalogsHasOnlyAnEmptyPostingsProvider) {
    auto module = MakeBusinessModule<TdmdMDBrowser>();
    module->PrepareMDBrowser();
    EXPECT_EQ(ProviderNames(*module), QStringList{MDPostingsProvider});
    auto* postings = dynamic_cast<TQzProvider*>(module->GetProvider(MDPostingsProvider));
    ASSERT_NE(postings, nullptr);
    int recs = 0;
    Variant params = Variant::Null(), owner;
    TClientDataSet rows;
    rows.SetData(postings->GetRecords(-1, recs, 0, QString(), params, owner));
    EXPECT_EQ(rows.RecordCount(), 0);
}

TEST(MDBrowser, NodesBecomeProvidersAndAClashingNameIsRefused) {
    TQzContents catalog;
    TQzContentsRootNode* root = catalog.GetRootNode();
    TMDTableNode* docs = AddTable(root, "Документы", Q("Docs"), usePostings);
    // Options 0 ask for no journals, so this node could add only its own name, which the node
    // above has already taken.
    AddTable(root, "Документы-двойник", Q("Docs"), 0);
    auto* view = static_cast<TMDViewNode*>(
        root->AddDocumentNode(nullptr, &TMDViewNode::StaticClass(), Q("Сводка"), QString()));
    view->SetProviderName(Q("View1"));
    view->SetCommandText(Q("select 1"));
    TParams plainParams;
    // With the value 1 the node gets a provider that is not a TQzADOProvider; the casts on "Plain"
    // below check this.
    plainParams.CreateParam(TFieldType::ftInteger, Q("_UseCDSProviderClass_"), TParamType::ptInput)
        ->SetAsInteger(1);
    AddTable(root, "Простой", Q("Plain"), usePostings, &plainParams);
    // Two posting procedures, linked in the order undo, post.
    for (const auto& [caption, mode] : {std::pair{"Отмена", imUnpost}, std::pair{"Учет", imPost}}) {
        auto* proc = static_cast<TMDInsertNode*>(
            root->AddDocumentNode(nullptr, &TMDInsertNode::StaticClass(), Q(caption), QString()));
        proc->SetCommandText(Q("update t set x = 1 where POSTID = ':POSTID'"));
        auto* link = static_cast<TLinkedProcItem*>(docs->LinkedProcs()->Add());
        // The link holds the procedure's ID, and its position follows from the order of Add: undo
        // gets 0, post gets 1.
        link->SetID(proc->ID());
        link->SetMode(mode);
    }

    auto module = MakeBusinessModule<TdmdMDBrowser>();
    module->CreateFromTree(catalog);
    // Order counts here: the postings provider first, then each node in tree order, directly
    // followed by its "_" journal provider when it has usePostings.
    EXPECT_EQ(ProviderNames(*module),
              (QStringList{MDPostingsProvider, Q("Docs"), Q("_Docs"), Q("View1"), Q("Plain"), Q("_Plain")}));
    // The first node keeps its name: the provider is that node's.
    auto* first = dynamic_cast<TQzADOProvider*>(module->GetProvider(Q("Docs")));
    ASSERT_NE(first, nullptr);
    // Both nodes asked for "Docs", so only the ID and the caption tell whose provider this is.
    EXPECT_EQ(first->GUID(), docs->ID());
    EXPECT_EQ(first->Hint(), Q("Документы"));
    EXPECT_EQ(dynamic_cast<TQzProvider*>(module->GetProvider(Q("_Docs")))->Hint(), Q("Документы- Журналы"));
    EXPECT_TRUE(dynamic_cast<TQzProvider*>(module->GetProvider(Q("View1")))->Options() & poReadOnly);

    // A node that asks for it gets a plain provider naming its table, and its journals as usual.
    auto* plain = dynamic_cast<TQzProvider*>(module->GetProvider(Q("Plain")));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<TQzADOProvider*>(plain), nullptr);
    ASSERT_NE(plain->Params()->FindParam(Q("DBTableName")), nullptr);
    EXPECT_EQ(plain->Params()->FindParam(Q("DBTableName"))->AsString(), Q("t"));
    auto* dataSet = dynamic_cast<TCustomADODataSet*>(plain->DataSet());
    ASSERT_NE(dataSet, nullptr);
    EXPECT_NE(dataSet->Parameters().FindParam(Q("POSTID")), nullptr);
    // OWNER does not occur in the node's command text, so it must have been added on the way from
    // node to data set.
    EXPECT_NE(dataSet->Parameters().FindParam(Q("OWNER")), nullptr);

    // The posting procedures of the node, in the order of their links.
    ASSERT_EQ(module->PostSources().size(), 2u);
    EXPECT_EQ(module->PostSources()[0].Name, Q("Отмена"));
    EXPECT_EQ(module->PostSources()[0].Mode, int(imUnpost));
    EXPECT_EQ(module->PostSources()[1].Position, 1);
    // SrcID names the table node that carries the link, not the linked procedure.
    EXPECT_EQ(module->PostSources()[1].SrcID, docs->GetID());
}

} // namespace
