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
#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>
#include <unistd.h>

namespace {

// A folder whose files cannot be deleted: read-only, and immutable for an owner no mode stops;
// false when it still takes a new file.
bool LockFolder(const QString& folder) {
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() == 0) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly)) return true;
    probe.close();
    probe.remove();
    return false;
}

void UnlockFolder(const QString& folder) {
    if (::geteuid() == 0) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

const QString Admin = QStringLiteral("admin");
const QString Seller = QStringLiteral("ivanova");
const QString Receipts = QStringLiteral("Postupleniya");

QString ProviderOf(const char* caption) {
    return GetValidName(Q(caption));
}

struct TValue {
    QString Name;
    Variant Value;
    TFieldType Type = TFieldType::ftString;
};

// A parameter list of the values given, in order.
std::unique_ptr<TParams> Params(std::initializer_list<TValue> values) {
    auto params = std::make_unique<TParams>();
    for (const TValue& v : values)
        params->CreateParam(v.Type, v.Name, TParamType::ptInput)->SetValue(v.Value);
    return params;
}

// The journals of the receipts document; the new rows of receipts (no journal yet).
std::unique_ptr<TParams> ReceiptJournals(const QString& owner = QString()) {
    return Params({{QStringLiteral("ID"), Variant(GUIDToString(DemoReceiptsNode)), TFieldType::ftGuid},
                   {QStringLiteral("OWNER"), Variant(owner)}});
}
std::unique_ptr<TParams> NewReceipts(const QString& owner = QString()) {
    return Params({{QStringLiteral("POSTID"), Variant(MDNullGuidText), TFieldType::ftGuid},
                   {QStringLiteral("OWNER"), Variant(owner)}});
}
std::unique_ptr<TParams> PostCall(const QString& journal, bool post) {
    return Params({{QStringLiteral("ID"), Variant(journal)},
                   {QStringLiteral("POST"), Variant(post ? 1 : 0), TFieldType::ftInteger}});
}

// "id:value" of a column of every row, in the order read.
QStringList Column(TADODataSet& rows, const QString& key, const QString& field) {
    QStringList result;
    for (rows.First(); !rows.Eof(); rows.Next())
        result << rows.FieldByName(key)->AsString() + u':' + rows.FieldByName(field)->AsString();
    return result;
}

int GoodsQty(TFormSvcClient& client, int id) {
    auto goods = client.Read(ProviderOf("Товары"));
    return goods->Locate(Q("ID"), Variant(id)) ? goods->FieldByName(Q("QTY"))->AsInteger() : -1;
}

} // namespace

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FormSvcSuite);

void FormSvcSuite::SetUp() {
    static int argc = 1;
    static char name[] = "formsvc_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (GetParam() == TSqlEngine::PostgreSQL) {
        VORNA_OPEN_TEST_DATABASE(m_db, TSqlEngine::PostgreSQL);
        StartDemoSite(m_site, m_db->ConnectionString());
    } else {
        StartDemoSite(m_site);
    }
}

void FormSvcSuite::TearDown() {
    if (HasFailure()) std::fprintf(stderr, "ServerHost:\n%s\n", m_site.Output().toUtf8().constData());
}

