#pragma once
// An application server made of providers: a module registers the providers it publishes and
// the provider calls of IAppServer reach the one named in each call (ignoring case). Only
// exported providers are listed and reachable; a name that reaches none raises EDatabaseError
// "Поставщик не опубликован: %s".
//
// A provider destroyed without being unregistered is forgotten: it is neither listed nor reached.
// One session uses the registry at a time.

#include "dataset/AppServer.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TCustomProvider;

class TProviderAppServer : public IAppServer {
public:
    // A provider of the same name replaces the one registered before.
    void RegisterProvider(TCustomProvider* provider);
    void UnRegisterProvider(TCustomProvider* provider);
    // The registered provider of that name (exported or not), nullptr when none.
    TCustomProvider* FindProvider(const QString& name) const;
    // The exported provider of that name; raises when there is none.
    TCustomProvider& ProviderByName(const QString& name) const;
    // Names of the exported providers, in order of registration.
    QStringList ProviderNames() const;

    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors, int& errorCount,
                            Variant& ownerData) override;
    Variant AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                          const QString& commandText, Variant& params, Variant& ownerData) override;
    Variant AS_DataRequest(const QString& providerName, const Variant& data) override;
    Variant AS_GetProviderNames() override;
    Variant AS_GetParams(const QString& providerName, Variant& ownerData) override;
    Variant AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                          Variant& ownerData) override;
    void AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                    Variant& ownerData) override;

private:
    struct Entry {
        TCustomProvider* Provider;
        std::weak_ptr<const void> Alive;
    };
    // The providers still alive, in order of registration.
    std::vector<TCustomProvider*> Live() const;

    std::vector<Entry> m_providers;
};
