// The role's catalog brought in step with the application's, both read from catalog files.
#include "catalogui/ManagerUtils.h"

#include "RoleCatalogs.h"
#include "support/IsolatedSettings.h"

#include <gtest/gtest.h>

namespace {

// Tests edit app and a role catalog of their own in memory, then check the catalog that Sync
// returns. The app member is built anew for each test, so deletions in one do not affect another.
class SyncronizeTrees : public IsolatedSettings {
protected:
    // Both catalogs through their files, then synchronised; the role's catalog through its file
    // again.
    std::unique_ptr<TQzContents> Sync(TCustomQzContents& role) {
        // The service works on copies read back from files, so neither app nor the role passed in
        // is changed. The result goes through role.cnt once more, which shows that the merged
        // state can also be saved and loaded.
        const std::unique_ptr<TQzContents> appRead =
            ThroughFile(app.contents, Path(QStringLiteral("app.cnt")));
        std::unique_ptr<TQzContents> roleRead = ThroughFile(role, Path(QStringLiteral("role.cnt")));
        SvrManagerServices()->SyncronizeTrees(appRead.get(), roleRead.get());
        return ThroughFile(*roleRead, Path(QStringLiteral("role.cnt")));
    }

    AppCatalog app;
};

} // namespace

TEST_F(SyncronizeTrees, TheRoleKeepsItsChoicesOfATableAndTakesOverTheRest) {
    TQzContents role;
    // Starting from a full copy gives both catalogs the same node IDs, by which the tables can be
    // matched even after the caption changes.
    role.Assign(app.contents);
    TMDTableNode* orders = FindTable(role, QStringLiteral("Заказы"));
    orders->SetUserRights(urtEdit | urtInsert);
    orders->Params()->FindParam(QStringLiteral("pFirm"))->SetValue(Variant(QStringLiteral("Роль")));
    TMDColumnItem* date = orders->Columns()->ItemByName(QStringLiteral("DATE"));
    date->SetBoolValue(cbAllowEdit, false);
    date->SetHidden(true);
    date->SetBoolValue(cbGridOutput, false);
    date->SetBoolValue(cbDictionaryOutput, false);
    // This choice concerns a column the application deletes below, so it has to disappear together
    // with the column.
    orders->Columns()->ItemByName(QStringLiteral("SUM"))->SetHidden(true);
    orders->LinkedItems()->Item(0)->SetHidden(true);

    // The application changes the table: caption, table name, a column gone, one new, a new
    // parameter, another value of the old one, a new linked page.
    app.orders->SetText(QStringLiteral("Заказы клиентов"));
    app.orders->SetStrProp(tsDBTable, QStringLiteral("ORDERS2"));
    app.orders->Columns()->Delete(app.orders->Columns()->ItemByName(QStringLiteral("SUM"))->Index());
    // The role has never seen QTY, so the application's own ban on editing must come through.
    AddColumn(app.orders, QStringLiteral("QTY"))->SetBoolValue(cbAllowEdit, false);
    app.orders->Params()
        ->CreateParam(TFieldType::ftInteger, "pYear", TParamType::ptInput)
        ->SetValue(Variant(2026));
    app.orders->Params()->FindParam(QStringLiteral("pFirm"))->SetValue(Variant(QStringLiteral("Прил 2")));
    AddLink(app.orders, app.cities);

    const std::unique_ptr<TQzContents> synced = Sync(role);
    TMDTableNode* table = FindTable(*synced, QStringLiteral("Заказы клиентов"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ID(), app.orders->ID());
    EXPECT_EQ(table->GetStrProp(tsDBTable), QStringLiteral("ORDERS2"));
    EXPECT_EQ(table->UserRights(), urtEdit | urtInsert);
    // Both sides changed pFirm: the role's value wins over "Прил 2", while pYear, which the role
    // lacks, arrives with the application's value.
    EXPECT_EQ(table->Params()->ParamValues(QStringLiteral("pFirm")).ToString(), QStringLiteral("Роль"));
    EXPECT_EQ(table->Params()->ParamValues(QStringLiteral("pYear")).ToInt(), 2026);

    ASSERT_EQ(table->Columns()->Count(), 3);
    EXPECT_EQ(table->Columns()->ItemByName(QStringLiteral("SUM")), nullptr);
    struct Row {
        const char* name;
        bool allowEdit, hidden, gridOutput, dictionaryOutput;
    };
    // CLIENT was left alone by both sides, DATE carries the role's four choices, and QTY has the
    // flags the application gave it.
    for (const Row& row : {Row{"CLIENT", true, false, true, true}, Row{"DATE", false, true, false, false},
                           Row{"QTY", false, false, true, true}}) {
        SCOPED_TRACE(row.name);
        const TMDColumnItem* column = table->Columns()->ItemByName(QString::fromLatin1(row.name));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->AllowEdit(), row.allowEdit);
        EXPECT_EQ(column->Hidden(), row.hidden);
        EXPECT_EQ(column->GridOutput(), row.gridOutput);
        EXPECT_EQ(column->DictionaryOutput(), row.dictionaryOutput);
    }
    EXPECT_EQ(table->Columns()->ItemByName(QStringLiteral("CLIENT"))->LookupNodeID(), app.clients->ID());

    ASSERT_EQ(table->LinkedItems()->Count(), 2);
    // The old link stays hidden as the role wanted, and the link the application added starts
    // visible.
    EXPECT_TRUE(table->LinkedItems()->FindItem(app.goods->ID())->Hidden());
    EXPECT_FALSE(table->LinkedItems()->FindItem(app.cities->ID())->Hidden());
}

