/*
 * Carries remote object calls both ways over one block transport. A call sends its request and
 * reads blocks until the answer comes; calls from the other side that arrive meanwhile are run on
 * the spot, so callbacks nest inside calls, and a serving thread takes blocks one at a time
 * through the same interpreter. Objects passed out stay in a counted table until the other side
 * frees them. m_callLock covers a whole exchange and is taken again by the same thread when calls
 * nest; the table and release locks are held for short steps inside it.
 */
#include "rpc/RpcConnection.h"

#include "DispatchProxy.h"

#include <QElapsedTimer>

namespace {

[[noreturn]] void Corrupt(const QString& what) {
    throw EDataBlockError(QStringLiteral("Повреждён блок данных: %1").arg(what));
}

} // namespace

std::shared_ptr<TRpcConnection> TRpcConnection::Create(std::unique_ptr<IBlockTransport> transport,
                                                       TRpcConnectionOptions options) {
    return std::shared_ptr<TRpcConnection>(new TRpcConnection(std::move(transport), options));
}

TRpcConnection::TRpcConnection(std::unique_ptr<IBlockTransport> transport, TRpcConnectionOptions options)
    : m_transport(std::move(transport)), m_options(options) {}

TRpcConnection::~TRpcConnection() {
    Close();
    // Declared outside the locked block so that the lent objects die after m_tableLock is
    // released; a destructor that reaches for the table would otherwise block on it.
    std::map<int, Lent> lent;
    {
        std::lock_guard lock(m_tableLock);
        lent.swap(m_lent);
    }
}

bool TRpcConnection::IsConnected() const {
    return m_transport->IsConnected();
}

// Waits for a call that another thread has under way. Queued releases go out while the line can
// still carry them.
void TRpcConnection::Close() {
    std::lock_guard guard(m_callLock);
    if (m_transport->IsConnected()) {
        try {
            FlushReleases(); // the other side frees what our proxies held
        } catch (const std::exception&) {
            // The other side frees everything with the connection anyway.
        }
    }
    m_transport->Close();
}

int TRpcConnection::LentObjectCount() const {
    std::lock_guard lock(m_tableLock);
    return int(m_lent.size());
}

bool TRpcConnection::LoggedIn() const {
    std::lock_guard lock(m_tableLock);
    for (const auto& [id, lent] : m_lent)
        if (const auto* state = dynamic_cast<const IRpcLoginState*>(lent.object.get());
            state && state->RpcLoggedIn())
            return true;
    return false;
}

// True needs at least one login object, and each one both logged out and ended. One ended session
// beside one that never logged in gives false, as does an empty table.
bool TRpcConnection::SessionEnded() const {
    std::lock_guard lock(m_tableLock);
    bool ended = false;
    for (const auto& [id, lent] : m_lent)
        if (const auto* state = dynamic_cast<const IRpcLoginState*>(lent.object.get())) {
            if (state->RpcLoggedIn() || !state->RpcSessionEnded()) return false;
            ended = true;
        }
    return ended;
}

QString TRpcConnection::SessionEndReason() const {
    std::lock_guard lock(m_tableLock);
    for (const auto& [id, lent] : m_lent)
        if (const auto* state = dynamic_cast<const IRpcLoginState*>(lent.object.get());
            state && state->RpcSessionEnded()) {
            const QString reason = state->RpcSessionEndReason();
            if (!reason.isEmpty()) return reason;
        }
    return {};
}

void TRpcConnection::TellConnectionGone(bool gone) {
    std::vector<std::shared_ptr<IDispatch>> told; // told outside the table lock
    {
        std::lock_guard lock(m_tableLock);
        for (const auto& [id, lent] : m_lent)
            told.push_back(lent.object);
    }
    for (const auto& object : told)
        if (auto* state = dynamic_cast<IRpcLoginState*>(object.get())) state->RpcConnectionGone(gone);
}

void TRpcConnection::EndSessions(const QString& reason) {
    std::vector<std::shared_ptr<IDispatch>> keep;
    // Raw pointers into objects that `keep` owns, so they stay valid if a callback frees a lent
    // object halfway through the loop.
    std::vector<IRpcLoginState*> states;
    {
        std::lock_guard lock(m_tableLock);
        for (const auto& [id, lent] : m_lent)
            if (auto* state = dynamic_cast<IRpcLoginState*>(lent.object.get())) {
                keep.push_back(lent.object);
                states.push_back(state);
            }
    }
    // Outside the table's lock: ending a session may call back into this side.
    for (IRpcLoginState* state : states)
        state->RpcEndSession(reason);
}

