#include "srvcore/QzAppServerManager.h"

#include "srvcore/QzAppServerModuleObject.h"
#include "srvcore/QzAppServerSecurity.h"

#include <dataset/ClientDataSet.h>

#include <QMutex>
#include <QMutexLocker>
#include <array>
#include <memory>

namespace {

// What one Initialize... call made: a built-in store with its datasets, or a loaded module and the
// store found in it.
template <class Store, std::size_t DataSets> struct TMadeStore {
    bool made = false;
    std::array<std::unique_ptr<TClientDataSet>, DataSets> dataSets;
    TComponentPtr<Store> builtIn;
    std::unique_ptr<TQzAppServerModuleObject> module;
    Store* store = nullptr;

    void Free() {
        if (module) module->Stop();
        store = nullptr;
        builtIn.reset();
        module.reset();
        for (auto& d : dataSets)
            d.reset();
        made = false;
    }
};

QMutex StoresLock; // guards the two stores below while they are made and freed
TMadeStore<TQzAppServerSecurity, 4> Security;

template <class Store> Store* FindStore(TQzAppServerModuleObject& module, const QString& className) {
    auto* owner = dynamic_cast<TComponent*>(module.GetModule());
    if (!owner) return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (owner->Components(i)->ClassName() == className) return dynamic_cast<Store*>(owner->Components(i));
    return nullptr;
}

} // namespace

TQzAppServerSecurity* InitializeAppServerSecurity(const QString& moduleFileName, const TGUID& cryptKey) {
    QMutexLocker lock(&StoresLock);
    if (Security.made) throw Exception(QStringLiteral("Security initialization error"));
    Security.made = true;
    try {
        if (moduleFileName.isEmpty()) {
            Security.builtIn.reset(new TQzAppServerSecurity());
            TQzAppServerSecurity& store = *Security.builtIn;
            TDataLinkPersistent* links[] = {&store.Users(), &store.Roles(), &store.Enterprises(),
                                            &store.UserLinks()};
            for (std::size_t i = 0; i < Security.dataSets.size(); ++i) {
                Security.dataSets[i] = std::make_unique<TClientDataSet>();
                links[i]->SetDataSet(Security.dataSets[i].get());
            }
            store.Initialize();
            Security.store = &store;
            return Security.store;
        }
        Security.module = std::make_unique<TQzAppServerModuleObject>(
            QStringLiteral("Security"), moduleFileName, cryptKey, Variant(), nullptr, nullptr);
        TQzAppServerSecurity* found =
            FindStore<TQzAppServerSecurity>(*Security.module, QStringLiteral("TQzAppServerSecurity"));
        if (!found) return nullptr;
        try {
            found->Initialize();
        } catch (const std::exception&) {
            return nullptr;
        }
        Security.store = found;
        return found;
    } catch (...) {
        Security.Free();
        throw;
    }
}

void FinalizeAppServerSecurity() {
    QMutexLocker lock(&StoresLock);
    Security.Free();
}

TQzAppServerSecurity* AppServerSecurity() {
    QMutexLocker lock(&StoresLock);
    return Security.store;
}
