#pragma once
// What one client address may hold of a server: its connections, and of those the ones that
// have not logged in yet; for the HTTP channel the same for its sessions. Shared by the
// listeners of one server, so that an address cannot take more by knocking on several ports.
// A limit of 0 or less is no limit. Safe to use from any thread. An address is judged by its
// network (RpcPeerKey): one IPv6 /64 is one client address, since its owner has all of it.
//
// A slot is taken when a connection (or session) is admitted and counts as not logged in until
// its holder says otherwise; it is given back when the slot goes.

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <memory>
#include <mutex>

class TRpcPeerLimits;

// One admitted connection or session of an address.
class TRpcPeerSlot {
public:
    TRpcPeerSlot() = default;
    TRpcPeerSlot(TRpcPeerSlot&& other) noexcept { *this = std::move(other); }
    TRpcPeerSlot& operator=(TRpcPeerSlot&& other) noexcept;
    ~TRpcPeerSlot() { Release(); }

    // The holder logged in (no longer counts against the pending limit) or out again.
    void SetLoggedIn(bool loggedIn);
    void Release() noexcept;
    bool IsHeld() const noexcept { return m_owner != nullptr; }

private:
    friend class TRpcPeerLimits;
    TRpcPeerSlot(std::shared_ptr<TRpcPeerLimits> owner, int table, QString key) noexcept
        : m_owner(std::move(owner)), m_table(table), m_key(std::move(key)) {}
    std::shared_ptr<TRpcPeerLimits> m_owner;
    int m_table = 0;
    QString m_key;
    bool m_loggedIn = false;
};

class TRpcPeerLimits : public std::enable_shared_from_this<TRpcPeerLimits> {
public:
    // `maxHeld`: connections (sessions) of one address at once; `maxPending`: of them, not
    // logged in.
    TRpcPeerLimits(int maxHeld, int maxPending) : m_maxHeld(maxHeld), m_maxPending(maxPending) {}

    enum class TKind { Connection = 0, Session = 1 };

    // A slot for `address`; empty, and `refusal` holding what the client is told, when the
    // address is at one of its limits. An address that is null (a caller in the process) is
    // never counted.
    TRpcPeerSlot Admit(TKind kind, const QHostAddress& address, QString& refusal);
    // A refusal of that address is being answered (true), or not when one already is: a
    // refused address gets one answer at a time, so that it cannot keep busy the few threads
    // that answer refusals. EndRefusal gives it back.
    bool BeginRefusal(const QHostAddress& address);
    void EndRefusal(const QHostAddress& address);

    // What the address holds now (for tests and the log).
    int Held(TKind kind, const QHostAddress& address) const;
    int Pending(TKind kind, const QHostAddress& address) const;
    int MaxHeld() const noexcept { return m_maxHeld; }
    int MaxPending() const noexcept { return m_maxPending; }

private:
    friend class TRpcPeerSlot;
    struct TCount {
        int held = 0;
        int pending = 0;
    };
    void Change(int table, const QString& key, int held, int pending);
    static QString Key(const QHostAddress& address);

    const int m_maxHeld;
    const int m_maxPending;
    mutable std::mutex m_lock; // guards m_tables and m_refusing
    QHash<QString, TCount> m_tables[2];
    QHash<QString, int> m_refusing;
};

// What an address counts as: an IPv4 address as itself (also when a dual-stack listener saw it
// mapped), an IPv6 address by its /64 prefix ("2001:db8:1:2::/64"); empty for a null address.
QString RpcPeerKey(const QHostAddress& address);

// What a client beyond the limits of its address is told (an IPv4 address in its own form, also
// when a dual-stack listener saw it mapped).
QString PeerBusyText(const QHostAddress& address, bool pending, int limit);
