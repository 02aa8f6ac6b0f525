/*
 * Keeps a list of registered providers and passes each request that names a provider on to the one
 * with that name. An entry pairs a plain pointer with a token that expires together with the
 * provider, so lookups go through Live() and skip providers that are gone. Requests from outside
 * resolve the name in ProviderByName, which also demands that the provider be exported;
 * FindProvider has no such condition.
 */
#include "dataset/ProviderAppServer.h"

#include "dataset/DBErrors.h"
#include "dataset/Provider.h"

std::vector<TCustomProvider*> TProviderAppServer::Live() const {
    std::vector<TCustomProvider*> live;
    for (const Entry& e : m_providers)
        if (!e.Alive.expired()) live.push_back(e.Provider);
    return live;
}

void TProviderAppServer::RegisterProvider(TCustomProvider* provider) {
    if (!provider) return;
    std::erase_if(m_providers, [](const Entry& e) { return e.Alive.expired(); });
    // Names are compared without regard to case, so registering "orders" displaces a live provider
    // listed as "Orders". Without this step FindProvider would go on returning the older entry,
    // which stands earlier in the list.
    if (TCustomProvider* same = FindProvider(provider->ProviderName())) UnRegisterProvider(same);
    m_providers.push_back({provider, provider->Alive()});
}

void TProviderAppServer::UnRegisterProvider(TCustomProvider* provider) {
    // The pointer is only compared, not dereferenced, so the provider's state does not matter
    // here. Expired entries are dropped in the same pass.
    std::erase_if(m_providers,
                  [provider](const Entry& e) { return e.Provider == provider || e.Alive.expired(); });
}

TCustomProvider* TProviderAppServer::FindProvider(const QString& name) const {
    for (TCustomProvider* p : Live())
        if (p->ProviderName().compare(name, Qt::CaseInsensitive) == 0) return p;
    return nullptr;
}

TCustomProvider& TProviderAppServer::ProviderByName(const QString& name) const {
    TCustomProvider* p = FindProvider(name);
    // An unknown name and a provider that is not exported give the same error, so the caller
    // cannot tell from it that a hidden provider exists.
    if (!p || !p->Exported()) throw EDatabaseError(QStringLiteral("Поставщик не опубликован: %1").arg(name));
    return *p;
}

QStringList TProviderAppServer::ProviderNames() const {
    QStringList names;
    for (TCustomProvider* p : Live())
        if (p->Exported()) names << p->ProviderName();
    return names;
}

Variant TProviderAppServer::AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors,
                                            int& errorCount, Variant& ownerData) {
    return ProviderByName(providerName).ApplyUpdates(delta, maxErrors, errorCount, ownerData);
}

Variant TProviderAppServer::AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                                          const QString& commandText, Variant& params, Variant& ownerData) {
    return ProviderByName(providerName).GetRecords(count, recsOut, options, commandText, params, ownerData);
}

Variant TProviderAppServer::AS_DataRequest(const QString& providerName, const Variant& data) {
    return ProviderByName(providerName).DataRequest(data);
}

Variant TProviderAppServer::AS_GetProviderNames() {
    std::vector<Variant> names;
    for (const QString& name : ProviderNames())
        names.emplace_back(name);
    return Variant::ArrayOf(names);
}

Variant TProviderAppServer::AS_GetParams(const QString& providerName, Variant& ownerData) {
    return ProviderByName(providerName).GetParams(ownerData);
}

Variant TProviderAppServer::AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                                          Variant& ownerData) {
    return ProviderByName(providerName).RowRequest(row, requestType, ownerData);
}

void TProviderAppServer::AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                                    Variant& ownerData) {
    ProviderByName(providerName).Execute(commandText, params, ownerData);
}
