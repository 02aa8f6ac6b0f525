/*
 * Serves the provider calls of one client session from the providers registered in m_providers,
 * opening incoming packets and protecting outgoing ones. A packet call first passes
 * CheckProviderAccess, then unprotects its input packet if it has one, runs the provider, protects
 * the result and calls the after-hooks, which subclasses override. The key and switches come from
 * virtual getters, and the defaults here leave packets as they are. Failures take two forms:
 * updates, records and execution log and raise a new Exception, while data and row requests log
 * and answer an empty Variant.
 */
#include "QzBaseServer.h"

#include <corelib/QzCiphers.h>
#include <rpc/AppServerDispatch.h>

TQzBaseServer::TQzBaseServer() {
    AddAppServerMembers(*this, *this);
}

TQzBaseServer::~TQzBaseServer() = default;

// The mutex is recursive, so a session method may call another that enters again on the same
// thread; each Enter needs its own Leave from that thread.
void TQzBaseServer::Enter() {
    m_sessionLock.lock();
}

void TQzBaseServer::Leave() {
    m_sessionLock.unlock();
}

void TQzBaseServer::RegisterProvider(TCustomProvider* provider) {
    m_providers.RegisterProvider(provider);
}

void TQzBaseServer::UnRegisterProvider(TCustomProvider* provider) {
    m_providers.UnRegisterProvider(provider);
}

Variant TQzBaseServer::Protect(const Variant& data) {
    // Either switch alone is enough to send the packet through QzEncryptVarData. When a subclass
    // turns on only GetCompressionDataPackets, the call gets cipher switch 0 and, by the default
    // of CompressionLevel, level 2.
    if (!GetCipherDataPackets() && !GetCompressionDataPackets()) return data;
    return QzEncryptVarData(data, GetCryptGUID(), std::uint8_t(CipherSwitch()),
                            std::uint8_t(CompressionLevel()));
}

Variant TQzBaseServer::Unprotect(const Variant& data) {
    // This test and the arguments below must stay the same as in Protect, or packets written under
    // one rule would be read under another.
    if (!GetCipherDataPackets() && !GetCompressionDataPackets()) return data;
    return QzDecryptVarData(data, GetCryptGUID(), std::uint8_t(CipherSwitch()),
                            std::uint8_t(CompressionLevel()));
}

Variant TQzBaseServer::AS_ApplyUpdates(const QString& providerName, const Variant& delta, int maxErrors,
                                       int& errorCount, Variant& ownerData) {
    try {
        CheckProviderAccess();
        const Variant plain = Unprotect(delta);
        DoBeforeApplyUpdates(providerName, plain, ownerData);
        const Variant result =
            m_providers.AS_ApplyUpdates(providerName, plain, maxErrors, errorCount, ownerData);
        // The protected packet goes into its own variable, because the hook below still needs the
        // result open.
        const Variant answer = Protect(result);
        DoAfterApplyUpdates(providerName, plain, ownerData, result);
        DoAfterProviderCall(providerName);
        return answer;
    } catch (const std::exception& e) {
        // Whatever std::exception was thrown, the caller gets one Exception type that holds only
        // the description.
        const QString message = ExcepInfoFromException(e).description;
        WriteServerLog(QStringLiteral("BaseServer ApplyUpdates: ") + message);
        throw Exception(message);
    }
}

Variant TQzBaseServer::AS_GetRecords(const QString& providerName, int count, int& recsOut, int options,
                                     const QString& commandText, Variant& params, Variant& ownerData) {
    try {
        CheckProviderAccess();
        Variant result;
        // A hook that returns false has put its own answer into result: the provider is not asked,
        // and that answer is protected and passed to DoAfterGetRecords like a fetched one.
        const bool fetch =
            DoBeforeGetRecords(providerName, commandText, result, count, options, params, ownerData);
        if (fetch) {
            // Anything the hook left in result is dropped before the provider is asked.
            result = Variant();
            result = m_providers.AS_GetRecords(providerName, count, recsOut, options, commandText, params,
                                               ownerData);
        }
        const Variant answer = Protect(result);
        DoAfterGetRecords(providerName, commandText, fetch, result, count, options, params, ownerData);
        DoAfterProviderCall(providerName);
        return answer;
    } catch (const std::exception& e) {
        const QString message = ExcepInfoFromException(e).description;
        WriteServerLog(QStringLiteral("BaseServer GetRecords: ") + message);
        throw Exception(message);
    }
}

// A failing data request answers an empty result; the reason goes to the log.
Variant TQzBaseServer::AS_DataRequest(const QString& providerName, const Variant& data) {
    try {
        CheckProviderAccess();
        Variant result = m_providers.AS_DataRequest(providerName, Unprotect(data));
        result = Protect(result);
        DoAfterProviderCall(providerName);
        return result;
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("BaseServer DataRequest: ") + ExcepInfoFromException(e).description);
        return Variant();
    }
}

Variant TQzBaseServer::AS_RowRequest(const QString& providerName, const Variant& row, int requestType,
                                     Variant& ownerData) {
    try {
        CheckProviderAccess();
        Variant result = m_providers.AS_RowRequest(providerName, Unprotect(row), requestType, ownerData);
        result = Protect(result);
        DoAfterProviderCall(providerName);
        return result;
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("BaseServer RowRequest: ") + ExcepInfoFromException(e).description);
        return Variant();
    }
}

// Only delta, request data, rows and results go through packet protection; commandText, params and
// ownerData reach the provider as they came.
void TQzBaseServer::AS_Execute(const QString& providerName, const QString& commandText, Variant& params,
                               Variant& ownerData) {
    try {
        CheckProviderAccess();
        m_providers.AS_Execute(providerName, commandText, params, ownerData);
        DoAfterProviderCall(providerName);
    } catch (const std::exception& e) {
        const QString message = ExcepInfoFromException(e).description;
        WriteServerLog(QStringLiteral("BaseServer Execute: ") + message);
        throw Exception(message);
    }
}

Variant TQzBaseServer::AS_GetParams(const QString& providerName, Variant& ownerData) {
    CheckProviderAccess();
    Variant result = m_providers.AS_GetParams(providerName, ownerData);
    DoAfterProviderCall(providerName);
    return result;
}

// The list comes from the virtual GetProviderNames, so a subclass can change it and still keep the
// access check.
Variant TQzBaseServer::AS_GetProviderNames() {
    CheckProviderAccess();
    return GetProviderNames();
}

void TQzBaseServer::CheckProviderAccess() {}
void TQzBaseServer::DoAfterProviderCall(const QString&) {}
void TQzBaseServer::DoBeforeApplyUpdates(const QString&, const Variant&, Variant&) {}
void TQzBaseServer::DoAfterApplyUpdates(const QString&, const Variant&, Variant&, const Variant&) {}
// True lets AS_GetRecords go on to the provider.
bool TQzBaseServer::DoBeforeGetRecords(const QString&, const QString&, Variant&, int, int, Variant&,
                                       Variant&) {
    return true;
}
void TQzBaseServer::DoAfterGetRecords(const QString&, const QString&, bool, const Variant&, int, int,
                                      Variant&, Variant&) {}
void TQzBaseServer::FreeIntResource() {}
TGUID TQzBaseServer::GetCryptGUID() {
    return TGUID{};
}
bool TQzBaseServer::GetCipherDataPackets() {
    return false;
}
bool TQzBaseServer::GetCompressionDataPackets() {
    return false;
}
Variant TQzBaseServer::GetProviderNames() {
    return m_providers.AS_GetProviderNames();
}
