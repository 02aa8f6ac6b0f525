/*
 * Loads a module library at run time and checks the factory function it exports. The fixture
 * resolves that function, which turns a name into a class; the class makes a container, and the
 * container lists and makes modules by name.
 */
#include "support/CryptKeyProbe.h"

#include <corelib/BusinessModuleLibrary.h>

#include <QLibrary>
#include <gtest/gtest.h>

namespace {

struct BusinessModuleLibrary : ::testing::Test {
    QLibrary library{QStringLiteral(VORNA_TEST_LIBS_DIR "/libdynmodules.so")};
    TDllGetBusinessModuleClass getClass = nullptr;

    // A fatal failure here keeps the test bodies from running, so they may call getClass without a
    // check.
    void SetUp() override {
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        getClass =
            reinterpret_cast<TDllGetBusinessModuleClass>(library.resolve(DllGetBusinessModuleClassName));
        ASSERT_NE(getClass, nullptr);
    }
};

TEST_F(BusinessModuleLibrary, AnswersTheContainerOnlyForItsExactName) {
    EXPECT_EQ(getClass("dynamicbusinessmodules"), nullptr);
    // A module of the container, not a name the library function knows.
    EXPECT_EQ(getClass("MDBROWSER"), nullptr);
    EXPECT_EQ(getClass(""), nullptr);
    const TBusinessModuleClass* containerClass = getClass("DynamicBusinessModules");
    ASSERT_NE(containerClass, nullptr);
    EXPECT_STREQ(containerClass->ClassName, "TdmdMDProviders");
}

TEST_F(BusinessModuleLibrary, TheContainerListsAndMakesItsModules) {
    const std::shared_ptr<TObject> container = getClass("DynamicBusinessModules")->Create();
    const auto modules = std::dynamic_pointer_cast<IDynamicBusinessModules>(container);
    ASSERT_TRUE(modules);

    // MAIN is there beforehand to show that the list is added to, not replaced.
    QStringList names{QStringLiteral("MAIN")};
    modules->GetBusinessModuleList(nullptr, names, Variant());
    EXPECT_EQ(names, QStringList({"MAIN", "MDBROWSER", "MD_SYSTEM"}));

    // Module names ignore case here, unlike the container's name above.
    const auto browser = modules->CreateBusinessModule(nullptr, QStringLiteral("mdBrowser"), Variant());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->ClassName(), QStringLiteral("TdmdMDBrowser"));
    const auto system = modules->CreateBusinessModule(nullptr, QStringLiteral("MD_SYSTEM"), Variant());
    ASSERT_TRUE(system);
    EXPECT_EQ(system->ClassName(), QStringLiteral("TdmdMDSystem"));
    EXPECT_FALSE(modules->CreateBusinessModule(nullptr, QStringLiteral("MDBROWSER2"), Variant()));

    const TGUID key = TGUID::Parse("{67D9BD92-ED5A-4729-8E4A-8A6730980960}");
    modules->SetCryptFileSystem(key);
    // The probe interface reads back the key the container was given.
    EXPECT_EQ(std::dynamic_pointer_cast<ICryptKeyProbe>(container)->CryptKey(), key);
}

} // namespace
