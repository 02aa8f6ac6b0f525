#pragma once
// A demo site of the test's own for the datasets of forms: the real ServerHost reached over TLS
// with packets enciphered and compressed, the shop's seller logged in, the catalog the sellers'
// role gets, and a form's worth of datasets over one of its documents.

#include "formrun/FormRunUtils.h"

#include "support/SiteSession.h"

#include <DemoCatalog.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/QzIniFiles.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <gtest/gtest.h>

namespace formrunitems {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "formrun_items_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

inline const QString UserPassword = Q("продавец-1");
inline const QString AdminPassword = Q("admin-1");

// What a form of a table node keeps: its own master dataset with its data source, and the items
// over them with one item per linked document (each reopened with the master, as its page
// would).
struct TFormData {
    TQzADOClientDataSet master;
    TDataSource source{&master};
    TMDBrowserItems items;

    TFormData(TMDTableNode& node, TQzConnectionBroker& broker) {
        items.SetConnectionBroker(&broker);
        items.OnGetTableNode = [&node](TMDTableNode*& table) { table = &node; };
        items.GetTableNode();
        master.SetRemoteServer(&broker);
        master.SetProviderName(node.GetValidProviderName());
        master.SetParams(*node.Params());
        TMDBrowserItem* item = items.Add(&master, &source, nullptr, node.GetText());
        item->SetNode(&node);
        item->BindDataSetEvents();
        items.SetMasterDataSet(&master);
        for (int i = 0; i < node.LinkedItems()->Count(); ++i)
            if (TMDBrowserItem* linked = items.AddLinkedItem(*node.LinkedItems()->Item(i)))
                linked->CanReopen = true;
    }
};

struct TFormRunSite : ::testing::TestWithParam<TSqlEngine>, TSiteSession {
    std::unique_ptr<TQzContents> catalog;
    std::unique_ptr<TQzConnectionBroker> broker;

    static void SetUpTestSuite() { App(); }

    void SetUp() override {
        if (GetParam() == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        LogInAsSeller(UserPassword);
        MakeSite(AdminPassword, UserPassword);
        StartSite(Q("SHOP=libDemoShop.so"));
        ConnectSession();
        if (HasFatalFailure()) return;
        broker = std::make_unique<TQzConnectionBroker>();
        broker->SetBusinessModule(QString::fromLatin1(ConsoleBusinessModule));
        // The catalog as the server gives it to the sellers' role.
        catalog = MakeDemoCatalog();
        RestrictDemoCatalogForSellers(*catalog);
    }

    void TearDown() override {
        broker.reset();
        EndSession(HasFailure());
    }

    TMDTableNode& Node(const TGUID& id) {
        auto* node = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(id));
        if (!node) throw std::runtime_error("no such node in the demo catalog");
        return *node;
    }

    // What the server holds now: a column of every row of a document, in key order.
    QStringList Stored(const TGUID& id, const QString& field) {
        TFormData fresh(Node(id), *broker);
        fresh.master.Open();
        fresh.master.SetSort(QStringLiteral("ID"));
        QStringList values;
        for (fresh.master.First(); !fresh.master.Eof(); fresh.master.Next())
            values << fresh.master.FieldByName(QStringLiteral("ID"))->AsString() + u':' +
                          fresh.master.FieldByName(field)->AsString();
        return values;
    }
};

// The IDs of the rows a dataset shows, in order of ID.
inline QStringList IDs(TQzADOClientDataSet& rows) {
    QStringList ids;
    for (rows.First(); !rows.Eof(); rows.Next())
        ids << rows.FieldByName(QStringLiteral("ID"))->AsString();
    std::sort(ids.begin(), ids.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return ids;
}

inline void AddOrder(TQzADOClientDataSet& orders, int id, int customer) {
    orders.Append();
    orders.FieldByName(QStringLiteral("ID"))->SetValue(Variant(id));
    orders.FieldByName(QStringLiteral("CUSTOMER"))->SetValue(Variant(customer));
    orders.FieldByName(QStringLiteral("GOODS"))->SetValue(Variant(4));
    orders.FieldByName(QStringLiteral("QTY"))->SetValue(Variant(3));
    orders.FieldByName(QStringLiteral("ORDER_DATE"))
        ->SetValue(Variant::FromDate(QDateTimeToDateTime(QDateTime(QDate(2024, 5, 6), QTime(0, 0)))));
    orders.Post();
}

inline void AddCustomer(TQzADOClientDataSet& customers, int id, const QString& name) {
    customers.Append();
    customers.FieldByName(QStringLiteral("ID"))->SetValue(Variant(id));
    customers.FieldByName(QStringLiteral("NAME"))->SetAsString(name);
    customers.Post();
}

} // namespace formrunitems
