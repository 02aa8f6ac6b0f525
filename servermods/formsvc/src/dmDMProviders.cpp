/*
 * Creates the business modules of a session, giving them a shared library and the user's
 * administrator flag. The user is set on a module before it is prepared, because preparation reads
 * the user's rights. The system module is prepared while it is created, the browser module in the
 * later after-create event.
 */
#include "formsvc/dmDMProviders.h"

#include "MDLibrary.h"
#include "formsvc/dmMDBrowser.h"
#include "formsvc/dmMDSystem.h"

#include <cstring>

TdmdMDProviders::TdmdMDProviders() {
    SetHint(QStringLiteral("Модули форм"));
    OnGetBusinessModuleList = [](PUserInfo, QStringList& list) { list << MDBrowserModule << MDSystemModule; };
    OnBeforeBusinessModuleCreate = [this](const QString& name, PUserInfo userInfo,
                                          std::shared_ptr<TObject>& module) {
        const QString upper = name.toUpper();
        const bool admin = TMDLibrary::IsAdmin(userInfo);
        if (upper == MDBrowserModule) {
            module = MakeBusinessModule<TdmdMDBrowser>(m_library, admin);
        } else if (upper == MDSystemModule) {
            auto system = MakeBusinessModule<TdmdMDSystem>(m_library, admin);
            system->SetUserInfo(userInfo);
            system->PrepareMDSystem();
            module = system;
            return;
        } else {
            // An unknown name leaves the module pointer as it was.
            return;
        }
        if (auto* business = dynamic_cast<IBusinessModule*>(module.get())) business->SetUserInfo(userInfo);
    };
    OnAfterBusinessModuleCreate = [](const QString&, PUserInfo, const std::shared_ptr<TObject>& module) {
        if (auto* browser = dynamic_cast<TdmdMDBrowser*>(module.get())) browser->PrepareMDBrowser();
    };
}

TdmdMDProviders::~TdmdMDProviders() = default;

const TClassInfo& TdmdMDProviders::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmdMDProviders>(QStringLiteral("TdmdMDProviders"), &TQzDataModule::StaticClass())
            .Build();
    return info;
}

// Modules created earlier keep the library they were given. A browser module created before the
// first call has none and publishes no nodes, so the key must be set first.
void TdmdMDProviders::SetCryptFileSystem(const TGUID& key) {
    m_library = std::make_shared<TMDLibrary>(key);
}

namespace {

std::shared_ptr<TObject> CreateContainer() {
    return MakeBusinessModule<TdmdMDProviders>();
}

} // namespace

const TBusinessModuleClass* MDBusinessModuleClass(const char* name) {
    static const TBusinessModuleClass container{"TdmdMDProviders", &CreateContainer};
    // The name must match exactly, case included; null or another name gives null.
    return name && std::strcmp(name, MDContainerName) == 0 ? &container : nullptr;
}
