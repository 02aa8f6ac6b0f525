/*
 * Counts, per client address and kind, the slots held and those not yet logged in, and refuses new
 * ones past either limit. Admit raises both counts and returns a slot; the slot lowers the pending
 * count at login and the held count on release, both through Change. The tables and the refusal
 * marks share one lock.
 */
#include "rpc/PeerLimits.h"

TRpcPeerSlot& TRpcPeerSlot::operator=(TRpcPeerSlot&& other) noexcept {
    if (this != &other) {
        // The slot held so far must be given back first, or its count would stay raised for good.
        Release();
        m_owner = std::move(other.m_owner);
        m_table = other.m_table;
        m_key = std::move(other.m_key);
        m_loggedIn = std::exchange(other.m_loggedIn, false);
    }
    return *this;
}

void TRpcPeerSlot::SetLoggedIn(bool loggedIn) {
    // A repeated call changes nothing, so each login is counted once.
    if (!m_owner || loggedIn == m_loggedIn) return;
    m_loggedIn = loggedIn;
    m_owner->Change(m_table, m_key, 0, loggedIn ? -1 : 1);
}

void TRpcPeerSlot::Release() noexcept {
    if (!m_owner) return;
    // A logged-in slot has already left the pending count, so only the held count drops.
    m_owner->Change(m_table, m_key, -1, m_loggedIn ? 0 : -1);
    m_owner.reset();
    m_loggedIn = false;
}

QString RpcPeerKey(const QHostAddress& address) {
    if (address.isNull()) return QString();
    // An IPv4 client of a dual-stack listener is the same client as on an IPv4 one.
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) return QHostAddress(ip4).toString();
    Q_IPV6ADDR network = address.toIPv6Address();
    // Clears the last 8 of 16 bytes, so that all hosts of one /64 network share a key and its
    // limits.
    for (int i = 8; i < 16; ++i)
        network[i] = 0;
    return QHostAddress(network).toString() + QStringLiteral("/64");
}

QString TRpcPeerLimits::Key(const QHostAddress& address) {
    return RpcPeerKey(address);
}

TRpcPeerSlot TRpcPeerLimits::Admit(TKind kind, const QHostAddress& address, QString& refusal) {
    const int table = int(kind);
    // A client without an address gets a slot with an empty key, which Change ignores.
    if (address.isNull()) return TRpcPeerSlot(shared_from_this(), table, QString());
    const QString key = Key(address);
    std::lock_guard guard(m_lock);
    TCount& count = m_tables[table][key];
    // A limit of zero or less is off. With a limit of 3, a client holding 2 is admitted and the
    // next one is refused.
    if (m_maxHeld > 0 && count.held >= m_maxHeld) {
        refusal = PeerBusyText(address, false, m_maxHeld);
    } else if (m_maxPending > 0 && count.pending >= m_maxPending) {
        refusal = PeerBusyText(address, true, m_maxPending);
    } else {
        ++count.held;
        ++count.pending;
        return TRpcPeerSlot(shared_from_this(), table, key);
    }
    // The lookup above inserted an entry if there was none; a refusal must not leave an empty one
    // behind.
    if (count.held == 0) m_tables[table].remove(key);
    return {};
}

void TRpcPeerLimits::Change(int table, const QString& key, int held, int pending) {
    if (key.isEmpty()) return;
    std::lock_guard guard(m_lock);
    const auto it = m_tables[table].find(key);
    if (it == m_tables[table].end()) return;
    it->held += held;
    it->pending += pending;
    if (it->held <= 0) m_tables[table].erase(it);
}

bool TRpcPeerLimits::BeginRefusal(const QHostAddress& address) {
    if (address.isNull()) return true;
    std::lock_guard guard(m_lock);
    int& refusing = m_refusing[Key(address)];
    // One refusal at a time per key. Only a caller that got true may call EndRefusal, or it would
    // clear another's mark.
    if (refusing > 0) return false;
    ++refusing;
    return true;
}

void TRpcPeerLimits::EndRefusal(const QHostAddress& address) {
    if (address.isNull()) return;
    std::lock_guard guard(m_lock);
    const auto it = m_refusing.find(Key(address));
    if (it != m_refusing.end() && --*it <= 0) m_refusing.erase(it);
}

int TRpcPeerLimits::Held(TKind kind, const QHostAddress& address) const {
    std::lock_guard guard(m_lock);
    // value() answers zero counts for an unknown key without inserting it.
    return m_tables[int(kind)].value(Key(address)).held;
}

int TRpcPeerLimits::Pending(TKind kind, const QHostAddress& address) const {
    std::lock_guard guard(m_lock);
    return m_tables[int(kind)].value(Key(address)).pending;
}

QString PeerBusyText(const QHostAddress& address, bool pending, int limit) {
    return (pending ? QStringLiteral("Сервер перегружен: с адреса %1 открыто наибольшее число подключений, "
                                     "ещё не выполнивших вход в систему (%2). Повторите попытку позже")
                    : QStringLiteral("Сервер перегружен: с адреса %1 открыто наибольшее число подключений "
                                     "(%2). Повторите попытку позже"))
        .arg(RpcPeerKey(address))
        .arg(limit);
}
