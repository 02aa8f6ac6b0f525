#pragma once
// TQzBaseServer: the base of the per-client session object. It serves the provider interface for
// the providers its business modules register and protects the data packets of the provider
// calls (QzCiphers.h) with the session's key and switches; the calls of the provider interface
// do not take the session lock. A log line is written for every failing provider call.

#include "ServerLog.h"

#include <dataset/ProviderAppServer.h>
#include <rpc/DispatchObject.h>
#include <srvcore/ServerIntf.h>
#include <variant/Guid.h>

#include <mutex>

class TQzBaseServer : public TObject,
                      public TDispatchObject,
                      public virtual IAppServer,
                      public virtual IProviderContainer {
public:
    // The provider calls become dispatch members.
    TQzBaseServer();
    ~TQzBaseServer() override;

    // The session lock: every session method runs inside it.
    void Enter();
    void Leave();

    // IProviderContainer: the providers of the session's modules.
    void RegisterProvider(TCustomProvider* provider) override;
    void UnRegisterProvider(TCustomProvider* provider) override;
    TCustomProvider* FindProvider(const QString& name) const { return m_providers.FindProvider(name); }

    // IAppServer, with the packets protected around the provider's own call.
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

protected:
    // Runs first in every provider call: raises when the session may not reach its providers.
    virtual void CheckProviderAccess();
    // The hooks see the packets open: the delta after unprotecting, results before protecting.
    virtual void DoAfterProviderCall(const QString& providerName);
    virtual void DoBeforeApplyUpdates(const QString& providerName, const Variant& delta, Variant& ownerData);
    virtual void DoAfterApplyUpdates(const QString& providerName, const Variant& delta, Variant& ownerData,
                                     const Variant& result);
    virtual bool DoBeforeGetRecords(const QString& providerName, const QString& commandText, Variant& result,
                                    int count, int options, Variant& params, Variant& ownerData);
    virtual void DoAfterGetRecords(const QString& providerName, const QString& commandText, bool fetched,
                                   const Variant& result, int count, int options, Variant& params,
                                   Variant& ownerData);
    virtual void FreeIntResource();
    virtual TGUID GetCryptGUID();
    virtual bool GetCipherDataPackets();
    virtual bool GetCompressionDataPackets();
    virtual Variant GetProviderNames();

    // Packet protection with the session's key and switches (a no-op when both are off).
    Variant Protect(const Variant& data);
    Variant Unprotect(const Variant& data);
    // Switch values as the client sent them: 0 off, compression 1 to 3 the level.
    virtual int CipherSwitch() { return GetCipherDataPackets() ? 1 : 0; }
    virtual int CompressionLevel() { return GetCompressionDataPackets() ? 2 : 0; }

private:
    std::recursive_mutex m_sessionLock; // the session's own lock (Enter/Leave)
    TProviderAppServer m_providers;     // the session's providers; one call at a time per client
};
