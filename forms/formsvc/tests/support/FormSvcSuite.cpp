// The forms-and-queries module on a running demo site, on each engine: the providers of the
// catalog's documents, changes and rights, journals and posting, the system procedures, and what
// a hostile client gets.

#include "support/FormSvcSuite.h"

#include "support/FormSvcClient.h"

#include <catalog/MDTrees.h>
#include <formsvc/MDProvidersUtils.h>
#include <formsvc/dmMDBrowser.h>

#include <DemoCatalog.h>
#include <TestDatabase.h>

#include <QCoreApplication>

namespace {

// Runs each case against a demo server started for it, with clients logged in as seller or
// administrator. Read fetches a data set, the case changes it locally, and Apply sends the changes
// and answers an error text, empty on success; Exec runs a named procedure and leaves its value or
// error in a Variant. Outcomes are mostly checked by reading again, so that what the server stored
// counts and not what the local rows hold. Steps within a case build on the rows left by earlier
// ones, so their order matters.
const QString Admin = QStringLiteral("admin");
const QString Seller = QStringLiteral("ivanova");
const QString Receipts = QStringLiteral("Postupleniya");

// Gives the provider name that GetValidName makes of a document's caption, so that the cases can
// name documents as the catalog shows them.
QString ProviderOf(const char* caption) {
    return GetValidName(Q(caption));
}

// The type defaults to ftString, so integers and GUIDs have to name theirs. The set itself is
// returned, which lets calls be chained.
TParams& Param(TParams& params, const QString& name, const Variant& value,
               TFieldType type = TFieldType::ftString) {
    params.CreateParam(type, name, TParamType::ptInput)->SetValue(value);
    return params;
}

// "id:value" of a column of every row, in the order read.
QStringList Column(TADODataSet& rows, const QString& key, const QString& field) {
    QStringList result;
    // The loop leaves `rows` behind its last row; a caller that wants a field afterwards has to
    // position it again.
    for (rows.First(); !rows.Eof(); rows.Next())
        result << rows.FieldByName(key)->AsString() + u':' + rows.FieldByName(field)->AsString();
    return result;
}

// Reads the goods anew on each call, so two calls around a posting show the stock before and after
// it. A missing row gives -1, and a check such as "before + 50" then fails, since -1 is compared
// with 49.
int GoodsQty(TFormSvcClient& client, int id) {
    auto goods = client.Read(ProviderOf("Товары"));
    return goods->Locate(Q("ID"), Variant(id)) ? goods->FieldByName(Q("QTY"))->AsInteger() : -1;
}

} // namespace

// GoogleTest reports a parameterized suite that no INSTANTIATE_TEST_SUITE_P gives values to as a
// failure; this lets the suite be linked without an engine.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FormSvcSuite);

// Runs before each case, so every case starts with its own site and cannot rely on rows another
// one left.
void FormSvcSuite::SetUp() {
    static int argc = 1;
    static char name[] = "formsvc_tests";
    static char* argv[] = {name, nullptr};
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does,
    // and a process may hold only one. As statics they are made by the first SetUp and reused by
    // the later ones.
    static QCoreApplication app(argc, argv);
    if (GetParam() == TSqlEngine::PostgreSQL) {
        // The database has to be open before the site starts, because the site is given its
        // connection string.
        VORNA_OPEN_TEST_DATABASE(m_db, TSqlEngine::PostgreSQL);
        StartDemoSite(m_site, m_db->ConnectionString());
    } else {
        StartDemoSite(m_site);
    }
}

void FormSvcSuite::TearDown() {
    // The server's output is printed only for a failed case, where it may hold the cause that the
    // client's side does not show.
    if (HasFailure()) std::fprintf(stderr, "ServerHost:\n%s\n", m_site.Output().toUtf8().constData());
}

