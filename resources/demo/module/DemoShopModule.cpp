// The business module of the demo site: "SHOP" publishes the shop's database, the connection
// "DEMO" of dbconnect.ini (SQLite by default, PostgreSQL by changing that section only), as
// providers: categories (nested by PARENTID), goods (with the weight rule on W: a user edits
// only the goods at least as heavy as himself), customers, orders, and the read-only list of
// orders with the names of their customers and goods. Loaded as "Messenger", it is the site's
// message queue (DemoMessenger.cpp); loaded as "Numerator", its counters and number series
// (DemoNumerators.cpp).

#include "DemoMessenger.h"
#include "DemoNumerators.h"

#include <adokit/QzADOConnection.h>
#include <adokit/QzADODataSet.h>
#include <corelib/BusinessModuleLibrary.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/QzProvider.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TShopTable {
    const char* Provider;
    const char* Guid;
    const char* Hint;
    const char* CommandText;
    const char* WeightField; // empty: no weight rule
    bool ReadOnly;
};

const TShopTable ShopTables[] = {
    {"pvdCategories", "{4E0B6C21-1A3F-4B7D-9C52-0D8E3F6A7B11}", "Категории товаров",
     "select ID, PARENTID, NAME from categories order by ID", "", false},
    {"pvdGoods", "{4E0B6C21-1A3F-4B7D-9C52-0D8E3F6A7B12}", "Товары",
     "select ID, CATEGORY, NAME, UNIT, PRICE, QTY, W from goods order by ID", "W", false},
    {"pvdCustomers", "{4E0B6C21-1A3F-4B7D-9C52-0D8E3F6A7B13}", "Покупатели",
     "select ID, NAME, CITY, PHONE from customers order by ID", "", false},
    {"pvdOrders", "{4E0B6C21-1A3F-4B7D-9C52-0D8E3F6A7B14}", "Заказы",
     "select ID, CUSTOMER, GOODS, QTY, ORDER_DATE, NOTE from orders order by ID", "", false},
    {"pvdOrderList", "{4E0B6C21-1A3F-4B7D-9C52-0D8E3F6A7B15}", "Заказы с покупателями и товарами",
     "select o.ID, o.ORDER_DATE, c.NAME as CUSTOMER, g.NAME as GOODS, o.QTY, g.PRICE * o.QTY as TOTAL "
     "from orders o join customers c on c.ID = o.CUSTOMER join goods g on g.ID = o.GOODS order by o.ID",
     "", true},
    // The sources of the catalog's views ("Отчеты"): sales summed by goods category, and the
    // orders in the order of their customers.
    {"pvdCategorySales", "{4E0B6C21-1A3F-4B7D-9C52-0D8E3F6A7BA0}", "Продажи по категориям",
     "select c.NAME as CATEGORY, sum(g.PRICE * o.QTY) as TOTAL from orders o join goods g on g.ID = o.GOODS "
     "join categories c on c.ID = g.CATEGORY group by c.NAME order by c.NAME",
     "", true},
    {"pvdCustomerOrders", "{4E0B6C21-1A3F-4B7D-9C52-0D8E3F6A7BA1}", "Заказы по покупателям",
     "select o.ID, o.ORDER_DATE, c.ID as CUSTOMER_ID, c.NAME as CUSTOMER, g.NAME as GOODS, o.QTY, g.PRICE * o.QTY as TOTAL "
     "from orders o join customers c on c.ID = o.CUSTOMER join goods g on g.ID = o.GOODS order by c.NAME, o.ID",
     "", true},
};

class TdmShop : public TQzDataModule {
    VORNA_PERSISTENT(TdmShop)

    TdmShop() {
        SetAuthor(QStringLiteral("VORNA"));
        SetHint(QStringLiteral("Демонстрационный магазин"));
        m_connection = CreateQzADOConnection(QStringLiteral("DEMO"), QStringLiteral("dbShop"));
        for (const TShopTable& table : ShopTables) {
            auto dataSet = CreateQzADODataSet(QString::fromUtf8(table.CommandText), m_connection.get());
            TQzProvider* provider = CreateQzProvider(QLatin1String(table.Guid), QLatin1String(table.Provider),
                                                     dataSet.get(), this);
            provider->SetHint(QString::fromUtf8(table.Hint));
            provider->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
            provider->SetWeightFieldName(QLatin1String(table.WeightField));
            if (table.ReadOnly) provider->SetOptions(poReadOnly);
            m_providers.push_back(provider);
            m_dataSets.push_back(std::move(dataSet));
        }
    }

    // The providers let go of their datasets before the datasets go.
    ~TdmShop() override {
        for (TQzProvider* provider : m_providers)
            provider->SetDataSet(nullptr);
    }

private:
    std::shared_ptr<TQzADOConnection> m_connection;
    std::vector<std::shared_ptr<TQzADODataSet>> m_dataSets;
    std::vector<TQzProvider*> m_providers; // owned by the module as its components
};

const TClassInfo& TdmShop::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmShop>(QStringLiteral("TdmShop"), &TQzDataModule::StaticClass()).Build();
    return info;
}

std::shared_ptr<TObject> CreateShop() {
    return MakeBusinessModule<TdmShop>();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    static const TBusinessModuleClass shop{"TdmShop", &CreateShop};
    static const TBusinessModuleClass messages{"TdmMessages", &CreateDemoMessenger};
    static const TBusinessModuleClass numerators{"TdmNumerators", &CreateDemoNumerators};
    if (!moduleName) return nullptr;
    if (std::strcmp(moduleName, "SHOP") == 0) return &shop;
    // The server's message queue (ServerHost.ini, [MAIN] Messenger).
    if (std::strcmp(moduleName, "Messenger") == 0) return &messages;
    // Its counters and number series (ServerHost.ini, [MAIN] Numerators).
    if (std::strcmp(moduleName, "Numerator") == 0) return &numerators;
    return nullptr;
}
