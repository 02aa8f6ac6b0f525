#pragma once
// A test of the real ServerHost on the demo site: the program's application object, the site
// installed with the passwords below, connections to its port, the server's output shown when
// the test failed, and the server stopped after it.

#include "support/ServerProcess.h"

#include <rpc/RpcConnection.h>

#include <gtest/gtest.h>
#include <memory>

class DemoSiteTest : public ::testing::Test {
protected:
    static const QString AdminPassword;  // of "admin"
    static const QString SellerPassword; // of "ivanova"

    void SetUp() override;
    void TearDown() override;
    // A new connection to `port`: TLS that trusts the site's certificate, or with `plain` bare
    // TCP (the listener runs with TlsPlain=1). Calls may take long: a sanitized server on a
    // busy machine.
    std::shared_ptr<TRpcConnection> Dial(bool plain = false) const;

    TServerProcess site;
    quint16 port = 0;
};
