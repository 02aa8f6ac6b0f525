// The demo site's installer gives a site installed before the messenger its settings: the
// server's message queue and the console's plug-in, once, whatever else the files hold.

#include "support/ServerProcess.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(DemoSiteMessenger, AnOlderSiteGetsTheQueueAndThePlugInOnce) {
    TServerProcess site;
    site.InstallDemo(QStringLiteral("admin-1"), QStringLiteral("продавец-1"));
    const QString server = QString::fromUtf8(site.Read(QStringLiteral("Bin/ServerHost.ini")));
    EXPECT_EQ(server.count(QStringLiteral("Messenger=libDemoShop.so")), 1);
    // Among the site's plug-ins, whichever others it lists.
    const QRegularExpression messengerPlugin(QStringLiteral("^\\[Plugins\\]\\n(?:[^\\[\\n].*\\n)*libvorna_messenger\\.so$"),
                                             QRegularExpression::MultilineOption);
    EXPECT_TRUE(messengerPlugin.match(QString::fromUtf8(site.Read(QStringLiteral("Bin/Cockpit.ini")))).hasMatch());

    // As an older site had them: no queue, no plug-ins, a line of the user's own.
    QString older = server;
    older.remove(QRegularExpression(QStringLiteral("^Messenger=.*\\n"), QRegularExpression::MultilineOption));
    site.Write(QStringLiteral("Bin/ServerHost.ini"), older.toUtf8());
    site.Write(QStringLiteral("Bin/Cockpit.ini"), "[MAIN]\nICQTiming=5\n");
    for (int run = 0; run < 2; ++run) {
        site.InstallDemo(QStringLiteral("admin-1"), QStringLiteral("продавец-1"));
        EXPECT_EQ(QString::fromUtf8(site.Read(QStringLiteral("Bin/ServerHost.ini")))
                      .count(QStringLiteral("Messenger=libDemoShop.so")),
                  1);
        // The user's line kept, the plug-in listed once (other lists the installer completes follow).
        const QByteArray console = site.Read(QStringLiteral("Bin/Cockpit.ini"));
        EXPECT_TRUE(console.startsWith("[MAIN]\nICQTiming=5\n[Plugins]\nlibvorna_messenger.so\n")) << console.toStdString();
        EXPECT_EQ(console.count("libvorna_messenger.so"), 1) << console.toStdString();
    }
    // The server starts on the completed site.
    EXPECT_GT(site.StartOnFreePort(), 0) << site.Ended().err.toStdString();
}

} // namespace