TEST_P(FormSvcSuite, EveryDocumentOfTheCatalogIsAProviderAndPostingsComeInPositionOrder) {
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    const QStringList names = seller.ProviderNames();
    // Only the presence of these names is checked, so the catalog may gain documents without
    // breaking the case.
    for (const QString& expected : {MDPostingsProvider, ProviderOf("Категории товаров"), ProviderOf("Товары"),
                                    ProviderOf("Покупатели"), ProviderOf("Заказы"), ProviderOf("Журнал заказов"),
                                    Receipts, QString(QStringLiteral("_") + Receipts)})
        EXPECT_TRUE(names.contains(expected)) << expected.toStdString() << " in " << names.join(u',').toStdString();
    // The shop's data through a catalog node; a statement of the client's own is not run.
    auto orders = seller.Read(ProviderOf("Журнал заказов"));
    EXPECT_EQ(orders->RecordCount(), 5);
    EXPECT_FALSE(seller.ReadWithCommand(ProviderOf("Товары"), Q("delete from goods")).isEmpty());
    // The full count of 7 shows that the delete sent with the read above did not reach the table.
    EXPECT_EQ(seller.Read(ProviderOf("Товары"))->RecordCount(), 7);

    // The node's two procedure links, in their positions; without an ID every node's.
    TParams byNode;
    Param(byNode, QStringLiteral("ID"), Variant(GUIDToString(DemoReceiptsNode)), TFieldType::ftGuid);
    // The cast gives both list elements the type TParams*; with a bare nullptr the loop's list
    // would have no single type. Both passes expect the same two rows, so in the demo catalog no
    // other node has links.
    for (TParams* params : {&byNode, static_cast<TParams*>(nullptr)}) {
        TClientDataSet postings;
        seller.ReadPacket(MDPostingsProvider, params, postings);
        ASSERT_EQ(postings.RecordCount(), 2);
        postings.First();
        EXPECT_EQ(postings.FieldByName(Q("POSITION"))->AsInteger(), 0);
        EXPECT_EQ(postings.FieldByName(Q("MODE"))->AsInteger(), 0);
        EXPECT_EQ(postings.FieldByName(Q("NAME"))->AsString(), Q("Учет поступления"));
        EXPECT_EQ(postings.FieldByName(Q("SRC_ID"))->AsString(), GUIDToString(DemoReceiptsNode));
        postings.Next();
        EXPECT_EQ(postings.FieldByName(Q("POSITION"))->AsInteger(), 1);
        EXPECT_EQ(postings.FieldByName(Q("MODE"))->AsInteger(), 1);
    }
    // An ID that matches no links gives an empty set; it is not treated like a missing ID, which
    // would bring the two rows again.
    TParams otherNode;
    Param(otherNode, QStringLiteral("ID"), Variant(GUIDToString(DemoPostReceiptsNode)), TFieldType::ftGuid);
    TClientDataSet none;
    seller.ReadPacket(MDPostingsProvider, &otherNode, none);
    EXPECT_EQ(none.RecordCount(), 0);
}

