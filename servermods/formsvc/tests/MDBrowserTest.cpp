// The browser module's providers built from a catalog held in memory.

#include <formsvc/dmMDBrowser.h>

#include <adokit/QzADOProvider.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/StringLists.h>
#include <dataset/ClientDataSet.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <support/IsolatedSettings.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The names keep the order in which the module lists them, so comparing whole lists catches a
// wrong order as well as a missing provider.
QStringList ProviderNames(TdmdMDBrowser& module) {
    TStringList names;
    module.GetProviders(&names);
    return names.ToStringList();
}

// A node with usePostings shows up in the tests below with a second provider, named by an
// underscore before the node's own name: Docs and _Docs, Plain and _Plain.
TMDTableNode* AddTable(TQzContentsRootNode* root, const char* caption, const QString& provider,
                       TUseOptions options, const TParams* params = nullptr) {
    // static_cast does no check at run time, so the class handed to AddDocumentNode and the type
    // cast to must be changed together.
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
    // Loading the packet checks more than the count: a provider with no rows must still answer
    // with data that TClientDataSet accepts.
    rows.SetData(postings->GetRecords(-1, recs, 0, QString(), params, owner));
    EXPECT_EQ(rows.RecordCount(), 0);
}

TEST(MDBrowser, NodesBecomeProvidersAndAClashingNameIsRefused) {
    TQzContents catalog;
    TQzContentsRootNode* root = catalog.GetRootNode();
    TMDTableNode* docs = AddTable(root, "Документы", Q("Docs"), usePostings);
    // Same provider name as the node before it but another caption, so the hint read later tells
    // which of the two nodes won the name.
    AddTable(root, "Документы-двойник", Q("Docs"), 0);
    auto* view = static_cast<TMDViewNode*>(
        root->AddDocumentNode(nullptr, &TMDViewNode::StaticClass(), Q("Сводка"), QString()));
    view->SetProviderName(Q("View1"));
    view->SetCommandText(Q("select 1"));
    TParams plainParams;
    // The parameter has to be on the node when the providers are built. It is what sets this node
    // apart from Docs, which gets a TQzADOProvider.
    plainParams.CreateParam(TFieldType::ftInteger, Q("_UseCDSProviderClass_"), TParamType::ptInput)
        ->SetAsInteger(1);
    AddTable(root, "Простой", Q("Plain"), usePostings, &plainParams);
    // Two posting procedures, linked in the order undo, post.
    for (const auto& [caption, mode] : {std::pair{"Отмена", imUnpost}, std::pair{"Учет", imPost}}) {
        auto* proc = static_cast<TMDInsertNode*>(
            root->AddDocumentNode(nullptr, &TMDInsertNode::StaticClass(), Q(caption), QString()));
        proc->SetCommandText(Q("update t set x = 1 where POSTID = ':POSTID'"));
        // The link belongs to the table node and refers to the procedure by ID alone, so the
        // procedure node must exist before its link is filled in.
        auto* link = static_cast<TLinkedProcItem*>(docs->LinkedProcs()->Add());
        link->SetID(proc->ID());
        link->SetMode(mode);
    }

    auto module = MakeBusinessModule<TdmdMDBrowser>();
    // All nodes and links are in place before this call, since both the providers and PostSources
    // are read off the tree here.
    module->CreateFromTree(catalog);
    // The list follows the order of the nodes, each journal provider coming right after its
    // table's. Docs stands in it once although two nodes asked for the name, and View1 has no
    // journal provider.
    EXPECT_EQ(ProviderNames(*module),
              (QStringList{MDPostingsProvider, Q("Docs"), Q("_Docs"), Q("View1"), Q("Plain"), Q("_Plain")}));
    // The first node keeps its name: the provider is that node's.
    auto* first = dynamic_cast<TQzADOProvider*>(module->GetProvider(Q("Docs")));
    ASSERT_NE(first, nullptr);
    // Provider and node share an ID, which together with the caption in the hint shows that the
    // node added first owns the name.
    EXPECT_EQ(first->GUID(), docs->ID());
    EXPECT_EQ(first->Hint(), Q("Документы"));
    EXPECT_EQ(dynamic_cast<TQzProvider*>(module->GetProvider(Q("_Docs")))->Hint(), Q("Документы- Журналы"));
    EXPECT_TRUE(dynamic_cast<TQzProvider*>(module->GetProvider(Q("View1")))->Options() & poReadOnly);

    // A node that asks for it gets a plain provider naming its table, and its journals as usual.
    auto* plain = dynamic_cast<TQzProvider*>(module->GetProvider(Q("Plain")));
    ASSERT_NE(plain, nullptr);
    // TQzADOProvider also passes the cast to TQzProvider above, so only this failing cast proves
    // that the plain class was used.
    EXPECT_EQ(dynamic_cast<TQzADOProvider*>(plain), nullptr);
    ASSERT_NE(plain->Params()->FindParam(Q("DBTableName")), nullptr);
    EXPECT_EQ(plain->Params()->FindParam(Q("DBTableName"))->AsString(), Q("t"));
    auto* dataSet = dynamic_cast<TCustomADODataSet*>(plain->DataSet());
    ASSERT_NE(dataSet, nullptr);
    // POSTID is named in the node's select, while OWNER is not: the data set has to carry it all
    // the same.
    EXPECT_NE(dataSet->Parameters().FindParam(Q("POSTID")), nullptr);
    EXPECT_NE(dataSet->Parameters().FindParam(Q("OWNER")), nullptr);

    // The posting procedures of the node, in the order of their links.
    ASSERT_EQ(module->PostSources().size(), 2u);
    // Undo comes first because it was linked first; the list is not regrouped by mode. Position
    // counts from zero, so the second link has 1, and SrcID is the table node that owns the link,
    // not the procedure node.
    EXPECT_EQ(module->PostSources()[0].Name, Q("Отмена"));
    EXPECT_EQ(module->PostSources()[0].Mode, int(imUnpost));
    EXPECT_EQ(module->PostSources()[1].Position, 1);
    EXPECT_EQ(module->PostSources()[1].SrcID, docs->GetID());
}

