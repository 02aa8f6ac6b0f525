#pragma once
// What the binding packages' tests share: the package loaded as programs load it (the package
// loader, a real dlopen), a scripter that runs scripts over it, and the package's tally read
// through the entry the package exports for it.
//
//   class CoreBind : public TPackageScriptTest<> {
//       void SetUp() override { LoadScriptPackage(QStringLiteral(COREBIND_PACKAGE)); }
//       void TearDown() override { UnloadScriptPackage(); }
//   };

#include <bindings/ScriptBinding.h>

#include <corelib/QzIniFiles.h>
#include <script/DCScripter.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdexcept>
#include <string>

// The tally a loaded package reports through its exported entry `entry` ("CoreBindTally" ...).
inline const TBindingTally& PackageTallyOf(void* handle, const char* entry) {
    auto tally = reinterpret_cast<const TBindingTally* (*)()>(::dlsym(handle, entry));
    if (!tally) throw std::runtime_error(std::string(entry) + " missing");
    return *tally();
}

// Runs one routine of the script; the script's error text when it fails.
inline QString RunRoutine(TDCScripter& scripter, const QString& routine, Variant& result) {
    std::vector<Variant> none;
    try {
        scripter.DispatchMethod(routine, none, result);
    } catch (const EScriptError& e) {
        return e.ErrorText();
    }
    return QString();
}

// A fixture over Base with a loaded package and a scripter; the fixture loads the package when
// its own setting up is done and unloads it before undoing that.
template <class Base = ::testing::Test> class TPackageScriptTest : public Base {
protected:
    void LoadScriptPackage(const QString& path) {
        m_handle = LoadPackage(path);
        m_scripter.SetUseExceptions(true);
    }
    void UnloadScriptPackage() {
        m_scripter.Stop();
        if (m_handle) UnloadPackage(m_handle);
        m_handle = nullptr;
    }
    void Script(const QString& text) {
        m_scripter.SetScript(text);
        ASSERT_TRUE(m_scripter.Run());
    }
    // The routine's result; a failure of the routine fails the test.
    Variant Call(const char* routine) {
        Variant result;
        const QString error = RunRoutine(m_scripter, QString::fromLatin1(routine), result);
        EXPECT_TRUE(error.isEmpty()) << routine << ": " << error.toStdString();
        return result;
    }
    // The routine's error text; empty when it succeeds.
    QString Error(const char* routine) {
        Variant result;
        return RunRoutine(m_scripter, QString::fromLatin1(routine), result);
    }

    void* m_handle = nullptr;
    TDCScripter m_scripter;
};
