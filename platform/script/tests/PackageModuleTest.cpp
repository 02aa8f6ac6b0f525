// A binding package in a shared library: what it registers works while it is loaded; once it is
// withdrawn and unloaded, scripts that used it get errors and nothing reaches its code.

#include <script/DCScripter.h>
#include <script/ScriptRegistry.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

QString ErrorOf(TDCScripter& scripter, const char* routine) {
    std::vector<Variant> none;
    Variant result;
    try {
        scripter.DispatchMethod(QString::fromLatin1(routine), none, result);
    } catch (const EScriptError& e) {
        return e.ErrorText();
    }
    return QStringLiteral("<no error>");
}

TEST(PackageModule, WithdrawnAndUnloadedPackageFailsCleanly) {
    void* module = dlopen(VORNA_TEST_LIBS_DIR "/libshapebind.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = [module](const char* name) { return reinterpret_cast<void (*)()>(dlsym(module, name)); };
    ASSERT_TRUE(entry("VornaPackageRegister") && entry("VornaPackageUnregister"));
    entry("VornaPackageRegister")();
    entry("VornaPackageRegister")(); // loading twice registers nothing more
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("shapebind")));

    TDCScripter scripter;
    scripter.SetUseExceptions(true);
    scripter.SetScript(QStringLiteral(
        "var Kept, State;\n"
        "function Hold; begin Kept := TModuleShape.Create; State := ModuleState; State.Value := 11;\n"
        "  Result := ModuleAnswer + State.Value end;\n"
        "function UseKept; begin Result := Kept.Label end;\n"
        "function UseState; begin Result := State.Value end;\n"
        "function Answer; begin Result := ModuleAnswer end;\n"
        "function Greeting; begin Result := ModuleGreeting end;\n"
        "function Make; begin Result := TModuleShape.Create end;"));
    ASSERT_TRUE(scripter.Run());
    std::vector<Variant> none;
    Variant result;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Hold"), none, result));
    EXPECT_EQ(result.ToInt(), 53);
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("UseKept"), none, result));
    EXPECT_EQ(result.ToString(), QStringLiteral("из модуля"));
    // A text constant the script read stays readable after the library is gone: the registry
    // keeps its own copy of what the package gave it.
    Variant greeting;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Greeting"), none, greeting));

    entry("VornaPackageUnregister")();
    EXPECT_EQ(ErrorOf(scripter, "UseKept"), QStringLiteral("Объект уже уничтожен: Label"));
    EXPECT_EQ(ErrorOf(scripter, "UseState"),
              QStringLiteral("Запись TModuleState больше недоступна: пакет, который её дал, выгружен"));
    // The script lets go of what it held before the library goes.
    scripter.Stop();
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(dlopen(VORNA_TEST_LIBS_DIR "/libshapebind.so", RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library is unloaded";
    EXPECT_EQ(greeting.ToString(), QStringLiteral("привет из модуля"));

    EXPECT_EQ(ErrorOf(scripter, "Answer"), QStringLiteral("Неизвестный идентификатор: ModuleAnswer"));
    EXPECT_EQ(ErrorOf(scripter, "Make"), QStringLiteral("Неизвестный идентификатор: TModuleShape"));
}

} // namespace