// Sends a result that answers no call; the receiving end picks it out by asEnded in CallLocked or
// EndedByServer.
void TRpcConnection::TellSessionEnded(const QString& reason) {
    std::lock_guard guard(m_callLock);
    TVariantWriter w;
    w.WriteVariant(Variant(reason.isEmpty() ? SessionEndReason() : reason));
    Send(TDataBlock::Result(asEnded, w.Take()));
}

// Takes in what has already come through Poll, so that an idle caller learns of an ended session.
// Calls found on the way are served. Once the flag is set, later calls return without polling.
bool TRpcConnection::EndedByServer() {
    std::lock_guard guard(m_callLock);
    while (!m_endedByServer) {
        const std::optional<TDataBlock> block = m_transport->Poll();
        if (!block) break;
        if (block->IsResult()) {
            if (block->Action() == asEnded) TakeEndNotice(*block);
            continue; // a late answer has no call left to go to
        }
        try {
            Interpret(*block);
        } catch (const std::exception& e) {
            qWarning("A call of the other side failed between calls: %s",
                     qUtf8Printable(ExcepInfoFromException(e).description));
            m_transport->Close();
        }
    }
    return m_endedByServer;
}

QString TRpcConnection::EndReason() const {
    std::lock_guard guard(m_callLock);
    return m_endReason;
}

// Needs m_callLock, under which EndReason reads these fields. The body is read first, so a failed
// read leaves the flag unset.
void TRpcConnection::TakeEndNotice(const TDataBlock& block) {
    TVariantReader r(block.body);
    const Variant reason = r.ReadVariant();
    m_endedByServer = true;
    m_endReason = reason.IsEmptyOrNull() ? QString() : reason.ToString();
}

// --- the object table ---

int TRpcConnection::ExportObject(const std::shared_ptr<IDispatch>& object) {
    std::lock_guard lock(m_tableLock);
    // An object already lent keeps its number and gains a count, as the other side frees each
    // export separately. Exported twice it has count 2; the first asFreeObject leaves 1, the
    // second removes it.
    for (auto& [id, lent] : m_lent)
        if (lent.object == object) {
            ++lent.count;
            return id;
        }
    const int id = m_nextId++;
    m_lent[id] = {object, 1};
    return id;
}

// Makes a new proxy even for a number seen before, which matches the count per export.
// weak_from_this() is empty unless a shared_ptr owns the connection, hence Create.
std::shared_ptr<IDispatch> TRpcConnection::ImportObject(int id) {
    return std::make_shared<TDispatchProxy>(weak_from_this(), id);
}

std::shared_ptr<IDispatch> TRpcConnection::LentObject(int id) const {
    std::lock_guard lock(m_tableLock);
    const auto it = m_lent.find(id);
    return it == m_lent.end() ? nullptr : it->second.object;
}

// Queues the number and returns without m_callLock, so that dropping a proxy does not wait for a
// call under way on another thread.
void TRpcConnection::ReleaseRemote(int id) {
    std::lock_guard lock(m_releaseLock);
    m_releases.push_back(id);
}

// Callers hold m_callLock, which keeps these blocks out of another thread's exchange. The swap
// frees m_releaseLock before the sends. asFreeObject gets no answer, so nothing is read back.
void TRpcConnection::FlushReleases() {
    std::vector<int> ids;
    {
        std::lock_guard lock(m_releaseLock);
        ids.swap(m_releases);
    }
    for (int id : ids) {
        TVariantWriter w;
        w.WriteInteger(id);
        Send(TDataBlock::Call(asFreeObject, w.Take()));
    }
}

// --- calling ---

void TRpcConnection::Send(const TDataBlock& block) {
    m_transport->Send(block);
}

TDataBlock TRpcConnection::Call(const TDataBlock& request) {
    std::lock_guard guard(m_callLock);
    try {
        return CallLocked(request);
    } catch (const ERpcSessionEnded& e) {
        // The answer of a transport that cannot be told unasked (HTTP).
        m_endedByServer = true;
        m_endReason = e.Message();
        m_transport->Close();
        throw;
    }
}

