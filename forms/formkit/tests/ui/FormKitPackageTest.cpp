// The package the console loads from its "Runners" list: loading it registers the tree browser's
// form class for ".class" modules (as a descendant of the browser) and the other forms' classes,
// unloading removes them.

#include <formrun/MDNodeRunner.h>
#include <modkit/FormClasses.h>

#include <QLibrary>
#include <gtest/gtest.h>

namespace {

TEST(FormKitPackage, RegistersTheTreeBrowserForClassModules) {
    QLibrary package(QStringLiteral(FORMKIT_PACKAGE));
    ASSERT_TRUE(package.load()) << package.errorString().toStdString();
    auto doRegister = reinterpret_cast<void (*)()>(package.resolve("VornaPackageRegister"));
    auto doUnregister = reinterpret_cast<void (*)()>(package.resolve("VornaPackageUnregister"));
    ASSERT_TRUE(doRegister && doUnregister);
    EXPECT_FALSE(GetFormClass(QStringLiteral("TfrmMDTreeBrowser")));
    doRegister();
    {
        // The class's code is the package's: it is let go before the package is unloaded.
        const TFormClass tree = GetFormClass(QStringLiteral("tfrmmdtreebrowser"));
        EXPECT_TRUE(tree);
        EXPECT_TRUE(tree.isDocumentForm);
        EXPECT_TRUE(MDFormClassDescendsFrom(QStringLiteral("TfrmMDTreeBrowser"), MDBrowserFormClassName));
        for (const char* name : {"TfrmMDRecordEditor", "TfrmTextEdit", "TfrmSvrUsers", "TS1ETL"})
            EXPECT_TRUE(GetFormClass(QString::fromLatin1(name)).isDocumentForm) << name;
        EXPECT_TRUE(GetFormClass(QStringLiteral("TfrmMDTreeSelector")));
    }
    doUnregister();
    EXPECT_FALSE(GetFormClass(QStringLiteral("TfrmMDTreeBrowser")));
    EXPECT_FALSE(GetFormClass(QStringLiteral("TfrmMDTreeSelector")));
    for (const char* name : {"TfrmMDRecordEditor", "TfrmTextEdit", "TfrmSvrUsers", "TS1ETL"})
        EXPECT_FALSE(GetFormClass(QString::fromLatin1(name))) << name;
    package.unload();
}

} // namespace