TEST_P(FormSvcSuite, OneApplyIsOneTransactionAndTheServerKeepsTheRights) {
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    const QString customers = ProviderOf("Покупатели");
    // An edit, an insert and a delete, the insert failing on a duplicate key: nothing of the
    // other two stays, and the client hears of it.
    auto rows = seller.Read(customers);
    ASSERT_TRUE(rows->Locate(Q("ID"), Variant(2)));
    // Edit, Delete and Append change only the local rows; the server hears of all three together
    // in Apply.
    rows->Edit();
    rows->FieldByName(Q("CITY"))->SetAsString(Q("Череповец"));
    rows->Post();
    ASSERT_TRUE(rows->Locate(Q("ID"), Variant(3)));
    rows->Delete();
    rows->Append();
    // Customer 1 exists already. The local Post accepts the duplicate, so the clash shows up only
    // when the server runs the insert.
    rows->FieldByName(Q("ID"))->SetValue(Variant(1));
    rows->FieldByName(Q("NAME"))->SetAsString(Q("ООО «Двойник»"));
    rows->Post();
    EXPECT_FALSE(seller.Apply(customers, *rows).isEmpty());
    auto after = seller.Read(customers);
    // City 2 is still "Вологда" and customer 3 is still there, so both the edit and the delete
    // were taken back along with the failed insert.
    EXPECT_EQ(Column(*after, Q("ID"), Q("CITY")), (QStringList{Q("1:Архангельск"), Q("2:Вологда"), Q("3:Екатеринбург")}));

    // Without the failing row the three changes go together.
    auto again = seller.Read(customers);
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(2)));
    again->Edit();
    again->FieldByName(Q("CITY"))->SetAsString(Q("Череповец"));
    again->Post();
    again->Append();
    again->FieldByName(Q("ID"))->SetValue(Variant(4));
    // Pasted into a statement, the quote would end the literal and the rest would run as SQL.
    // Bound as a value, it is stored character for character, which the last check on this table
    // compares.
    again->FieldByName(Q("NAME"))->SetAsString(Q("x'); delete from customers; --"));
    again->Post();
    again->Append();
    again->FieldByName(Q("ID"))->SetValue(Variant(5));
    again->FieldByName(Q("NAME"))->SetAsString(Q("Удаляемый"));
    again->Post();
    EXPECT_EQ(seller.Apply(customers, *again), QString());
    auto third = seller.Read(customers);
    // Customer 5 must be stored before its deletion can be sent as a change, so the deletion works
    // on a fresh read and goes in an Apply of its own.
    ASSERT_TRUE(third->Locate(Q("ID"), Variant(5)));
    third->Delete();
    EXPECT_EQ(seller.Apply(customers, *third), QString());
    // mid(3) skips customers 1 to 3. With 5 deleted, only 4 may follow; a second entry would mean
    // that the deletion was lost.
    EXPECT_EQ(Column(*seller.Read(customers), Q("ID"), Q("NAME")).mid(3),
              (QStringList{Q("4:x'); delete from customers; --")}));

    // Rights of the node: categories are never deleted; the order list is read-only. A client
    // that sends the change anyway is refused by the server.
    const QString categories = ProviderOf("Категории товаров");
    auto cats = seller.Read(categories);
    ASSERT_TRUE(cats->Locate(Q("ID"), Variant(3)));
    cats->Delete();
    EXPECT_FALSE(seller.Apply(categories, *cats).isEmpty());
    EXPECT_EQ(seller.Read(categories)->RecordCount(), 3);
    auto list = seller.Read(ProviderOf("Журнал заказов"));
    list->First();
    list->Delete();
    // The answer of this Apply is not looked at; the case requires only that the list still has 5
    // rows afterwards.
    seller.Apply(ProviderOf("Журнал заказов"), *list);
    EXPECT_EQ(seller.Read(ProviderOf("Журнал заказов"))->RecordCount(), 5);
}