TEST_P(FormSvcSuite, EveryDocumentOfTheCatalogIsAProviderAndPostingsComeInPositionOrder) {
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    const QStringList names = seller.ProviderNames();
    for (const QString& expected :
         {MDPostingsProvider, ProviderOf("Категории товаров"), ProviderOf("Товары"), ProviderOf("Покупатели"),
          ProviderOf("Заказы"), ProviderOf("Журнал заказов"), Receipts,
          QString(QStringLiteral("_") + Receipts)})
        EXPECT_TRUE(names.contains(expected))
            << expected.toStdString() << " in " << names.join(u',').toStdString();
    // The shop's data through a catalog node; a statement of the client's own is not run.
    EXPECT_EQ(seller.Read(ProviderOf("Журнал заказов"))->RecordCount(), 5);
    EXPECT_FALSE(seller.ReadWithCommand(ProviderOf("Товары"), Q("delete from goods")).isEmpty());
    EXPECT_EQ(seller.Read(ProviderOf("Товары"))->RecordCount(), 7);

    // The node's procedure links, in their positions (the receipts' own two, then the movements'
    // two, the first of them with its target node); without an ID every node's.
    const auto byNode =
        Params({{QStringLiteral("ID"), Variant(GUIDToString(DemoReceiptsNode)), TFieldType::ftGuid}});
    for (const TParams* params :
         {static_cast<const TParams*>(byNode.get()), static_cast<const TParams*>(nullptr)}) {
        TClientDataSet postings;
        seller.ReadPacket(MDPostingsProvider, params, postings);
        ASSERT_EQ(postings.RecordCount(), 4);
        postings.First();
        EXPECT_EQ(postings.FieldByName(Q("POSITION"))->AsInteger(), 0);
        EXPECT_EQ(postings.FieldByName(Q("MODE"))->AsInteger(), 0);
        EXPECT_EQ(postings.FieldByName(Q("NAME"))->AsString(), Q("Учет поступления"));
        EXPECT_EQ(postings.FieldByName(Q("SRC_ID"))->AsString(), GUIDToString(DemoReceiptsNode));
        postings.Next();
        EXPECT_EQ(postings.FieldByName(Q("POSITION"))->AsInteger(), 1);
        EXPECT_EQ(postings.FieldByName(Q("MODE"))->AsInteger(), 1);
        postings.Next();
        EXPECT_EQ(postings.FieldByName(Q("POSITION"))->AsInteger(), 2);
        EXPECT_EQ(postings.FieldByName(Q("MODE"))->AsInteger(), 0);
        EXPECT_EQ(postings.FieldByName(Q("TAG_ID"))->AsString(), GUIDToString(DemoGoodsMovesNode));
        postings.Next();
        EXPECT_EQ(postings.FieldByName(Q("POSITION"))->AsInteger(), 3);
        EXPECT_EQ(postings.FieldByName(Q("MODE"))->AsInteger(), 1);
    }
    TClientDataSet none;
    seller.ReadPacket(
        MDPostingsProvider,
        Params({{QStringLiteral("ID"), Variant(GUIDToString(DemoPostReceiptsNode)), TFieldType::ftGuid}})
            .get(),
        none);
    EXPECT_EQ(none.RecordCount(), 0);
}

// The console's login chooses the only profile of the tree for the administrator as well: in it
// he still gets the whole catalog, and every document of it as a provider, his own included.
TEST_P(FormSvcSuite, TheAdministratorInAProfileGetsTheWholeCatalogAndItsProviders) {
    TFormSvcClient admin(m_site, Admin, FormSvcAdminPassword, true);
    const QStringList names = admin.ProviderNames();
    for (const QString& expected : {ProviderOf("Товары"), Receipts, QString(QStringLiteral("_") + Receipts),
                                    QStringLiteral("CenyIOstatkiAdmin")})
        EXPECT_TRUE(names.contains(expected))
            << expected.toStdString() << " in " << names.join(u',').toStdString();
    EXPECT_EQ(admin.Read(ProviderOf("Товары"))->RecordCount(), 7);
    const std::unique_ptr<TQzContents> whole = admin.Catalog(DemoCatalogFile);
    ASSERT_NE(whole, nullptr);
    const auto* goods = dynamic_cast<TMDTableNode*>(whole->GetRootNode()->GetNodeByID(DemoGoodsNode));
    ASSERT_NE(goods, nullptr);
    EXPECT_EQ(goods->UseOptions() & usePermissions, 0) << "the sellers' cut of the catalog";

    // The seller still gets her role's cut only.
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    const std::unique_ptr<TQzContents> cut = seller.Catalog(DemoCatalogFile);
    ASSERT_NE(cut, nullptr);
    const auto* sellersGoods = dynamic_cast<TMDTableNode*>(cut->GetRootNode()->GetNodeByID(DemoGoodsNode));
    ASSERT_NE(sellersGoods, nullptr);
    EXPECT_NE(sellersGoods->UseOptions() & usePermissions, 0);
}

