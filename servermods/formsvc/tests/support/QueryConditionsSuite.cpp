// The conditions of nodes opened in query mode, one operator and value type at a time, on each
// engine: the rows the server chooses are counted against a plain SQL count of the same
// database, and against the count the shop's rows give. The dates are the demo's (SQLite keeps
// them as text 'yyyy-MM-dd', PostgreSQL as date); two orders are added whose notes hold Latin
// letters in both cases and "%_", which a pattern would take for its own.

#include "support/FormSvcClient.h"
#include "support/FormSvcSuite.h"

#include <catalog/MDQueryCondition.h>
#include <catalog/MDTrees.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <TestDatabase.h>

namespace {

using TOp = TMDQueryOp;
using TType = TMDQueryValueType;

struct TConditionCase {
    const char* Field;
    TOp Op;
    TType Type;
    QStringList Values;
    int Rows;                      // what the shop's rows give
    const char* Plain;             // the same rows in plain SQL over the node's tables
    const char* PlainPg = nullptr; // where PostgreSQL writes it otherwise
    bool IgnoreCase = false;
};

// Counts the rows of a condition as the server chooses them and as plain SQL does.
class TConditionCounts {
public:
    TConditionCounts(TSqlEngine engine, const QString& connectionString)
        : m_engine(engine), m_plain(connectionString) {}

    TSqlConnection& Plain() { return m_plain; }

    int PlainCount(const QString& from, const TConditionCase& c) {
        const char* where = m_engine == TSqlEngine::PostgreSQL && c.PlainPg ? c.PlainPg : c.Plain;
        TSqlStatement count(m_plain, QStringLiteral("select count(*) from %1 where %2").arg(from, Q(where)));
        count.Open();
        return count.Next() ? count.Value(0).ToInt() : -1;
    }

    static int ServerCount(TFormSvcClient& client, const QString& provider, const TConditionCase& c) {
        TMDQueryItem item;
        item.Field = Q(c.Field);
        item.Op = c.Op;
        item.Type = c.Type;
        item.IgnoreCase = c.IgnoreCase;
        item.Values = c.Values;
        TParams params;
        params.CreateParam(TFieldType::ftWideString, MDForceQueryParam, TParamType::ptInput)
            ->SetAsString(EncodeMDQuery({item}));
        return client.Read(provider, &params)->RecordCount();
    }

    void Check(TFormSvcClient& client, const QString& provider, const QString& from,
               const std::vector<TConditionCase>& cases) {
        for (const TConditionCase& c : cases) {
            SCOPED_TRACE(
                EncodeMDQuery({TMDQueryItem{false, Q(c.Field), c.Op, c.Type, c.IgnoreCase, c.Values}})
                    .toStdString());
            EXPECT_EQ(PlainCount(from, c), c.Rows) << c.Plain;
            EXPECT_EQ(ServerCount(client, provider, c), c.Rows);
        }
    }

private:
    TSqlEngine m_engine;
    TSqlConnection m_plain;
};

const QString OrdersFrom =
    QStringLiteral("orders o join customers c on c.ID = o.CUSTOMER join goods g on g.ID = o.GOODS");
const QString OrdersQuery = GetValidName(QStringLiteral("Заказы по условию"));
const QString GoodsQuery = GetValidName(QStringLiteral("Товары по условию"));

// The demo's orders 1-5, and 6 (12.03.2024, 3 pcs) and 7 (29.02.2024, 7 pcs) added.
void AddOrders(TSqlConnection& db) {
    db.Execute(Q("insert into orders (ID, CUSTOMER, GOODS, QTY, ORDER_DATE, NOTE) values "
                 "(6, 2, 2, 3, '2024-03-12', 'paper a4: 100%_ off'), "
                 "(7, 1, 3, 7, '2024-02-29', 'САМОВЫВОЗ, Paper A4')"));
}

const std::vector<TConditionCase>& DateCases() {
    // clang-format off
    static const std::vector<TConditionCase> cases = {
        {"ORDER_DATE", TOp::Equal, TType::Date, {Q("2024-03-11")}, 1, "o.ORDER_DATE = '2024-03-11'"},
        {"ORDER_DATE", TOp::NotEqual, TType::Date, {Q("2024-03-11")}, 6, "o.ORDER_DATE <> '2024-03-11'"},
        {"ORDER_DATE", TOp::Greater, TType::Date, {Q("2024-03-11")}, 3, "o.ORDER_DATE > '2024-03-11'"},
        {"ORDER_DATE", TOp::GreaterOrEqual, TType::Date, {Q("2024-03-11")}, 4, "o.ORDER_DATE >= '2024-03-11'"},
        {"ORDER_DATE", TOp::Less, TType::Date, {Q("2024-03-11")}, 3, "o.ORDER_DATE < '2024-03-11'"},
        {"ORDER_DATE", TOp::LessOrEqual, TType::Date, {Q("2024-03-11")}, 4, "o.ORDER_DATE <= '2024-03-11'"},
        {"ORDER_DATE", TOp::Between, TType::Date, {Q("2024-03-04"), Q("2024-03-11")}, 3,
         "o.ORDER_DATE between '2024-03-04' and '2024-03-11'"},
        {"ORDER_DATE", TOp::Between, TType::Date, {Q("2024-02-29"), Q("2024-02-29")}, 1,
         "o.ORDER_DATE = '2024-02-29'"},
        {"ORDER_DATE", TOp::IsNull, TType::Date, {}, 0, "o.ORDER_DATE is null"},
        {"ORDER_DATE", TOp::IsNotNull, TType::Date, {}, 7, "o.ORDER_DATE is not null"},
        // A moment at midnight is its day.
        {"ORDER_DATE", TOp::GreaterOrEqual, TType::DateTime, {Q("2024-03-11T00:00:00")}, 4,
         "o.ORDER_DATE >= '2024-03-11'"},
    };
    // clang-format on
    return cases;
}

// The shop's database as the site's server reaches it.
QString ShopDatabase(TSqlEngine engine, const TServerProcess& site, const TestDatabase* db) {
    return engine == TSqlEngine::PostgreSQL
               ? db->ConnectionString()
               : QStringLiteral("Provider=SQLite;Data Source=") + site.Path(QStringLiteral("DB/demo.db"));
}

} // namespace