// Posting on a database of the test's own, the module's section "QzDB" naming it.
class MDBrowserPosting : public IsolatedSettings {
protected:
    // The order matters: the old install root is saved before it is replaced, the Bin path is
    // taken only after the new root is set, and dbconnect.ini is written before a test makes a
    // module that needs it.
    void SetUp() override {
        IsolatedSettings::SetUp();
        m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
        QDir().mkpath(DeskClientSettings().GetBinPath());
        const QString file = Path(Q("shop.db"));
        QFile ini(DeskClientSettings().GetBinPath() + Q("dbconnect.ini"));
        // A fatal failure here leaves SetUp at once with `db` still null. GoogleTest then skips
        // the test body but still runs TearDown, where resetting a null pointer does nothing.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[QzDB]\nConnectionString=Provider=SQLite;Data Source=" + file + "\nDriverFamily=dfADO\n")
                      .toUtf8());
        ini.close();
        // Opens the same file that the ini names for the module, so the tables created here are
        // the ones the module posts to.
        db = std::make_unique<TSqlConnection>(Q("Provider=SQLite;Data Source=") + file);
        db->Execute(
            Q("create table MDDOCS (ID varchar(38) primary key, DOCNO varchar(40), DOCNAME varchar(120), "
              "POSTSTATUS integer not null, MDTABLES_ID varchar(38) not null, PARENT_ID varchar(38), "
              "OWNER varchar(40) not null, POSTDATE varchar(20));"
              "create table t (ID integer primary key, POSTID varchar(38));"
              "create table log (MDDOC varchar(38), POSTID varchar(38))"));
    }
    // Undoes SetUp backwards: the connection to the file is closed first, then the saved install
    // root is put back, and the base class cleans up last.
    void TearDown() override {
        db.reset();
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
        IsolatedSettings::TearDown();
    }

    // The journal starts unposted, with POSTSTATUS 0, and has no PARENT_ID, which is what
    // separates it from a derived journal. `node` must be the GetID() text of a table node, as
    // that is how the module finds the node's rights and procedures.
    void AddJournal(const QString& id, const QString& node, const QString& owner) {
        TSqlStatement insert(*db, Q("insert into MDDOCS (ID, DOCNO, POSTSTATUS, MDTABLES_ID, OWNER) "
                                    "values (:ID, 'Ж-1', 0, :NODE, :OWNER)"));
        insert.SetParam(Q("ID"), Variant(id));
        insert.SetParam(Q("NODE"), Variant(node));
        insert.SetParam(Q("OWNER"), Variant(owner));
        insert.Execute();
    }
    // Each row becomes one string with its columns joined by a bar, such as "1|abc|ivanova". The
    // order is whatever the query gives, so a test that expects several rows needs an "order by".
    QStringList Rows(const QString& sql) {
        TSqlStatement read(*db, sql);
        read.Open();
        QStringList rows;
        while (read.Next()) {
            QStringList values;
            for (int c = 0; c < read.ColumnCount(); ++c)
                values << VarToStr(read.Value(c));
            rows << values.join(u'|');
        }
        return rows;
    }
    // A posting procedure of `node` run on `mode`, making a derived journal in `target` if given.
    static void AddPostingProc(TQzContentsRootNode* root, TMDTableNode* node, const QString& text,
                               TMDInsertMode mode, TMDTableNode* target = nullptr) {
        auto* proc = static_cast<TMDInsertNode*>(
            root->AddDocumentNode(nullptr, &TMDInsertNode::StaticClass(), Q("Процедура"), QString()));
        proc->SetCommandText(text);
        // The target is stored on the procedure and not on the link. Without it the procedure runs
        // but makes no derived journal.
        if (target) proc->SetTargetTable(target->ID());
        auto* link = static_cast<TLinkedProcItem*>(node->LinkedProcs()->Add());
        link->SetID(proc->ID());
        link->SetMode(mode);
    }
    // The browser module of `user` over the catalog, and a journal of hers in `node`.
    std::shared_ptr<TdmdMDBrowser> Browse(TQzContents& catalog, TUserInfo& user, TMDTableNode* node,
                                          QString& journal) {
        user.UserName = Q("ivanova");
        auto module = MakeBusinessModule<TdmdMDBrowser>();
        // The module works with the caller's TUserInfo and not with a copy: tests rename the user
        // later and expect the module to notice. `user` must therefore outlive the module.
        module->SetUserInfo(&user);
        module->CreateFromTree(catalog);
        journal = CreateGUIDStr();
        AddJournal(journal, node->GetID(), Q("ivanova"));
        return module;
    }
    // MD_PostJournal: the flag, and the error text in `message`.
    bool Post(TdmdMDBrowser& module, const QString& journal, bool post, QString& message) {
        TParams params;
        params.CreateParam(TFieldType::ftString, Q("ID"), TParamType::ptInput)->SetAsString(journal);
        params.CreateParam(TFieldType::ftInteger, Q("POST"), TParamType::ptInput)->SetAsInteger(post ? 1 : 0);
        // Both variants are named variables because ExecProc hands its answer back through
        // `result`, which carries the refusal or error text when the call returns false.
        Variant packed = PackProviderParams(params), result;
        const bool ok = module.ExecProc(MDPostJournalProc, packed, result);
        message = VarToStr(result);
        return ok;
    }

    // The test's own connection, apart from the module, so Rows() shows what reached the database
    // and not what the module remembers.
    std::unique_ptr<TSqlConnection> db;