TEST_P(FormSvcSuite, OneApplyIsOneTransactionAndTheServerKeepsTheRights) {
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    const QString customers = ProviderOf("Покупатели");
    // An edit, an insert and a delete, the insert failing on a duplicate key: nothing of the
    // other two stays, and the client hears of it.
    auto rows = seller.Read(customers);
    ASSERT_TRUE(rows->Locate(Q("ID"), Variant(2)));
    rows->Edit();
    rows->FieldByName(Q("CITY"))->SetAsString(Q("Череповец"));
    rows->Post();
    ASSERT_TRUE(rows->Locate(Q("ID"), Variant(3)));
    rows->Delete();
    rows->Append();
    rows->FieldByName(Q("ID"))->SetValue(Variant(1));
    rows->FieldByName(Q("NAME"))->SetAsString(Q("ООО «Двойник»"));
    rows->Post();
    EXPECT_FALSE(seller.Apply(customers, *rows).isEmpty());
    EXPECT_EQ(Column(*seller.Read(customers), Q("ID"), Q("CITY")),
              (QStringList{Q("1:Архангельск"), Q("2:Вологда"), Q("3:Екатеринбург")}));

    // Without the failing row the changes go together.
    auto again = seller.Read(customers);
    ASSERT_TRUE(again->Locate(Q("ID"), Variant(2)));
    again->Edit();
    again->FieldByName(Q("CITY"))->SetAsString(Q("Череповец"));
    again->Post();
    for (const auto& [id, name] :
         {std::pair{4, "x'); delete from customers; --"}, std::pair{5, "Удаляемый"}}) {
        again->Append();
        again->FieldByName(Q("ID"))->SetValue(Variant(id));
        again->FieldByName(Q("NAME"))->SetAsString(Q(name));
        again->Post();
    }
    EXPECT_EQ(seller.Apply(customers, *again), QString());
    auto third = seller.Read(customers);
    ASSERT_TRUE(third->Locate(Q("ID"), Variant(5)));
    third->Delete();
    EXPECT_EQ(seller.Apply(customers, *third), QString());
    EXPECT_EQ(Column(*seller.Read(customers), Q("ID"), Q("NAME")).mid(3),
              (QStringList{Q("4:x'); delete from customers; --")}));

    // Rights of the node: categories are never deleted; the order list is read-only. A client
    // that sends the change anyway is refused by the server.
    const QString categories = ProviderOf("Категории товаров");
    auto cats = seller.Read(categories);
    ASSERT_TRUE(cats->Locate(Q("ID"), Variant(3)));
    cats->Delete();
    EXPECT_FALSE(seller.Apply(categories, *cats).isEmpty());
    EXPECT_EQ(seller.Read(categories)->RecordCount(), 13);
    auto list = seller.Read(ProviderOf("Журнал заказов"));
    list->First();
    list->Delete();
    seller.Apply(ProviderOf("Журнал заказов"), *list);
    EXPECT_EQ(seller.Read(ProviderOf("Журнал заказов"))->RecordCount(), 5);
}