TEST_P(FormSvcSuite, EveryQueryOperatorOfEveryTypeChoosesTheRowsOfAPlainCountOnEitherEngine) {
    TConditionCounts counts(GetParam(), ShopDatabase(GetParam(), m_site, m_db.get()));
    AddOrders(counts.Plain());
    TFormSvcClient seller(m_site, QStringLiteral("ivanova"), FormSvcUserPassword);
    counts.Check(seller, OrdersQuery, OrdersFrom, DateCases());
    // clang-format off
    counts.Check(seller, OrdersQuery, OrdersFrom,
          {
              {"QTY", TOp::Equal, TType::Integer, {Q("30")}, 1, "o.QTY = 30"},
              {"QTY", TOp::NotEqual, TType::Integer, {Q("5")}, 6, "o.QTY <> 5"},
              {"QTY", TOp::Greater, TType::Integer, {Q("10")}, 2, "o.QTY > 10"},
              {"QTY", TOp::GreaterOrEqual, TType::Integer, {Q("10")}, 3, "o.QTY >= 10"},
              {"QTY", TOp::Less, TType::Integer, {Q("5")}, 2, "o.QTY < 5"},
              {"QTY", TOp::LessOrEqual, TType::Integer, {Q("5")}, 3, "o.QTY <= 5"},
              {"QTY", TOp::Between, TType::Integer, {Q("3"), Q("10")}, 4, "o.QTY between 3 and 10"},
              {"ID", TOp::IsNotNull, TType::Integer, {}, 7, "o.ID is not null"},
              // Fractions against whole numbers.
              {"QTY", TOp::Greater, TType::Float, {Q("2.5")}, 6, "o.QTY > 2.5"},
              {"QTY", TOp::Between, TType::Float, {Q("2.5"), Q("7.5")}, 3, "o.QTY between 2.5 and 7.5"},
              {"QTY", TOp::Equal, TType::Float, {Q("2")}, 1, "o.QTY = 2"},
              {"QTY", TOp::LessOrEqual, TType::Float, {Q("-0.5")}, 0, "o.QTY <= -0.5"},
          });
    counts.Check(seller, OrdersQuery, OrdersFrom,
          {
              {"NOTE", TOp::TextEqual, TType::Text, {Q("Самовывоз")}, 1, "o.NOTE = 'Самовывоз'"},
              {"NOTE", TOp::TextNotEqual, TType::Text, {Q("Самовывоз")}, 4, "o.NOTE <> 'Самовывоз'"},
              {"NOTE", TOp::TextEqual, TType::Text, {Q("самовывоз")}, 1, "lower(o.NOTE) = 'самовывоз'", nullptr, true},
              // Latin letters keep their case, as Russian ones do.
              {"NOTE", TOp::TextContains, TType::Text, {Q("a4")}, 1, "instr(o.NOTE, 'a4') > 0",
               "strpos(o.NOTE, 'a4') > 0"},
              {"NOTE", TOp::TextContains, TType::Text, {Q("A4")}, 1, "instr(o.NOTE, 'A4') > 0",
               "strpos(o.NOTE, 'A4') > 0"},
              {"NOTE", TOp::TextContains, TType::Text, {Q("a4")}, 2, "instr(lower(o.NOTE), 'a4') > 0",
               "strpos(lower(o.NOTE), 'a4') > 0", true},
              {"NOTE", TOp::TextContains, TType::Text, {Q("%_")}, 1, "instr(o.NOTE, '%_') > 0",
               "strpos(o.NOTE, '%_') > 0"},
              {"NOTE", TOp::TextContains, TType::Text, {Q("")}, 5, "o.NOTE like '%'"},
              {"NOTE", TOp::TextNotContains, TType::Text, {Q("a4")}, 4, "instr(o.NOTE, 'a4') = 0",
               "strpos(o.NOTE, 'a4') = 0"},
              {"NOTE", TOp::TextNotContains, TType::Text, {Q("")}, 0, "o.NOTE not like '%'"},
              {"NOTE", TOp::TextBegins, TType::Text, {Q("Сам")}, 1, "o.NOTE like 'Сам%'"},
              {"NOTE", TOp::TextBegins, TType::Text, {Q("сам")}, 2, "lower(o.NOTE) like 'сам%'", nullptr, true},
              {"NOTE", TOp::TextEnds, TType::Text, {Q("выслан")}, 1, "o.NOTE like '%выслан'"},
              {"NOTE", TOp::TextEnds, TType::Text, {Q("a4")}, 1, "lower(o.NOTE) like '%a4'", nullptr, true},
              {"NOTE", TOp::TextEnds, TType::Text, {Q("x Paper A4 longer than any note at all")}, 0,
               "o.NOTE like '%x Paper A4 longer than any note at all'"},
              {"CUSTOMER", TOp::TextContains, TType::Text, {Q("ооо")}, 3, "lower(c.NAME) like '%ооо%'", nullptr, true},
              {"CUSTOMER", TOp::Less, TType::Text, {Q("Б")}, 2, "c.NAME < 'Б'"},
              {"NOTE", TOp::IsNull, TType::Text, {}, 2, "o.NOTE is null"},
              {"NOTE", TOp::IsNotNull, TType::Text, {}, 5, "o.NOTE is not null"},
          });

    // Fractions against a numeric column (a table node's).
    TFormSvcClient admin(m_site, QStringLiteral("admin"), FormSvcAdminPassword);
    counts.Check(admin, GoodsQuery, QStringLiteral("goods"),
          {
              {"PRICE", TOp::Equal, TType::Float, {Q("25.5")}, 1, "PRICE = 25.50"},
              {"PRICE", TOp::NotEqual, TType::Float, {Q("12")}, 6, "PRICE <> 12"},
              {"PRICE", TOp::Greater, TType::Float, {Q("420")}, 2, "PRICE > 420"},
              {"PRICE", TOp::Between, TType::Float, {Q("12"), Q("65")}, 3, "PRICE between 12 and 65"},
              {"PRICE", TOp::GreaterOrEqual, TType::Integer, {Q("310")}, 4, "PRICE >= 310"},
          });
    // clang-format on
}

// The site's own format of the dates that node texts get is none of the condition's business: a
// condition's date is a date.
TEST_P(FormSvcSuite, ADateOfAQueryConditionIsNoTextInTheConnectionsDateFormat) {
    TConditionCounts counts(GetParam(), ShopDatabase(GetParam(), m_site, m_db.get()));
    AddOrders(counts.Plain());
    ASSERT_EQ(m_site.Stop(), 0);
    QByteArray ini = m_site.Read(QStringLiteral("Bin/dbconnect.ini"));
    ini.replace("[DEMO]\n", "[DEMO]\nShortDateFormat=DD.MM.YYYY\n");
    ASSERT_TRUE(ini.contains("ShortDateFormat=DD.MM.YYYY"));
    m_site.Write(QStringLiteral("Bin/dbconnect.ini"), ini);
    ASSERT_TRUE(m_site.Start()) << m_site.Ended().err.toStdString();
    TFormSvcClient seller(m_site, QStringLiteral("ivanova"), FormSvcUserPassword);
    counts.Check(seller, OrdersQuery, OrdersFrom, DateCases());
}