TEST_P(FormSvcSuite, JournalsArePostedByTheServerAndOwnersComeFromTheSession) {
    const QString journals = QStringLiteral("_") + Receipts;
    // The ID is chosen by the client, so the same text can serve as the journal's key, as the
    // POSTID of its rows and as the argument of the posting procedure.
    const QString journalID = QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
    {
        TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
        // A new journal: posted, of another node and of "admin" as the client says; the server
        // makes it not posted, of this node and the seller's.
        TParams byNode;
        Param(byNode, QStringLiteral("ID"), Variant(GUIDToString(DemoReceiptsNode)), TFieldType::ftGuid);
        Param(byNode, QStringLiteral("OWNER"), Variant(Admin));
        auto docs = seller.Read(journals, &byNode);
        EXPECT_EQ(docs->RecordCount(), 0);
        docs->Append();
        docs->FieldByName(Q("ID"))->SetAsString(journalID);
        docs->FieldByName(Q("DOCNO"))->SetAsString(Q("П-1"));
        // This and the next two assignments are values the server must replace, and each has its
        // check below: POSTSTATUS and OWNER by their fields, MDTABLES_ID by the row being found
        // when reading by DemoReceiptsNode.
        docs->FieldByName(Q("POSTSTATUS"))->SetValue(Variant(1));
        docs->FieldByName(Q("MDTABLES_ID"))->SetAsString(GUIDToString(DemoPostReceiptsNode));
        docs->FieldByName(Q("OWNER"))->SetAsString(Admin);
        docs->Post();
        EXPECT_EQ(seller.Apply(journals, *docs), QString());
        auto mine = seller.Read(journals, &byNode);
        ASSERT_EQ(mine->RecordCount(), 1);
        EXPECT_EQ(mine->FieldByName(Q("POSTSTATUS"))->AsInteger(), 0);
        EXPECT_EQ(mine->FieldByName(Q("OWNER"))->AsString(), Seller);
        // Posting status changes only through the server's procedure.
        mine->Edit();
        mine->FieldByName(Q("POSTSTATUS"))->SetValue(Variant(1));
        mine->Post();
        EXPECT_FALSE(seller.Apply(journals, *mine).isEmpty());

        // The new rows move into the journal.
        TParams newRows;
        // Rows that belong to no journal yet carry the null GUID in POSTID, so this asks for the
        // new ones.
        Param(newRows, QStringLiteral("POSTID"), Variant(MDNullGuidText), TFieldType::ftGuid);
        Param(newRows, QStringLiteral("OWNER"), Variant(Admin)); // the session decides, not this
        auto rows = seller.Read(Receipts, &newRows);
        ASSERT_EQ(rows->RecordCount(), 2);
        // The rows were chosen when the server read them, so changing POSTID locally does not drop
        // a row from the set and the loop reaches both.
        for (rows->First(); !rows->Eof(); rows->Next()) {
            rows->Edit();
            rows->FieldByName(Q("POSTID"))->SetAsString(journalID);
            rows->Post();
        }
        EXPECT_EQ(seller.Apply(Receipts, *rows), QString());

        // Posting adds the quantities; undoing it takes them off; both only once.
        const int paper = GoodsQty(seller, 4);
        TParams post;
        Param(post, QStringLiteral("ID"), Variant(journalID));
        Param(post, QStringLiteral("POST"), Variant(1), TFieldType::ftInteger);
        Variant result;
        EXPECT_TRUE(seller.Exec(MDPostJournalProc, post, result)) << result.ToString().toStdString();
        EXPECT_EQ(GoodsQty(seller, 4), paper + 50);
        EXPECT_EQ(seller.Read(journals, &byNode)->FieldByName(Q("POSTSTATUS"))->AsInteger(), 1);
        // Exec can hand a set back changed, as the MD_ExecSQL case shows with two parameters gone,
        // so the second call gets a set built anew.
        TParams again;
        Param(again, QStringLiteral("ID"), Variant(journalID));
        Param(again, QStringLiteral("POST"), Variant(1), TFieldType::ftInteger);
        EXPECT_FALSE(seller.Exec(MDPostJournalProc, again, result));
        // With a stock of n before posting, the first call gives n + 50; the refused second one
        // must leave it there and not reach n + 100.
        EXPECT_EQ(GoodsQty(seller, 4), paper + 50);
        // A posted journal is not deleted.
        auto posted = seller.Read(journals, &byNode);
        posted->Delete();
        // The journal has to survive this refusal, since the rest of the case reads it again and
        // undoes its posting.
        EXPECT_FALSE(seller.Apply(journals, *posted).isEmpty());
    }
    {
        // The administrator sees every journal; his rows are not the seller's to change.
        TFormSvcClient admin(m_site, Admin, FormSvcAdminPassword);
        TParams byNode;
        Param(byNode, QStringLiteral("ID"), Variant(GUIDToString(DemoReceiptsNode)), TFieldType::ftGuid);
        // No OWNER is sent here, and the one journal found is the seller's.
        EXPECT_EQ(admin.Read(journals, &byNode)->RecordCount(), 1);
        TParams newRows;
        Param(newRows, QStringLiteral("POSTID"), Variant(MDNullGuidText), TFieldType::ftGuid);
        auto rows = admin.Read(Receipts, &newRows);
        rows->Append();
        rows->FieldByName(Q("ID"))->SetAsString(QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E}"));
        rows->FieldByName(Q("GOODS"))->SetValue(Variant(1));
        rows->FieldByName(Q("QTY"))->SetValue(Variant(7));
        rows->FieldByName(Q("OWNER"))->SetAsString(Admin);
        // With the null GUID this row counts as new, so the seller's read of new rows would find
        // it if only POSTID decided.
        rows->FieldByName(Q("POSTID"))->SetAsString(MDNullGuidText);
        rows->Post();
        EXPECT_EQ(admin.Apply(Receipts, *rows), QString());
    }
    // The seller's first client is gone with its block, so what this session sees comes from the
    // server and not from earlier local rows.
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    TParams newRows;
    Param(newRows, QStringLiteral("POSTID"), Variant(MDNullGuidText), TFieldType::ftGuid);
    // The seller's own two rows now carry the journal's ID, so none of hers is new any more; a
    // count of 1 would be the administrator's row.
    EXPECT_EQ(seller.Read(Receipts, &newRows)->RecordCount(), 0); // the administrator's row is not hers
    TParams byNode;
    Param(byNode, QStringLiteral("ID"), Variant(GUIDToString(DemoReceiptsNode)), TFieldType::ftGuid);
    EXPECT_EQ(seller.Read(journals, &byNode)->RecordCount(), 1);

    // This stock already contains the 50 added by posting, so taking 50 off brings it back to the
    // amount before the journal was posted.
    const int paper = GoodsQty(seller, 4);
    TParams unpost;
    Param(unpost, QStringLiteral("ID"), Variant(journalID));
    Param(unpost, QStringLiteral("POST"), Variant(0), TFieldType::ftInteger);
    Variant result;
    EXPECT_TRUE(seller.Exec(MDPostJournalProc, unpost, result)) << result.ToString().toStdString();
    EXPECT_EQ(GoodsQty(seller, 4), paper - 50);
}

