/*
 * Forwards calls to an object on the other side of a connection: the request is written into a
 * block, sent, and the reply read in a fixed order. Ids learnt from the server are kept, so asking
 * again for a single known name needs no round trip. The connection is held weakly, so a proxy may
 * outlive it; calls then throw, and the destructor has nothing to release.
 */
#include "DispatchProxy.h"

TDispatchProxy::~TDispatchProxy() {
    if (const auto c = m_connection.lock()) c->ReleaseRemote(m_id);
}

std::shared_ptr<TRpcConnection> TDispatchProxy::Connection() const {
    auto c = m_connection.lock();
    if (!c || !c->IsConnected()) throw ERpcConnectionError(QStringLiteral("Нет соединения с сервером"));
    // The strong pointer keeps the connection alive until the call that asked for it is over.
    return c;
}

HRESULT TDispatchProxy::GetIDsOfNames(const QStringList& names, std::vector<int>& dispIds) {
    // A list of names goes to the server each time, though its ids are stored as well.
    if (names.size() == 1) {
        std::lock_guard lock(m_cacheLock);
        const auto it = m_ids.constFind(names[0].toLower());
        if (it != m_ids.constEnd()) {
            dispIds = {*it};
            return S_OK;
        }
    }
    // The cache lock is not held from here on, so a slow reply does not block other threads; two
    // of them may ask for the same name, and both store the answer.
    TVariantWriter w;
    w.WriteInteger(m_id);
    w.WriteInteger(int(names.size()));
    for (const QString& n : names)
        w.WriteVariant(Variant(n));
    const TDataBlock reply = Connection()->Call(TDataBlock::Call(asGetID, w.Take()));
    TVariantReader r(reply.body);
    const HRESULT hr = r.ReadInteger();
    dispIds.clear();
    for (qsizetype i = 0; i < names.size(); ++i)
        dispIds.push_back(r.ReadInteger());
    if (!r.AtEnd()) throw EDataBlockError(QStringLiteral("Повреждён блок данных: лишние данные"));
    // An answer with an unknown name in it is not kept, so the name can be asked for again later.
    if (hr == S_OK) {
        std::lock_guard lock(m_cacheLock);
        for (qsizetype i = 0; i < names.size(); ++i)
            m_ids.insert(names[i].toLower(), dispIds[std::size_t(i)]);
    }
    return hr;
}

HRESULT TDispatchProxy::Invoke(int dispId, int flags, TDispParams& params, Variant* result,
                               TExcepInfo& excepInfo) {
    const auto connection = Connection();
    const int argCount = int(params.args.size());
    TVariantWriter w(connection.get());
    w.WriteInteger(m_id);
    w.WriteInteger(dispId);
    w.WriteInteger(flags);
    w.WriteVariant(Variant(result != nullptr));
    w.WriteInteger(argCount);
    w.WriteInteger(int(params.namedDispIds.size()));
    // Named ids and arguments are written last to first, and by-reference values are read back in
    // that order: for three arguments 2, 1, 0. Turning one loop round alone would pair values with
    // the wrong arguments.
    for (auto it = params.namedDispIds.rbegin(); it != params.namedDispIds.rend(); ++it)
        w.WriteInteger(*it);
    for (int i = argCount - 1; i >= 0; --i) {
        const TDispArg& a = params.args[std::size_t(i)];
        if (!a.byRef)
            w.WriteVariant(a.value);
        else if (a.refType == varVariant)
            w.WriteVariantRef(a.value);
        else
            w.WriteTypedRef(a.value.AsType(a.refType));
    }
    const TDataBlock reply = connection->Call(TDataBlock::Call(asInvoke, w.Take()));
    TVariantReader r(reply.body, connection.get());
    const HRESULT hr = r.ReadInteger();
    // Error details are present only with this code; the by-reference values and the result are
    // read whatever the code is.
    if (hr == DISP_E_EXCEPTION) {
        excepInfo.scode = r.ReadInteger();
        excepInfo.description = r.ReadString();
    }
    for (int i = argCount - 1; i >= 0; --i) {
        TDispArg& a = params.args[std::size_t(i)];
        if (a.byRef) a.value = r.ReadVariant();
    }
    if (result) *result = r.ReadVariant();
    if (!r.AtEnd()) throw EDataBlockError(QStringLiteral("Повреждён блок данных: лишние данные"));
    return hr;
}
