/*
 * Makes, hands out and frees the process-wide security and contents stores, each either a built-in
 * object wired to client datasets or a component found in a loaded module. Initialize fills the
 * matching TMadeStore under StoresLock, the accessor answers its store pointer, and Finalize
 * empties it so that it can be made again. Security is initialized first when the contents are to
 * use it, because they receive whatever security pointer exists at that moment.
 */
#include "srvcore/QzAppServerManager.h"

#include "srvcore/QzAppServerContents.h"
#include "srvcore/QzAppServerModuleObject.h"
#include "srvcore/QzAppServerSecurity.h"

#include <dataset/ClientDataSet.h>

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <array>
#include <memory>

namespace {

// What one Initialize... call made: a built-in store with its datasets, or a loaded module and the
// store found in it.
template <class Store, std::size_t DataSets> struct TMadeStore {
    // Set before anything is built and cleared only by Free, so it stays true when an Initialize
    // call returns null with its module still loaded; Free must run before another attempt.
    bool made = false;
    std::array<std::unique_ptr<TClientDataSet>, DataSets> dataSets;
    TComponentPtr<Store> builtIn;
    std::unique_ptr<TQzAppServerModuleObject> module;
    Store* store = nullptr;

    // The module is stopped while its objects still exist. The store pointer owns nothing, it
    // points into builtIn or module, and the built-in store goes before the datasets it was linked
    // to.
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

// Not recursive and held through a whole Initialize call, so a keyHandler, for one, must not call
// the functions here that take it.
QMutex StoresLock; // guards the two stores below while they are made and freed
TMadeStore<TQzAppServerSecurity, 4> Security;
TMadeStore<TQzAppServerContents, 1> Contents;

// The first component with that class name decides: if its cast to Store fails, the answer is null
// and the search ends.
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
    // Thrown outside the try block, so a second call leaves the existing store untouched.
    if (Security.made) throw Exception(QStringLiteral("Security initialization error"));
    Security.made = true;
    try {
        if (moduleFileName.isEmpty()) {
            Security.builtIn.reset(new TQzAppServerSecurity());
            TQzAppServerSecurity& store = *Security.builtIn;
            TDataLinkPersistent* links[] = {&store.Users(), &store.Roles(), &store.Enterprises(),
                                            &store.UserLinks()};
            // The loop runs to the array's size, so links needs one entry per dataset, four here.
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

// Independent of StoresLock: holding it does not hold off the Initialize and Finalize calls. One
// thread may take it repeatedly.
std::recursive_mutex& AppServerStoresLock() {
    static std::recursive_mutex lock;
    return lock;
}

TQzAppServerSecurity* AppServerSecurity() {
    QMutexLocker lock(&StoresLock);
    return Security.store;
}

TQzAppServerContents* InitializeAppServerContents(const QString& moduleFileName,
                                                  const std::function<void(TObject*, TGUID&)>& keyHandler) {
    QMutexLocker lock(&StoresLock);
    if (Contents.made) throw Exception(QStringLiteral("Content initialization error"));
    Contents.made = true;
    try {
        TQzAppServerContents* store = nullptr;
        // A named file that does not exist also selects the built-in store, whereas the security
        // store treats every non-empty name as a module.
        if (moduleFileName.isEmpty() || !QFileInfo::exists(moduleFileName)) {
            Contents.builtIn.reset(new TQzAppServerContents());
            store = Contents.builtIn.get();
            Contents.dataSets[0] = std::make_unique<TClientDataSet>();
            store->Contents().SetDataSet(Contents.dataSets[0].get());
        } else {
            TGUID key;
            if (keyHandler) keyHandler(nullptr, key);
            Contents.module = std::make_unique<TQzAppServerModuleObject>(
                QStringLiteral("Contents"), moduleFileName, key, Variant(), nullptr, nullptr);
            store = FindStore<TQzAppServerContents>(*Contents.module, QStringLiteral("TQzAppServerContents"));
            if (!store) return nullptr;
        }
        store->OnGetGUID = keyHandler;
        store->SetSecurity(Security.store);
        try {
            store->Initialize();
        } catch (const std::exception&) {
            // A failing built-in store goes to the outer handler, which frees everything and
            // rethrows; a failing module store only yields null.
            if (Contents.builtIn) throw;
            return nullptr;
        }
        Contents.store = store;
        return store;
    } catch (...) {
        Contents.Free();
        throw;
    }
}

void FinalizeAppServerContents() {
    QMutexLocker lock(&StoresLock);
    Contents.Free();
}

TQzAppServerContents* AppServerContents() {
    QMutexLocker lock(&StoresLock);
    return Contents.store;
}
