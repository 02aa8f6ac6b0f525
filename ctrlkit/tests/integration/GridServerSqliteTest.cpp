// The grid and the tree list over the demo site's shop on its own SQLite file, and a shop of an
// earlier version whose categories learn to nest.

#include "support/GridServerSuite.h"

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <QDir>

namespace gridserver {

INSTANTIATE_TEST_SUITE_P(SQLite, GridOverServer, ::testing::Values(TSqlEngine::SQLite), EngineName);

TEST(DemoShop, FlatCategoriesOfAnEarlierShopGetTheirParentColumn) {
    EnsureApplication();
    TServerProcess site;
    QDir().mkpath(site.Path(Q("DB")));
    const QString shop = Q("Provider=SQLite;Data Source=") + site.Path(Q("DB/demo.db"));
    {
        TSqlConnection old(shop);
        old.Open();
        old.Execute(Q("create table categories (ID integer primary key, NAME varchar(60) not null)"));
        old.Execute(Q("insert into categories (ID, NAME) values (1, 'Канцелярия')"));
        old.Execute(
            Q("create table goods (ID integer primary key, CATEGORY integer not null, NAME varchar(80))"));
    }
    site.InstallDemo(Q("admin-1"), UserPassword);
    TSqlConnection upgraded(shop);
    upgraded.Open();
    EXPECT_TRUE(upgraded.GetColumnNames(Q("categories")).contains(Q("PARENTID"), Qt::CaseInsensitive));
    TSqlStatement row(upgraded, Q("select NAME, PARENTID from categories"));
    row.Open();
    ASSERT_TRUE(row.Next());
    EXPECT_EQ(row.Value(0).ToString(), Q("Канцелярия"));
    EXPECT_TRUE(row.Value(1).IsNull());
    EXPECT_FALSE(row.Next());
}

} // namespace gridserver