// The server stores no row that leaves empty what the database requires or a text key, whatever
// client sent it, and its refusals name the document, never its provider.
TEST_P(FormSvcSuite, EmptyRequiredValuesAndForbiddenChangesAreRefusedNamingTheDocument) {
    TFormSvcClient admin(m_site, Q("admin"), FormSvcAdminPassword);
    const QString goods = ProviderOf("Товары");
    const struct {
        const char* what;
        const char* provider;
        std::function<void(TADODataSet&)> change;
        const char* refusal;
    } cases[] = {
        {"a cleared name", "Tovary",
         [](TADODataSet& rows) {
             ASSERT_TRUE(rows.Locate(Q("ID"), Variant(1)));
             rows.Edit();
             rows.FieldByName(Q("NAME"))->SetAsString(QString());
             rows.Post();
         },
         "Поле 'Наименование' должно иметь значение."},
        {"a receipt line without its key", nullptr,
         [](TADODataSet& rows) {
             rows.Append();
             rows.FieldByName(Q("ID"))->SetAsString(QString());
             rows.FieldByName(Q("GOODS"))->SetValue(Variant(3));
             rows.FieldByName(Q("QTY"))->SetValue(Variant(5));
             rows.FieldByName(Q("OWNER"))->SetAsString(Q("admin"));
             rows.FieldByName(Q("POSTID"))->SetAsString(MDNullGuidText);
             rows.Post();
         },
         "Поле 'Код' должно иметь значение."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString provider = c.provider ? goods : Receipts;
        const QStringList before = Column(*admin.Read(provider), Q("ID"), Q("QTY"));
        auto rows = admin.Read(provider);
        c.change(*rows);
        const QString refusal = admin.Apply(provider, *rows);
        EXPECT_TRUE(refusal.contains(Q(c.refusal))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(provider)) << refusal.toStdString();
        EXPECT_EQ(Column(*admin.Read(provider), Q("ID"), Q("QTY")), before);
    }

    // A seller may change the goods, not add them: the server's refusal names "Товары".
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    auto rows = seller.Read(goods);
    rows->Append();
    rows->FieldByName(Q("ID"))->SetValue(Variant(77));
    rows->FieldByName(Q("CATEGORY"))->SetValue(Variant(1));
    rows->FieldByName(Q("NAME"))->SetAsString(Q("Ластик"));
    rows->FieldByName(Q("UNIT"))->SetAsString(Q("шт"));
    rows->FieldByName(Q("PRICE"))->SetValue(Variant(15.0));
    rows->FieldByName(Q("QTY"))->SetValue(Variant(10));
    rows->FieldByName(Q("W"))->SetValue(Variant(1));
    rows->Post();
    const QString refusal = seller.Apply(goods, *rows);
    EXPECT_TRUE(refusal.startsWith(Q("«Товары»: изменения не сохранены. Добавление записей запрещено")))
        << refusal.toStdString();
}

// A form saves its linked documents with its own: their rows ride in the owner data of the
// master's apply, and one refusal anywhere takes back the whole apply.
TEST_P(FormSvcSuite, LinkedDocumentsAreSavedInTheMastersApplyOrNotAtAll) {
    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    const QString customers = ProviderOf("Покупатели");
    const QString orders = ProviderOf("Заказы покупателя");
    auto customer = [&](int id) {
        auto rows = seller.Read(customers);
        rows->Append();
        rows->FieldByName(Q("ID"))->SetValue(Variant(id));
        rows->FieldByName(Q("NAME"))->SetAsString(Q("Покупатель %1").arg(id));
        rows->Post();
        return rows;
    };
    auto order = [&](int id, int customerID) {
        auto rows = seller.Read(
            orders, Params({{QStringLiteral("CUSTOMER"), Variant(customerID), TFieldType::ftInteger}}).get());
        rows->Append();
        for (const auto& [field, value] :
             {std::pair{"ID", Variant(id)}, std::pair{"CUSTOMER", Variant(customerID)},
              std::pair{"GOODS", Variant(1)}, std::pair{"QTY", Variant(2)}})
            rows->FieldByName(Q(field))->SetValue(value);
        rows->FieldByName(Q("ORDER_DATE"))
            ->SetValue(Variant::FromDate(QDateTimeToDateTime(QDateTime(QDate(2024, 5, 6), QTime(0, 0)))));
        rows->Post();
        return Variant::FromBytes(rows->Recordset()->Save(TPersistFormat::pfADTG));
    };
    auto riding = [](const QString& provider, const Variant& packet) {
        return Variant::ArrayOf({Variant::ArrayOf({Variant(provider), packet})});
    };
    auto stored = [&](const QString& provider, const TParams* params = nullptr) {
        return Column(*seller.Read(provider, params), Q("ID"), Q("ID"));
    };
    const auto ofCustomer20 = Params({{QStringLiteral("CUSTOMER"), Variant(20), TFieldType::ftInteger}});

    EXPECT_EQ(seller.ApplyWith(customers, *customer(20), riding(orders, order(200, 20))), QString());
    EXPECT_TRUE(stored(customers).contains(Q("20:20")));
    EXPECT_EQ(stored(orders, ofCustomer20.get()), (QStringList{Q("200:200")}));

    // A detail row the database refuses (its key is taken) takes the new customer back with it.
    EXPECT_FALSE(seller.ApplyWith(customers, *customer(21), riding(orders, order(200, 21))).isEmpty());
    EXPECT_FALSE(stored(customers).contains(Q("21:21")));

    // Owner data that is no list of changes, and providers that are not linked documents of the
    // module or take no changes, refuse the apply before anything is written.
    for (const Variant& owner :
         {Variant(Q("delete from customers")), riding(MDPostingsProvider, order(201, 20)),
          riding(QStringLiteral("Nosuch"), order(201, 20)),
          riding(ProviderOf("Журнал заказов"), order(201, 20)),
          Variant::ArrayOf({Variant::ArrayOf({Variant(orders)})})})
        EXPECT_FALSE(seller.ApplyWith(customers, *customer(22), owner).isEmpty());
    EXPECT_FALSE(stored(customers).contains(Q("22:22")));
    EXPECT_EQ(stored(orders, ofCustomer20.get()), (QStringList{Q("200:200")}));
}

TEST_P(FormSvcSuite, JournalsArePostedByTheServerAndOwnersComeFromTheSession) {
    const QString journals = QStringLiteral("_") + Receipts;
    const QString journalID = QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
    const QString adminRow = QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E}");
    Variant result;
    {
        TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
        // A new journal, posted, of another node and of "admin" as the client says: the server
        // makes it not posted, of this node and the seller's. Asking as "admin" shows her own.
        auto docs = seller.Read(journals, ReceiptJournals(Admin).get());
        EXPECT_EQ(docs->RecordCount(), 0);
        docs->Append();
        docs->FieldByName(Q("ID"))->SetAsString(journalID);
        docs->FieldByName(Q("DOCNO"))->SetAsString(Q("П-1"));
        docs->FieldByName(Q("POSTSTATUS"))->SetValue(Variant(1));
        docs->FieldByName(Q("MDTABLES_ID"))->SetAsString(GUIDToString(DemoPostReceiptsNode));
        docs->FieldByName(Q("OWNER"))->SetAsString(Admin);
        docs->Post();
        EXPECT_EQ(seller.Apply(journals, *docs), QString());
        auto mine = seller.Read(journals, ReceiptJournals(Admin).get());
        ASSERT_EQ(mine->RecordCount(), 1);
        EXPECT_EQ(mine->FieldByName(Q("POSTSTATUS"))->AsInteger(), 0);
        EXPECT_EQ(mine->FieldByName(Q("OWNER"))->AsString(), Seller);
        // The posting status changes only through the server's procedure.
        mine->Edit();
        mine->FieldByName(Q("POSTSTATUS"))->SetValue(Variant(1));
        mine->Post();
        EXPECT_FALSE(seller.Apply(journals, *mine).isEmpty());

        // Her new rows move into the journal.
        auto rows = seller.Read(Receipts, NewReceipts(Admin).get());
        ASSERT_EQ(rows->RecordCount(), 2);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            rows->Edit();
            rows->FieldByName(Q("POSTID"))->SetAsString(journalID);
            rows->Post();
        }
        EXPECT_EQ(seller.Apply(Receipts, *rows), QString());

        // Posting adds the quantities, once.
        const int paper = GoodsQty(seller, 4);
        EXPECT_TRUE(seller.Exec(MDPostJournalProc, *PostCall(journalID, true), result))
            << result.ToString().toStdString();
        EXPECT_EQ(GoodsQty(seller, 4), paper + 50);
        EXPECT_EQ(seller.Read(journals, ReceiptJournals().get())->FieldByName(Q("POSTSTATUS"))->AsInteger(),
                  1);
        EXPECT_FALSE(seller.Exec(MDPostJournalProc, *PostCall(journalID, true), result));
        EXPECT_EQ(GoodsQty(seller, 4), paper + 50);
        // A posted journal is not deleted.
        auto posted = seller.Read(journals, ReceiptJournals().get());
        posted->Delete();
        EXPECT_FALSE(seller.Apply(journals, *posted).isEmpty());
    }
    {
        // The administrator sees every journal and adds a row of his own.
        TFormSvcClient admin(m_site, Admin, FormSvcAdminPassword);
        EXPECT_EQ(admin.Read(journals, ReceiptJournals().get())->RecordCount(), 1);
        auto rows = admin.Read(Receipts, NewReceipts().get());
        rows->Append();
        rows->FieldByName(Q("ID"))->SetAsString(adminRow);
        rows->FieldByName(Q("GOODS"))->SetValue(Variant(1));
        rows->FieldByName(Q("QTY"))->SetValue(Variant(7));
        rows->FieldByName(Q("OWNER"))->SetAsString(Admin);
        rows->FieldByName(Q("POSTID"))->SetAsString(MDNullGuidText);
        rows->Post();
        EXPECT_EQ(admin.Apply(Receipts, *rows), QString());
    }
    {
        TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
        // His row is not among hers, and a change forged with its key is refused.
        auto forged = seller.Read(Receipts, NewReceipts().get());
        EXPECT_EQ(forged->RecordCount(), 0);
        forged->Append();
        forged->FieldByName(Q("ID"))->SetAsString(adminRow);
        forged->FieldByName(Q("GOODS"))->SetValue(Variant(1));
        forged->FieldByName(Q("QTY"))->SetValue(Variant(7));
        forged->FieldByName(Q("OWNER"))->SetAsString(Seller);
        forged->FieldByName(Q("POSTID"))->SetAsString(MDNullGuidText);
        forged->Post();
        forged->UpdateBatch(); // taken as read
        forged->Delete();
        EXPECT_FALSE(seller.Apply(Receipts, *forged).isEmpty());

        // Undoing the posting takes the quantities off.
        const int paper = GoodsQty(seller, 4);
        EXPECT_TRUE(seller.Exec(MDPostJournalProc, *PostCall(journalID, false), result))
            << result.ToString().toStdString();
        EXPECT_EQ(GoodsQty(seller, 4), paper - 50);
    }
    TFormSvcClient admin(m_site, Admin, FormSvcAdminPassword);
    EXPECT_EQ(admin.Read(Receipts, NewReceipts().get())->RecordCount(), 1);
}

