#pragma once
// Unit QzAppServerManager: the server's process-wide objects.
//
// Application info: the description of the running server (CreateApplicationInfoParams of
// QzParams.h), made once when the library loads, so that its StartTime is the server's start,
// and never changed afterwards. Sessions on any thread read it.

#include <dataset/Params.h>
#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <mutex>
#include <utility>

class TObject;

// When `params` is given it receives a copy of the application info. The result is the
// application info in the provider's packed form with every parameter type.
Variant GetAppServerInfo(TParams* params);

// The security store of the server: one per process. An empty module file name makes the built-in
// store over the store files; any other loads that business module (named "Security", with the
// crypt key) and takes the first component it owns whose class is TQzAppServerSecurity. nullptr
// when the module has none or its store fails to initialise (the module stays loaded until
// FinalizeAppServerSecurity). A second call before FinalizeAppServerSecurity raises
// "Security initialization error". Errors of the built-in store (a corrupt store file) reach the
// caller.
class TQzAppServerSecurity;
TQzAppServerSecurity* InitializeAppServerSecurity(const QString& moduleFileName, const TGUID& cryptKey);
// Frees the store made, and the module it came from.
void FinalizeAppServerSecurity();
// The store made, or nullptr.
TQzAppServerSecurity* AppServerSecurity();

// The re-entrant lock of the server's stores (security and catalog) and of its modules that take
// no lock of their own: one per process. The server holds it around every use of a store; a business module that
// reads a store on a session's thread outside such a call (the message queue, which the server
// calls under a lock of its own) holds it around that read only, never while it waits on a
// database, so that one module's slow work does not stop the logins and catalogs of all sessions.
std::recursive_mutex& AppServerStoresLock();

// The catalog store of the server: one per process. A module file name of a file that exists
// loads that business module (named "Contents", with the key the handler gives) and takes the
// first component it owns whose class is TQzAppServerContents; otherwise the built-in store over
// "contents.cds". The store gets `keyHandler` as its OnGetGUID and the security store made by
// InitializeAppServerSecurity, if any. nullptr when the module has none or its store fails to
// initialise. A second call before FinalizeAppServerContents raises "Content initialization
// error".
class TQzAppServerContents;
TQzAppServerContents*
InitializeAppServerContents(const QString& moduleFileName,
                            const std::function<void(TObject* sender, TGUID& guid)>& keyHandler);
void FinalizeAppServerContents();
TQzAppServerContents* AppServerContents();

// Holds one of the stores above for its owner: made by the Initialize call whose result it takes,
// finalised when the handle goes, whatever store the call answered (a module without a store
// stays loaded until then). An empty handle holds nothing and finalises nothing.
template <class Store, void (*Finalize)()> class TAppServerStoreHandle {
public:
    TAppServerStoreHandle() = default;
    explicit TAppServerStoreHandle(Store* made) : m_made(true), m_store(made) {}
    ~TAppServerStoreHandle() { Release(); }
    TAppServerStoreHandle(TAppServerStoreHandle&& other) noexcept
        : m_made(std::exchange(other.m_made, false)), m_store(std::exchange(other.m_store, nullptr)) {}
    TAppServerStoreHandle& operator=(TAppServerStoreHandle&& other) noexcept {
        if (this != &other) {
            Release();
            m_made = std::exchange(other.m_made, false);
            m_store = std::exchange(other.m_store, nullptr);
        }
        return *this;
    }

    Store* get() const noexcept { return m_store; }
    Store* operator->() const noexcept { return m_store; }
    explicit operator bool() const noexcept { return m_store != nullptr; }

private:
    void Release() noexcept {
        if (m_made) Finalize();
        m_made = false;
        m_store = nullptr;
    }
    bool m_made = false;
    Store* m_store = nullptr;
};
using TAppServerSecurityHandle = TAppServerStoreHandle<TQzAppServerSecurity, FinalizeAppServerSecurity>;
using TAppServerContentsHandle = TAppServerStoreHandle<TQzAppServerContents, FinalizeAppServerContents>;
