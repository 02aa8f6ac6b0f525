/*
 * Prepares a demo site for each test and ends it afterwards. SetUp installs the site but does not
 * start it, so a test must start the server and set `port` before it calls Dial.
 */
#include "support/DemoSiteTest.h"

#include <rpc/SocketChannel.h>

#include <QCoreApplication>
#include <iostream>

namespace {

QCoreApplication& App() {
    if (QCoreApplication* running = QCoreApplication::instance()) return *running;
    // Static, since QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "serverhost_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

const QString DemoSiteTest::AdminPassword = QStringLiteral("admin-1");
const QString DemoSiteTest::SellerPassword = QStringLiteral("продавец-1");

void DemoSiteTest::SetUp() {
    App();
    site.InstallDemo(AdminPassword, SellerPassword);
}

void DemoSiteTest::TearDown() {
    // Printed before Stop, so what the server says during that call is not shown.
    if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    site.Stop();
}

std::shared_ptr<TRpcConnection> DemoSiteTest::Dial(bool plain) const {
    TSocketChannelSettings c;
    c.host = plain ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost");
    c.port = port;
    c.tls.plain = plain;
    if (!plain) c.tls.caCertificatesFile = site.Path(QStringLiteral("Bin/ServerHost.crt"));
    TRpcConnectionOptions options;
    options.callTimeoutMs = 300000;
    return ConnectSocket(c, options);
}
