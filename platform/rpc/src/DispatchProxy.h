#pragma once
// The stand-in for an object of the other side: every call is a block to it.

#include "rpc/RpcConnection.h"

#include <QHash>
#include <mutex>

class TDispatchProxy : public IDispatch {
public:
    TDispatchProxy(std::weak_ptr<TRpcConnection> connection, int id)
        : m_connection(std::move(connection)), m_id(id) {}
    ~TDispatchProxy() override;

    HRESULT GetIDsOfNames(const QStringList& names, std::vector<int>& dispIds) override;
    HRESULT Invoke(int dispId, int flags, TDispParams& params, Variant* result,
                   TExcepInfo& excepInfo) override;

private:
    std::shared_ptr<TRpcConnection> Connection() const;

    std::weak_ptr<TRpcConnection> m_connection;
    int m_id;
    std::mutex m_cacheLock;    // guards m_ids
    QHash<QString, int> m_ids; // names already asked (lower case)
};