private:
    QString m_savedRoot;
};

TEST_F(MDBrowserPosting, PostingMakesTheDerivedJournalAndUndoingItTakesEverythingBack) {
    TQzContents catalog;
    TQzContentsRootNode* root = catalog.GetRootNode();
    TMDTableNode* docs = AddTable(root, "Документы", Q("Docs"), usePostings);
    TMDTableNode* target = AddTable(root, "Итоги", Q("Totals"), usePostings);
    TMDTableNode* locked = AddTable(root, "Закрытые", Q("Locked"), usePostings);
    // Takes the posting right alone out of the full set, so a refusal on this node can only come
    // from that right.
    locked->SetUserRights(AllUserRights & ~urtPost);
    // With a target given, :MDDOC stands for the new derived journal and :POSTID for the journal
    // being posted. The log row checked below is therefore the derived ID followed by the original
    // one.
    AddPostingProc(root, docs, Q("insert into log (MDDOC, POSTID) values (:MDDOC, ':POSTID')"), imPost, target);
    AddPostingProc(root, docs, Q("delete from log where POSTID = ':POSTID'"), imUnpost);
    TUserInfo user;
    QString journal;
    auto module = Browse(catalog, user, docs, journal);
    QString message;
    ASSERT_TRUE(Post(*module, journal, true, message)) << message.toStdString();
    const QStringList derived = Rows(
        Q("select ID, POSTSTATUS, MDTABLES_ID, OWNER from MDDOCS where PARENT_ID = '") + journal + u'\'');
    ASSERT_EQ(derived.size(), 1);
    // For a row "id|1|node|ivanova", section 0 to 0 is "id" and the section from 1 on is
    // "1|node|ivanova". The split is needed because the ID is made during posting and cannot be
    // known beforehand.
    const QString derivedID = derived[0].section(u'|', 0, 0);
    EXPECT_EQ(derived[0].section(u'|', 1), Q("1|") + target->GetID() + Q("|ivanova"));
    EXPECT_EQ(Rows(Q("select MDDOC, POSTID from log")), QStringList{derivedID + u'|' + journal});
    EXPECT_EQ(Rows(Q("select POSTSTATUS from MDDOCS where ID = '") + journal + u'\''), QStringList{Q("1")});

    // A derived journal is not unposted by itself; another user's journal is not hers.
    EXPECT_FALSE(Post(*module, derivedID, false, message));
    EXPECT_EQ(message, Q("Отмена учета недоступна для данного Журнала."));
    // Renaming the user in place is enough, as the module holds a pointer to this object. The name
    // is set back before the undo that has to succeed.
    user.UserName = Q("petrov");
    EXPECT_FALSE(Post(*module, journal, false, message));
    EXPECT_EQ(message, Q("Журнал принадлежит другому пользователю"));
    user.UserName = Q("ivanova");

    ASSERT_TRUE(Post(*module, journal, false, message)) << message.toStdString();
    // The undo procedure only clears the log table. That the derived journal is gone and the
    // status is back to 0 is the module's own doing.
    EXPECT_EQ(Rows(Q("select MDDOC from log")), QStringList());
    EXPECT_EQ(Rows(Q("select ID, POSTSTATUS from MDDOCS")), QStringList{journal + Q("|0")});

    // A node without the right to post.
    const QString closed = CreateGUIDStr();
    AddJournal(closed, locked->GetID(), Q("ivanova"));
    EXPECT_FALSE(Post(*module, closed, true, message));
    EXPECT_EQ(message, Q("Учет недоступен для данного Журнала."));
    // The refusal must come before any write, so the status is still 0.
    EXPECT_EQ(Rows(Q("select POSTSTATUS from MDDOCS where ID = '") + closed + u'\''), QStringList{Q("0")});
}