// An asError answer throws but leaves the line usable. A timeout, a failed receive or a mismatched
// answer closes it, because a late block could otherwise be taken for the answer to the next call.
TDataBlock TRpcConnection::CallLocked(const TDataBlock& request) {
    if (!m_transport->IsConnected()) throw ERpcConnectionError(QStringLiteral("Нет соединения с сервером"));
    // Releases travel ahead of the request, so the other side has dropped those counts before it
    // runs the call.
    FlushReleases();
    Send(request);
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = m_options.callTimeoutMs;
    for (;;) {
        // The limit spans the whole call, callbacks included: with 30000 ms allowed and 12000
        // gone, Receive gets 18000. A limit of 0 or less leaves -1, a wait without end.
        int wait = -1;
        if (limit > 0) {
            const qint64 left = limit - clock.elapsed();
            if (left <= 0) {
                m_transport->Close();
                throw ERpcTimeoutError(
                    QStringLiteral("Превышено время ожидания ответа сервера (%1 мс)").arg(limit));
            }
            wait = int(left);
        }
        std::optional<TDataBlock> reply;
        try {
            reply = m_transport->Receive(wait);
        } catch (...) {
            m_transport->Close();
            throw;
        }
        if (!reply) continue;
        if (reply->IsResult()) {
            if (reply->Action() == asEnded) {
                // Told unasked: the answer to the call is still to come.
                TakeEndNotice(*reply);
                continue;
            }
            if (reply->Action() == asError) {
                TVariantReader r(reply->body);
                throw ERpcError(r.ReadString());
            }
            // The action is what ties an answer to its request. Nested calls finish innermost
            // first, so a different action means the two ends are out of step.
            if (reply->Action() != request.Action()) {
                m_transport->Close();
                Corrupt(QStringLiteral("ответ на другое действие"));
            }
            return std::move(*reply);
        }
        // A call from the other side while we wait: a callback on an object we lent.
        try {
            Interpret(*reply);
        } catch (...) {
            m_transport->Close();
            throw;
        }
    }
}

std::shared_ptr<IDispatch> TRpcConnection::CreateObject(const QString& classNameOrGuid) {
    TVariantWriter w;
    w.WriteVariant(Variant(classNameOrGuid));
    const TDataBlock reply = Call(TDataBlock::Call(asCreateObject, w.Take()));
    TVariantReader r(reply.body);
    const int id = r.ReadInteger();
    if (!r.AtEnd()) Corrupt(QStringLiteral("лишние данные"));
    return ImportObject(id);
}

QStringList TRpcConnection::GetServerList() {
    const TDataBlock reply = Call(TDataBlock::Call(asGetServers));
    TVariantReader r(reply.body);
    const Variant names = r.ReadVariant();
    QStringList list;
    if (names.IsArray() && names.DimCount() == 1)
        for (const Variant& n : names.ToVector())
            list << n.ToString();
    return list;
}

// --- serving ---

bool TRpcConnection::ServeOne(int waitMs) {
    // Held through the wait as well: a Call from another thread starts once this block is served
    // or waitMs has run out.
    std::lock_guard guard(m_callLock);
    try {
        FlushReleases();
        const std::optional<TDataBlock> block = m_transport->Receive(waitMs);
        if (!block) return false;
        if (block->IsResult()) Corrupt(QStringLiteral("ответ без вызова"));
        Interpret(*block);
        return true;
    } catch (...) {
        m_transport->Close();
        throw;
    }
}

// Failures of asInvoke escape to the caller, which closes the transport; asFreeObject is not
// answered; for other actions an exception becomes an asError answer and the line survives.
void TRpcConnection::Interpret(const TDataBlock& block) {
    std::lock_guard guard(m_callLock);
    if (block.Action() == asInvoke) return DoInvoke(block); // a failure here ends the connection
    if (block.Action() == asFreeObject) {
        TVariantReader r(block.body);
        const int id = r.ReadInteger();
        std::shared_ptr<IDispatch> gone; // released outside the table lock
        std::lock_guard lock(m_tableLock);
        const auto it = m_lent.find(id);
        if (it != m_lent.end() && --it->second.count <= 0) {
            gone = std::move(it->second.object);
            m_lent.erase(it);
        }
        return;
    }
    TDataBlock reply;
    try {
        reply = Serve(block);
    } catch (const std::exception& e) {
        TVariantWriter w;
        w.WriteVariant(Variant(ExcepInfoFromException(e).description));
        reply = TDataBlock::Result(asError, w.Take());
    }
    Send(reply);
}

