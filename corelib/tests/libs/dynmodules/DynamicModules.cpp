// A business-module library as the forms-and-queries server module shapes it: one container for
// the name "DynamicBusinessModules" that lists and makes the modules "MDBROWSER" and "MD_SYSTEM".

#include "support/CryptKeyProbe.h"

#include <corelib/BusinessModuleLibrary.h>

#include <cstring>

namespace {

// The class name is passed in, so one type stands for both modules and ClassName tells them apart.
class TestModule : public TObject {
public:
    explicit TestModule(const char* className) : m_className(QLatin1String(className)) {}
    QString ClassName() const override { return m_className; }

private:
    QString m_className;
};

class TestContainer : public TObject, public virtual IDynamicBusinessModules, public virtual ICryptKeyProbe {
public:
    QString ClassName() const override { return QStringLiteral("TdmdMDProviders"); }

    void GetBusinessModuleList(PUserInfo, QStringList& list, const Variant&) override {
        list << QStringLiteral("MDBROWSER") << QStringLiteral("MD_SYSTEM");
    }
    std::shared_ptr<TObject> CreateBusinessModule(PUserInfo, const QString& moduleName,
                                                  const Variant&) override {
        // Upper-casing makes the lookup ignore letter case: "mdBrowser" becomes "MDBROWSER" and
        // matches. A name that is neither of the two gives null.
        const QString name = moduleName.toUpper();
        if (name == QLatin1String("MDBROWSER")) return std::make_shared<TestModule>("TdmdMDBrowser");
        if (name == QLatin1String("MD_SYSTEM")) return std::make_shared<TestModule>("TdmdMDSystem");
        return nullptr;
    }
    void SetCryptFileSystem(const TGUID& key) override { m_key = key; }
    TGUID CryptKey() override { return m_key; }

private:
    TGUID m_key;
};

// Makes a new container at each call, so a key set in one doesn't show up in another.
std::shared_ptr<TObject> CreateContainer() {
    return std::make_shared<TestContainer>();
}

const TBusinessModuleClass ContainerClass{"TdmdMDProviders", &CreateContainer};

} // namespace

extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    // The null test must come first, as strcmp needs a valid string. This match minds letter case,
    // unlike the one for module names. The result points to a static object, which the caller must
    // not delete.
    return moduleName && std::strcmp(moduleName, "DynamicBusinessModules") == 0 ? &ContainerClass : nullptr;
}