// The posting runs in one transaction: where the second statement of a posting procedure fails,
// nothing of what ran before it stays (the status, the derived journal, the first statement).
TEST_F(MDBrowserPosting, APostingWhoseSecondStatementFailsLeavesNothing) {
    TQzContents catalog;
    TQzContentsRootNode* root = catalog.GetRootNode();
    TMDTableNode* docs = AddTable(root, "Документы", Q("Docs"), usePostings);
    TMDTableNode* target = AddTable(root, "Итоги", Q("Totals"), usePostings);
    // The first statement is valid and writes a row, so the empty log below proves a rollback and
    // not merely that nothing ran.
    AddPostingProc(root, docs,
                   Q("insert into log (MDDOC, POSTID) values (:MDDOC, ':POSTID');\n"
                     "insert into missing_table (POSTID) values (':POSTID')"),
                   imPost, target);
    TUserInfo user;
    QString journal;
    auto module = Browse(catalog, user, docs, journal);
    QString message;
    EXPECT_FALSE(Post(*module, journal, true, message));
    EXPECT_TRUE(message.contains(Q("missing_table"))) << message.toStdString();
    EXPECT_EQ(Rows(Q("select MDDOC, POSTID from log")), QStringList());
    // One row with status 0 covers two things at once: the derived journal is gone, and the posted
    // flag on the original was taken back.
    EXPECT_EQ(Rows(Q("select ID, POSTSTATUS from MDDOCS")), QStringList{journal + Q("|0")});
    // The transaction ended with the failure: the next posting begins one of its own.
    EXPECT_FALSE(Post(*module, journal, true, message));
    EXPECT_TRUE(message.contains(Q("missing_table"))) << message.toStdString();
}

} // namespace