TEST_P(FormSvcSuite, SystemProceduresRunOnlyWhatTheSessionMaySeeWithBoundValues) {
    const QString customers = ProviderOf("Покупатели");
    const TValue demo{QStringLiteral("_DbConnection_"), Variant(QStringLiteral("DEMO"))};
    Variant result;
    {
        TFormSvcClient admin(m_site, Admin, FormSvcAdminPassword);
        // A failing second statement (a duplicate key) leaves nothing of the first.
        auto failing =
            Params({{MDExecSQLParam, Variant(Q("insert into customers (ID, NAME) values (10, 'Первый');\n"
                                               "insert into customers (ID, NAME) values (1, 'Двойник');"))},
                    demo});
        EXPECT_FALSE(admin.Exec(QStringLiteral("MD_ExecSQL"), *failing, result));
        EXPECT_FALSE(result.ToString().isEmpty());
        EXPECT_EQ(admin.Read(customers)->RecordCount(), 3);

        // Values with quotes, ":OTHER" and "@OWNER" inside are values; OWNER is the session's.
        auto values = Params(
            {{MDExecSQLParam,
              Variant(Q("insert into customers (ID, NAME, CITY, PHONE) values (:ID, :NAME, :CITY, :OWNER)"))},
             demo,
             {QStringLiteral("ID"), Variant(11), TFieldType::ftInteger},
             {QStringLiteral("NAME"), Variant(Q("O'Brien', (select 1)) -- :CITY @OWNER"))},
             {QStringLiteral("CITY"), Variant(Q(":NAME"))},
             {QStringLiteral("OWNER"), Variant(Q("hacker"))},
             {QStringLiteral("_UseTransactions_"), Variant(0), TFieldType::ftInteger}});
        EXPECT_TRUE(admin.Exec(QStringLiteral("MD_ExecSQL"), *values, result))
            << result.ToString().toStdString();
        EXPECT_EQ(values->FindParam(QStringLiteral("_UseTransactions_")), nullptr);
        EXPECT_EQ(values->FindParam(MDExecSQLParam), nullptr);
        auto rows = admin.Read(customers);
        ASSERT_TRUE(rows->Locate(Q("ID"), Variant(11)));
        EXPECT_EQ(rows->FieldByName(Q("NAME"))->AsString(), Q("O'Brien', (select 1)) -- :CITY @OWNER"));
        EXPECT_EQ(rows->FieldByName(Q("CITY"))->AsString(), Q(":NAME"));
        EXPECT_EQ(rows->FieldByName(Q("PHONE"))->AsString(), Admin);

        const QString service = QStringLiteral("MD_ConnectionService");
        auto tables =
            Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("GetTableNames"))}, demo});
        ASSERT_TRUE(admin.Exec(service, *tables, result));
        EXPECT_TRUE(result.ToString()
                        .split(QStringLiteral("\r\n"))
                        .contains(QStringLiteral("goods"), Qt::CaseInsensitive));
        auto fields = Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("getfieldnames"))},
                              demo,
                              {QStringLiteral("TableName"), Variant(QStringLiteral("categories"))}});
        ASSERT_TRUE(admin.Exec(service, *fields, result));
        EXPECT_EQ(result.ToString().toUpper(), QStringLiteral("ID\r\nPARENTID\r\nNAME\r\nSORTNO\r\n"));
        // The same fields with their types, for the dictionary's synchronisation; the engine by name.
        auto types = Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("GetFieldTypes"))},
                             demo,
                             {QStringLiteral("TableName"), Variant(QStringLiteral("CATEGORIES"))}});
        ASSERT_TRUE(admin.Exec(service, *types, result));
        QStringList typed;
        for (const QString& line : result.ToString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(u'\t');
            ASSERT_EQ(parts.size(), 3) << line.toStdString();
            EXPECT_FALSE(parts[1].isEmpty()) << line.toStdString();
            typed << parts[0].toUpper();
        }
        EXPECT_EQ(typed, (QStringList{QStringLiteral("ID"), QStringLiteral("PARENTID"),
                                      QStringLiteral("NAME"), QStringLiteral("SORTNO")}));
        auto engine =
            Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("GetEngineName"))}, demo});
        ASSERT_TRUE(admin.Exec(service, *engine, result));
        EXPECT_EQ(result.ToString(), GetParam() == TSqlEngine::PostgreSQL ? QStringLiteral("PostgreSQL")
                                                                          : QStringLiteral("SQLite"));
        // A call without a section runs on the module's own, whatever the call before chose.
        auto own = Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("GetTableNames"))}});
        ASSERT_TRUE(admin.Exec(service, *own, result));
        if (GetParam() == TSqlEngine::SQLite) EXPECT_EQ(result.ToString(), QString());
        // The data dictionary of that section, when the database folder has one.
        const QString dictionary = QStringLiteral("MD_GetDBTablesXMLName");
        EXPECT_TRUE(admin.Exec(dictionary, *Params({}), result));
        EXPECT_EQ(result.ToString(), QString());
        m_site.Write(QStringLiteral("DB/QzDB.xml"), "<tables/>");
        EXPECT_TRUE(admin.Exec(dictionary, *Params({}), result));
        EXPECT_EQ(result.ToString(), QStringLiteral("QzDB.xml"));
        EXPECT_FALSE(admin.Exec(
            service, *Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("DropAll"))}}), result));
        // Oracle's system views are no engine's of these: an empty list, and the log says why.
        EXPECT_TRUE(admin.Exec(
            service, *Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("GetORATableNames"))}}),
            result));
        EXPECT_EQ(result.ToString(), QString());
        const QString notApplied = Q("Список таблиц из системных представлений Oracle не применим к базе данных %1")
                                       .arg(SqlEngineName(GetParam()));
        QDeadlineTimer logged(5000);
        while (!m_site.Output().contains(notApplied) && !logged.hasExpired())
            QThread::msleep(20);
        EXPECT_TRUE(m_site.Output().contains(notApplied));
    }

    TFormSvcClient seller(m_site, Seller, FormSvcUserPassword);
    // Written SQL is refused; the text of a procedure node she sees runs, its values bound.
    EXPECT_FALSE(seller.Exec(QStringLiteral("MD_ExecSQL"),
                             *Params({{MDExecSQLParam, Variant(Q("delete from customers"))}, demo}), result));
    EXPECT_EQ(result.ToString(), Q("Выполнять произвольный текст SQL разрешено только Администратору"));
    EXPECT_EQ(seller.Read(customers)->RecordCount(), 4);
    auto node = Params(
        {{MDExecSQLParam, Variant(Q("update goods set QTY = QTY + (select sum(r.QTY) from receipts r where "
                                    "r.POSTID = :POSTID and r.GOODS = goods.ID) "
                                    "where ID in (select GOODS from receipts where POSTID = :POSTID)"))},
         demo,
         {QStringLiteral("POSTID"), Variant(Q("' or 1=1 --"))}});
    EXPECT_TRUE(seller.Exec(QStringLiteral("MD_ExecSQL"), *node, result)) << result.ToString().toStdString();
    EXPECT_EQ(GoodsQty(seller, 4), 120);
    // A connection that no document of hers names is refused.
    EXPECT_ANY_THROW(
        seller.Exec(QStringLiteral("MD_ConnectionService"),
                    *Params({{QStringLiteral("MethodName"), Variant(QStringLiteral("GetSQLDialect"))},
                             {QStringLiteral("_DbConnection_"), Variant(QStringLiteral("SECRET"))}}),
                    result));

    EXPECT_FALSE(seller.Exec(
        QStringLiteral("MD_GetSPValue"),
        *Params({{QStringLiteral("_StoredProcName_"), Variant(QStringLiteral("shop_total"))}}), result));
    EXPECT_EQ(result.ToString(),
              Q("При выполнении метода GetSPValue возникла ошибка.\r\nНе обнаружен выходной параметр."));

    // The files of Public are the administrator's to delete, as every file of the server.
    const QString note = m_site.Path(QStringLiteral("Public/note.txt"));
    QDir().mkpath(QFileInfo(note).path());
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("note");
    }
    const auto noteName = Params({{QStringLiteral("FileName"), Variant(QStringLiteral("note.txt"))}});
    EXPECT_FALSE(seller.Exec(QStringLiteral("SYS_DelPublicFile"), *noteName, result));
    EXPECT_EQ(result.ToString(), Q("Эта операция разрешена только Администратору"));
    EXPECT_TRUE(QFile::exists(note));

    TFormSvcClient admin(m_site, Admin, FormSvcAdminPassword);
    EXPECT_FALSE(admin.Exec(
        QStringLiteral("SYS_DelPublicFile"),
        *Params({{QStringLiteral("FileName"), Variant(QStringLiteral("../Bin/ServerHost.ini"))}}), result));
    EXPECT_TRUE(QFile::exists(m_site.Path(QStringLiteral("Bin/ServerHost.ini"))));
    EXPECT_TRUE(admin.Exec(QStringLiteral("SYS_DelPublicFile"), *noteName, result));
    EXPECT_FALSE(QFile::exists(note));
    EXPECT_TRUE(admin.Exec(QStringLiteral("SYS_DelPublicFile"),
                           *Params({{QStringLiteral("FileName"), Variant(QStringLiteral("nothing.txt"))}}),
                           result));

    // A file that is there and cannot be deleted is the caller's failure, told by its name.
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("note");
    }
    const QString publicDir = QFileInfo(note).path();
    if (!LockFolder(publicDir)) {
        UnlockFolder(publicDir);
        GTEST_SKIP() << "the public folder cannot be locked against deleting here";
    }
    const bool deleted = admin.Exec(QStringLiteral("SYS_DelPublicFile"), *noteName, result);
    UnlockFolder(publicDir);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(result.ToString(), Q("Не удается удалить файл \"note.txt\""));
    EXPECT_TRUE(QFile::exists(note));
}
