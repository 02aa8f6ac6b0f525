// The package as the console loads it from its Plugins list: a library that opens with all its
// symbols bound and offers the entry points of a package.

#include <corelib/PackageEntry.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(MessengerPackage, TheLibraryOpensWithItsEntryPoints) {
    void* library = dlopen(VORNA_MESSENGER_PACKAGE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, PackageRegisterEntry), nullptr);
    EXPECT_NE(dlsym(library, PackageUnregisterEntry), nullptr);
    auto description = reinterpret_cast<TPackageDescriptionFunc>(dlsym(library, PackageDescriptionEntry));
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description(), "Обмен сообщениями");
    dlclose(library);
}

} // namespace