TDataBlock TRpcConnection::Serve(const TDataBlock& block) {
    TVariantReader r(block.body, this, m_options.memoryBudget);
    TVariantWriter w(this);
    switch (block.Action()) {
    case asCreateObject: {
        const QString name = r.ReadString();
        if (!m_options.classes)
            throw ERpcError(QStringLiteral("Класс сервера не зарегистрирован: %1").arg(name));
        w.WriteInteger(ExportObject(m_options.classes->Create(name, m_options.registeredOnly)));
        break;
    }
    case asGetID: {
        const int id = r.ReadInteger();
        const int count = r.ReadInteger();
        // Bounds the count by the bytes left, at four a name, before anything is built: 40 bytes
        // admit at most 10 names. The 64-bit product cannot overflow as an int would.
        if (count < 0 || qint64(count) * 4 > r.Remaining()) Corrupt(QStringLiteral("неверное число имён"));
        r.Charge(qint64(count) * qint64(sizeof(QString) + sizeof(int)));
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << r.ReadString();
        const auto object = LentObject(id);
        if (!object) throw ERpcError(QStringLiteral("Объект сервера не найден: %1").arg(id));
        std::vector<int> ids;
        const HRESULT hr = object->GetIDsOfNames(names, ids);
        w.WriteInteger(hr);
        for (int i = 0; i < count; ++i)
            w.WriteInteger(i < int(ids.size()) ? ids[std::size_t(i)] : DISPID_UNKNOWN);
        break;
    }
    case asGetServers: {
        std::vector<Variant> names;
        if (m_options.classes)
            for (const QString& n : m_options.classes->ProgIds(m_options.registeredOnly))
                names.emplace_back(n);
        // Bounds are inclusive: three names give 0 to 2, and no names give 0 to -1, an empty
        // array.
        Variant list = Variant::CreateArray(0, int(names.size()) - 1, varOleStr);
        for (std::size_t i = 0; i < names.size(); ++i)
            list.SetElement(int(i), names[i]);
        w.WriteVariant(list);
        break;
    }
    default:
        throw ERpcError(QStringLiteral("Неизвестное действие блока данных: %1").arg(block.Action()));
    }
    if (!r.AtEnd()) Corrupt(QStringLiteral("лишние данные"));
    return TDataBlock::Result(block.Action(), w.Take());
}

// The answer has a fixed order: HRESULT, exception details for DISP_E_EXCEPTION, by-reference
// arguments last first, then the result if it was asked for. No field marks what follows, so both
// ends must change together.
void TRpcConnection::DoInvoke(const TDataBlock& block) {
    TVariantReader r(block.body, this, m_options.memoryBudget);
    const int objectId = r.ReadInteger();
    const int dispId = r.ReadInteger();
    const int flags = r.ReadInteger();
    const bool expectResult = r.ReadBoolean();
    const int argCount = r.ReadInteger();
    const int namedCount = r.ReadInteger();
    if (argCount < 0 || namedCount < 0 || namedCount > argCount || qint64(argCount) * 4 > r.Remaining())
        Corrupt(QStringLiteral("неверное число аргументов"));
    r.Charge(qint64(argCount) * qint64(sizeof(TDispArg)) + qint64(namedCount) * qint64(sizeof(int)));
    TDispParams params;
    for (int i = 0; i < namedCount; ++i)
        params.namedDispIds.push_back(r.ReadInteger());
    // The wire holds the arguments last first.
    params.args.resize(std::size_t(argCount));
    for (int i = argCount - 1; i >= 0; --i) {
        TDispArg& a = params.args[std::size_t(i)];
        a.value = r.ReadVariant(a.byRef, a.refType);
    }
    // The named ids were read in wire order, last first like the arguments, so 7, 5 becomes 5, 7
    // to match params.args.
    std::reverse(params.namedDispIds.begin(), params.namedDispIds.end());
    if (!r.AtEnd()) Corrupt(QStringLiteral("лишние данные"));
    // Holding the shared_ptr keeps the object alive through Invoke, during which a nested call may
    // take in an asFreeObject for it.
    const auto object = LentObject(objectId);
    if (!object) Corrupt(QStringLiteral("объект %1 не найден").arg(objectId));

    Variant result;
    TExcepInfo info;
    const HRESULT hr = object->Invoke(dispId, flags, params, expectResult ? &result : nullptr, info);
    TVariantWriter w(this);
    w.WriteInteger(hr);
    if (hr == DISP_E_EXCEPTION) {
        w.WriteInteger(info.scode);
        w.WriteVariant(Variant(info.description));
    }
    for (int i = argCount - 1; i >= 0; --i) {
        const TDispArg& a = params.args[std::size_t(i)];
        // By-value arguments send nothing back and no index is written, so the reader must know
        // from its own request which arguments were by reference.
        if (!a.byRef) continue;
        if (a.refType == varVariant)
            w.WriteVariantRef(a.value);
        else
            w.WriteTypedRef(a.value);
    }
    if (expectResult) w.WriteVariant(result);
    Send(TDataBlock::Result(asInvoke, w.Take()));
}
