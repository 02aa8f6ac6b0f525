// The demo site's package folder, as its installer writes it: the wizard reads the shop's
// distribution file and offers to install it on a machine that has not got it.

#include "AppSetup.h"

#include "support/PackageFolder.h"
#include "support/ServerProcess.h"

#include <DemoCatalog.h>

#include <QDir>
#include <gtest/gtest.h>

namespace {

class DemoDistributionTest : public PackageFolder {};

TEST_F(DemoDistributionTest, TheShopsPackageIsOfferedForInstallation) {
    TServerProcess site;
    site.InstallDemo(QStringLiteral("Adm1n-demo-pass"), QStringLiteral("Us3r-demo-pass"));
    const QString folder = site.Path(QStringLiteral("Distrib/"));
    ASSERT_TRUE(QDir(folder).exists(DemoDistribFile));
    TAppSetup package(folder, DemoDistribFile);
    EXPECT_EQ(package.GetCaption(), QStringLiteral("Магазин (дистрибутив)"));
    EXPECT_EQ(package.GetID(), DemoDistribID);
    EXPECT_EQ(package.GetInstallType(), itInstall);
    EXPECT_EQ(package.Action(), saInstall);
}

} // namespace