TEST_F(SyncronizeTrees, DocumentsGoneFromTheApplicationLeaveTheRoleWhileItsFoldersStay) {
    TQzContents role;
    TQzContentsRootNode* root = role.GetRootNode();
    // The role's own folders: one holding a copy of Товары, one empty; and a document of its own.
    TCustomQzContentNode* mine = root->AddFolder(nullptr, QStringLiteral("Мои"), QString());
    role.CopyTo(app.goods, mine, naAddChild, true);
    role.CopyTo(app.orders, nullptr, naAddChild, true);
    root->AddFolder(nullptr, QStringLiteral("Пусто"), QString());
    root->AddModule(nullptr, QStringLiteral("Своё"), QString(), drmMDIChild);

    // Deleted after the copies were made, so the role still holds a Товары that no longer has a
    // counterpart in the application.
    app.contents.DeleteNode(app.goods);
    const std::unique_ptr<TQzContents> synced = Sync(role);

    QStringList captions;
    for (TCustomQzContentNode* node = synced->GetFirst(); node; node = synced->GetNext(node))
        captions << node->GetText();
    // Мои stays although its one document is gone, and Пусто stays although it was empty. Своё
    // goes because it is a document the application does not have, even though the role created
    // it.
    EXPECT_EQ(captions,
              QStringList({QStringLiteral("Мои"), QStringLiteral("Заказы"), QStringLiteral("Пусто")}));
}

TEST_F(SyncronizeTrees, ANodeWhoseClassChangedKeepsItsOldDefinition) {
    TQzContents role;
    role.Assign(app.contents);
    // Клиенты twice in the role: both copies follow the application.
    role.CopyTo(FindNode(role, QStringLiteral("Клиенты")), nullptr, naAddChild, true);
    // Города becomes a plain module of the same GUID.
    const TGUID citiesID = app.cities->ID();
    // The ID was copied beforehand because app.cities must not be used once its node is deleted.
    app.contents.DeleteNode(app.cities);
    TCustomQzDocumentNode* module = app.contents.GetRootNode()->AddModule(
        app.dicts, QStringLiteral("Города (модуль)"), QString(), drmMDIChild);
    // The module takes over the GUID of the deleted table, so the two nodes match by ID but differ
    // in class.
    module->SetID(citiesID);
    app.clients->SetText(QStringLiteral("Покупатели"));

    const std::unique_ptr<TQzContents> synced = Sync(role);

    TCustomQzContentNode* cities = synced->GetRootNode()->GetNodeByID(citiesID);
    // With the classes differing, the role keeps its table and the old caption instead of taking
    // over the module's.
    ASSERT_NE(dynamic_cast<TMDTableNode*>(cities), nullptr);
    EXPECT_EQ(cities->GetText(), QStringLiteral("Города"));
    EXPECT_EQ(CountNodes(*synced, app.clients->ID()), 2);
    // Two nodes with the ID and none with the old caption: the renaming reached both copies, not
    // just the first one found.
    EXPECT_EQ(FindNode(*synced, QStringLiteral("Клиенты")), nullptr);
}
