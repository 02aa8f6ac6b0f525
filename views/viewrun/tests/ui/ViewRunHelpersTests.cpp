// The helpers the views editor and the view window share: the datasets tree of a provider
// collection, a pivot wrapper applied to a cube, and the per-user views settings in their file.

#include "support/IsolatedSettings.h"
#include "viewrun/UserRepClasses.h"

#include <corelib/ConsoleSettings.h>
#include <dataclient/QzProviders.h>
#include <dataset/ClientDataSet.h>
#include <pivotlib/QzDCube.h>
#include <pivotlib/QzDCubeFieldItems.h>

#include <QFile>
#include <QTreeWidget>

namespace {

TClientDataSet* AddDataSet(TProviders& providers, const QString& name) {
    auto* dataSet = providers.CreateDataset<TClientDataSet>();
    dataSet->SetName(name);
    providers.Add()->SetDataSet(dataSet);
    return dataSet;
}

TDataSet* DataOf(const QTreeWidgetItem* item) {
    return static_cast<TDataSet*>(item->data(0, Qt::UserRole).value<void*>());
}

// One top item per descriptor's dataset, its nested datasets under it; what was there is gone.
TEST(ViewRunHelpers, DataSetsTreeShowsDescriptorsAndTheirNestedDataSets) {
    TProviders providers;
    TClientDataSet* orders = AddDataSet(providers, QStringLiteral("cdsOrders"));
    orders->AfterOpen = [&](TDataSet& dataSet) { providers.DoAfterOpen(dataSet); };
    orders->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    orders->FieldDefs().Add(QStringLiteral("LINES"), TFieldType::ftDataSet).ChildDefs().Add(
        QStringLiteral("NAME"), TFieldType::ftString, 20);
    orders->CreateDataSet();
    ASSERT_EQ(providers.Items(0)->GetNestedDataSetCount(), 1);
    TClientDataSet* goods = AddDataSet(providers, QStringLiteral("cdsGoods"));
    providers.Add(); // a descriptor without a dataset shows nothing

    QTreeWidget tree;
    new QTreeWidgetItem(&tree, {QStringLiteral("прежний")});
    FillDataSetsTree(providers, tree);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    const QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("cdsOrders"));
    EXPECT_EQ(DataOf(top), orders);
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("LINES"));
    EXPECT_EQ(DataOf(top->child(0)), providers.Items(0)->GetNestedDataSets(0));
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("cdsGoods"));
    EXPECT_EQ(DataOf(tree.topLevelItem(1)), goods);
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 0);

    TProviders none;
    FillDataSetsTree(none, tree);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

// The cube gets a copy of the wrapper's items: changing one afterwards leaves the other alone.
TEST(ViewRunHelpers, PivotWrapperGivesTheCubeACopyOfItsItems) {
    TQzDCubeWrapper wrapper;
    for (const char* field : {"CUSTOMER", "GOODS", "SUMMA"})
        wrapper.FieldItems()->Add()->SetFieldName(QString::fromLatin1(field));
    TQzDcube cube;
    cube.FieldItems().Add();
    wrapper.AssignToCube(cube);
    ASSERT_EQ(cube.FieldItems().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cube.FieldItems().GetItem(i)->FieldName(), wrapper.FieldItems()->GetItem(i)->FieldName()) << i;
    EXPECT_EQ(cube.FieldItems().Cube(), &cube) << "the cube keeps its own collection";
    wrapper.FieldItems()->Clear();
    EXPECT_EQ(cube.FieldItems().Count(), 3);

    TQzDCubeWrapper empty;
    empty.AssignToCube(cube);
    EXPECT_EQ(cube.FieldItems().Count(), 0);
}

class ViewsSettings : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        DeskClientSettings().Load(true);
    }
    void TearDown() override {
        IsolatedSettings::TearDown();
        DeskClientSettings().Load(false);
    }
};

// "Profile/Panorel.ini" of the per-user folder; the start values; what is saved is what the
// package's start-up loads.
TEST_F(ViewsSettings, KeptPerUserAndLoadedAtStartUp) {
    EXPECT_EQ(TEndUserReporterSettings::DefaultFileName(), UserAppData() + QStringLiteral("Profile/Panorel.ini"));
    TEndUserReporterSettings settings;
    EXPECT_EQ(settings.FileName(), TEndUserReporterSettings::DefaultFileName());
    const int start[] = {settings.FieldsInspTop,    settings.FieldsInspLeft, settings.FieldsInspWidth,
                         settings.FieldsInspHeight, settings.WizardHeight,   settings.WizardWidth};
    EXPECT_EQ(std::vector<int>(std::begin(start), std::end(start)), (std::vector<int>{10, 10, 160, 245, 0, 0}));

    settings.FieldsInspLeft = 300;
    settings.WizardWidth = 640;
    settings.Save();
    ASSERT_TRUE(QFile::exists(TEndUserReporterSettings::DefaultFileName()));

    ASSERT_EQ(EndUserRepsSettings, nullptr);
    InitializeUserRepClasses();
    ASSERT_NE(EndUserRepsSettings, nullptr);
    EXPECT_EQ(EndUserRepsSettings->FieldsInspLeft, 300);
    EXPECT_EQ(EndUserRepsSettings->WizardWidth, 640);
    EXPECT_EQ(EndUserRepsSettings->FieldsInspHeight, 245);
    FinalizeUserRepClasses();
    EXPECT_EQ(EndUserRepsSettings, nullptr);
    // The settings are the views editor's to save: shut-down leaves the file as it was.
    TEndUserReporterSettings again;
    again.Load();
    EXPECT_EQ(again.FieldsInspLeft, 300);
}

} // namespace
