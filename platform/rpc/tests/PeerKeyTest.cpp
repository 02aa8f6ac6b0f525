// What an address counts as against the limits per address: an IPv4 address as itself, also when
// a dual-stack listener saw it mapped, and an IPv6 address by its /64 network, since whoever has
// one address of a /64 has all of it.

#include "rpc/PeerLimits.h"

#include <gtest/gtest.h>

namespace {

QHostAddress A(const char* text) {
    return QHostAddress(QString::fromLatin1(text));
}

TEST(PeerKey, IPv4ByAddressIPv6ByItsNetwork) {
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:10.1.2.3", "10.1.2.3"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RpcPeerKey(A(c.address)), QString::fromLatin1(c.key)) << c.address;
    EXPECT_TRUE(RpcPeerKey(QHostAddress()).isEmpty());
}

// Addresses of one /64 share its limit; the next /64 has its own.
TEST(PeerKey, OneNetworkSharesItsLimits) {
    auto limits = std::make_shared<TRpcPeerLimits>(2, 0);
    QString refusal;
    TRpcPeerSlot first = limits->Admit(TRpcPeerLimits::TKind::Connection, A("2001:db8:0:7::1"), refusal);
    TRpcPeerSlot second = limits->Admit(TRpcPeerLimits::TKind::Connection, A("2001:db8:0:7::2"), refusal);
    EXPECT_TRUE(first.IsHeld() && second.IsHeld());
    TRpcPeerSlot third = limits->Admit(TRpcPeerLimits::TKind::Connection, A("2001:db8:0:7:abcd::3"), refusal);
    EXPECT_FALSE(third.IsHeld());
    EXPECT_TRUE(refusal.contains(QStringLiteral("2001:db8:0:7::/64"))) << refusal.toStdString();
    refusal.clear();
    TRpcPeerSlot other = limits->Admit(TRpcPeerLimits::TKind::Connection, A("2001:db8:0:8::1"), refusal);
    EXPECT_TRUE(other.IsHeld()) << refusal.toStdString();
}

} // namespace
