// A business-module library holding the server's stores: the module "Security" owns a security
// store and "Contents" a catalog store, each over client datasets of the module and the standard
// store files.

#include <corelib/BusinessModuleLibrary.h>
#include <dataset/ClientDataSet.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerSecurity.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

class TdmSecurity : public TComponent {
public:
    TdmSecurity() {
        auto* store = new TQzAppServerSecurity(this);
        TDataLinkPersistent* links[] = {&store->Users(), &store->Roles(), &store->Enterprises(),
                                        &store->UserLinks()};
        for (std::size_t i = 0; i < m_dataSets.size(); ++i)
            links[i]->SetDataSet(&m_dataSets[i]);
    }

private:
    std::array<TClientDataSet, 4> m_dataSets;
};

class TdmContents : public TComponent {
public:
    TdmContents() { (new TQzAppServerContents(this))->Contents().SetDataSet(&m_dataSet); }

private:
    TClientDataSet m_dataSet;
};

std::shared_ptr<TObject> CreateSecurity() {
    return std::shared_ptr<TObject>(new TdmSecurity, TComponentDeleter());
}
std::shared_ptr<TObject> CreateContents() {
    return std::shared_ptr<TObject>(new TdmContents, TComponentDeleter());
}

const TBusinessModuleClass SecurityClass{"TdmSecurity", &CreateSecurity};
const TBusinessModuleClass ContentsClass{"TdmContents", &CreateContents};

} // namespace

extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    if (!moduleName) return nullptr;
    if (std::strcmp(moduleName, "Security") == 0) return &SecurityClass;
    if (std::strcmp(moduleName, "Contents") == 0) return &ContentsClass;
    return nullptr;
}