TEST_P(FormSvcSuite, SystemProceduresRunOnlyWhatTheSessionMaySeeWithBoundValues) {
    const QString customers = ProviderOf("Покупатели");
    // Shared by all calls of the case and set anew by them, so its text has to be checked before
    // the next Exec.
    Variant result;
    {
        TFormSvcClient admin(m_site, Admin, FormSvcAdminPassword);
        // A failing second statement leaves nothing of the first.
        TParams failing;
        // The first insert is valid and the second repeats key 1. Were the first kept, the count
        // below would be 4 and not 3.
        Param(failing, MDExecSQLParam, Variant(Q("insert into customers (ID, NAME) values (10, 'Первый');\n"
                                                  "insert into customers (ID, NAME) values (1, 'Двойник');")));
        Param(failing, QStringLiteral("_DbConnection_"), Variant(QStringLiteral("DEMO")));
        EXPECT_FALSE(admin.Exec(QStringLiteral("MD_ExecSQL"), failing, result));
        EXPECT_FALSE(result.ToString().isEmpty());
        EXPECT_EQ(admin.Read(customers)->RecordCount(), 3);

        // Values with quotes, ":OTHER" and "@OWNER" inside are values.
        TParams values;
        Param(values, MDExecSQLParam,
              Variant(Q("insert into customers (ID, NAME, CITY, PHONE) values (:ID, :NAME, :CITY, :OWNER)")));
        Param(values, QStringLiteral("_DbConnection_"), Variant(QStringLiteral("DEMO")));
        Param(values, QStringLiteral("ID"), Variant(11), TFieldType::ftInteger);
        // The text contains another parameter's name, and CITY's value is ":NAME". Replacing names
        // by text one after another would put CITY's value inside this one; binding keeps both as
        // written.
        Param(values, QStringLiteral("NAME"), Variant(Q("O'Brien', (select 1)) -- :CITY @OWNER")));
        Param(values, QStringLiteral("CITY"), Variant(Q(":NAME")));
        Param(values, QStringLiteral("OWNER"), Variant(Q("hacker")));
        Param(values, QStringLiteral("_UseTransactions_"), Variant(0), TFieldType::ftInteger);
        EXPECT_TRUE(admin.Exec(QStringLiteral("MD_ExecSQL"), values, result)) << result.ToString().toStdString();
        // _UseTransactions_ and the statement's text steer the call and are not values of the
        // statement; after Exec both are gone from the caller's set.
        EXPECT_EQ(values.FindParam(QStringLiteral("_UseTransactions_")), nullptr);
        EXPECT_EQ(values.FindParam(MDExecSQLParam), nullptr);
        auto rows = admin.Read(customers);
        ASSERT_TRUE(rows->Locate(Q("ID"), Variant(11)));
        EXPECT_EQ(rows->FieldByName(Q("NAME"))->AsString(), Q("O'Brien', (select 1)) -- :CITY @OWNER"));
        EXPECT_EQ(rows->FieldByName(Q("CITY"))->AsString(), Q(":NAME"));
        // The statement puts :OWNER into PHONE, so this field shows which owner was used: the
        // client sent "hacker", the session's login was stored.
        EXPECT_EQ(rows->FieldByName(Q("PHONE"))->AsString(), Admin); // the session's user

        TParams tables;
        Param(tables, QStringLiteral("MethodName"), Variant(QStringLiteral("GetTableNames")));
        Param(tables, QStringLiteral("_DbConnection_"), Variant(QStringLiteral("DEMO")));
        ASSERT_TRUE(admin.Exec(QStringLiteral("MD_ConnectionService"), tables, result));
        // The names come as one string divided by CR LF. Case is ignored, since engines may report
        // the same table in different case.
        EXPECT_TRUE(result.ToString().split(QStringLiteral("\r\n")).contains(QStringLiteral("goods"), Qt::CaseInsensitive));
        TParams fields;
        // Written in lower case, unlike the other calls, which shows that method names are matched
        // without regard to case.
        Param(fields, QStringLiteral("MethodName"), Variant(QStringLiteral("getfieldnames")));
        Param(fields, QStringLiteral("_DbConnection_"), Variant(QStringLiteral("DEMO")));
        Param(fields, QStringLiteral("TableName"), Variant(QStringLiteral("categories")));
        ASSERT_TRUE(admin.Exec(QStringLiteral("MD_ConnectionService"), fields, result));
        // Every name, the last one included, is followed by CR LF, hence the one at the end.
        EXPECT_EQ(result.ToString().toUpper(), QStringLiteral("ID\r\nNAME\r\n"));
        // A call without a section runs on the module's own, whatever the call before chose.
        TParams own;
        Param(own, QStringLiteral("MethodName"), Variant(QStringLiteral("GetTableNames")));
        ASSERT_TRUE(admin.Exec(QStringLiteral("MD_ConnectionService"), own, result));
        // The content is checked for SQLite only; on PostgreSQL the case requires no more than
        // that the call succeeds.
        if (GetParam() == TSqlEngine::SQLite) EXPECT_EQ(result.ToString(), QString());
        TParams unknown;
        Param(unknown, QStringLiteral("MethodName"), Variant(QStringLiteral("DropAll")));
        // An unknown method makes Exec answer false, while the Oracle one below raises, so callers
        // have to be ready for both ways of failing.
        EXPECT_FALSE(admin.Exec(QStringLiteral("MD_ConnectionService"), unknown, result));
        TParams oracle;
        Param(oracle, QStringLiteral("MethodName"), Variant(QStringLiteral("GetORATableNames")));
        EXPECT_ANY_THROW(admin.Exec(QStringLiteral("MD_ConnectionService"), oracle, result));
    }

    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    // Written SQL is refused; the text of a procedure node the seller sees runs, its values bound.
    TParams written;
    Param(written, MDExecSQLParam, Variant(Q("delete from customers")));
    Param(written, QStringLiteral("_DbConnection_"), Variant(QStringLiteral("DEMO")));
    EXPECT_FALSE(seller.Exec(QStringLiteral("MD_ExecSQL"), written, result));
    EXPECT_EQ(result.ToString(), Q("Выполнять произвольный текст SQL разрешено только Администратору"));
    // The three customers of the demo data and number 11, which the administrator added above;
    // number 10 was rolled back.
    EXPECT_EQ(seller.Read(customers)->RecordCount(), 4);
    TParams node;
    // This is the text of a procedure node in the demo catalog, so a change to the node's
    // statement has to be repeated here.
    Param(node, MDExecSQLParam,
          Variant(Q("update goods set QTY = QTY + (select sum(r.QTY) from receipts r where r.POSTID = :POSTID and "
                    "r.GOODS = goods.ID) where ID in (select GOODS from receipts where POSTID = :POSTID)")));
    Param(node, QStringLiteral("_DbConnection_"), Variant(QStringLiteral("DEMO")));
    // Bound, the value equals no journal's ID, so the statement finds no receipts, changes no
    // goods and still succeeds. Pasted in, its "or 1=1" would become part of the condition.
    Param(node, QStringLiteral("POSTID"), Variant(Q("' or 1=1 --")));
    EXPECT_TRUE(seller.Exec(QStringLiteral("MD_ExecSQL"), node, result)) << result.ToString().toStdString();
    // A connection no document of hers names is refused.
    TParams section;
    Param(section, QStringLiteral("MethodName"), Variant(QStringLiteral("GetSQLDialect")));
    Param(section, QStringLiteral("_DbConnection_"), Variant(QStringLiteral("SECRET")));
    // The refusal arrives as an exception and not as a false answer, unlike the refusal of written
    // SQL above.
    EXPECT_ANY_THROW(seller.Exec(QStringLiteral("MD_ConnectionService"), section, result));

    TParams sp;
    // Only the procedure's name is given and no output parameter, so there is nowhere to take a
    // value from; Exec answers false and puts the reason into `result`.
    Param(sp, QStringLiteral("_StoredProcName_"), Variant(QStringLiteral("shop_total")));
    EXPECT_FALSE(seller.Exec(QStringLiteral("MD_GetSPValue"), sp, result));
    EXPECT_EQ(result.ToString(), Q("При выполнении метода GetSPValue возникла ошибка.\r\nНе обнаружен выходной параметр."));

    TParams escape;
    Param(escape, QStringLiteral("FileName"), Variant(QStringLiteral("../Bin/ServerHost.ini")));
    EXPECT_FALSE(seller.Exec(QStringLiteral("SYS_DelPublicFile"), escape, result));
    // Looks at the site's disk directly, because the false answer alone would not show whether the
    // file was left in place.
    EXPECT_TRUE(QFile::exists(m_site.Path(QStringLiteral("Bin/ServerHost.ini"))));
    TParams missing;
    Param(missing, QStringLiteral("FileName"), Variant(QStringLiteral("nothing.txt")));
    // A name that does not exist counts as deleted. The false answer for the path with ".." is
    // therefore a refusal of the path and not a report of a missing file.
    EXPECT_TRUE(seller.Exec(QStringLiteral("SYS_DelPublicFile"), missing, result));
}
