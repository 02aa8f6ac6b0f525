// The desktop's secret store lives in a module of its own (secretstore/KeychainSecretStore.cpp),
// the only part of the data client that links QtKeychain: it is opened when a login dialog first
// asks for the store, so that a console start does not map it.

#include "dataclient/SecretStore.h"

#include <corelib/ModuleBeside.h>

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSecretStore, "vorna.dataclient.secrets")

constexpr char SecretStoreModuleFile[] = "libvorna_secretstore.so";
constexpr char CreateSecretStoreEntry[] = "VornaCreateKeychainSecretStore";
using TCreateSecretStore = ISecretStore* (*)();

// Where the module cannot be opened, no password is remembered and the dialog says why.
class TMissingSecretStore : public ISecretStore {
public:
    QString UnavailableReason() override { return SNoSecretStore; }
    std::optional<QString> Read(const QString&) override { return std::nullopt; }
    bool Write(const QString&, const QString&) override { return false; }
    bool Remove(const QString&) override { return false; }
};

TCreateSecretStore OpenSecretStoreModule() {
    return OpenModuleEntryBeside<TCreateSecretStore>(reinterpret_cast<const void*>(&OpenSecretStoreModule),
                                                     SecretStoreModuleFile, CreateSecretStoreEntry,
                                                     lcSecretStore());
}

std::shared_ptr<ISecretStore> DesktopSecretStore() {
    static const TCreateSecretStore create = OpenSecretStoreModule();
    if (!create) return std::make_shared<TMissingSecretStore>();
    return std::shared_ptr<ISecretStore>(create());
}

std::shared_ptr<ISecretStore>& Installed() {
    static std::shared_ptr<ISecretStore> store;
    return store;
}

} // namespace

ISecretStore& SecretStore() {
    std::shared_ptr<ISecretStore>& store = Installed();
    if (!store) store = DesktopSecretStore();
    return *store;
}

void SetSecretStore(std::shared_ptr<ISecretStore> store) {
    Installed() = std::move(store);
}
