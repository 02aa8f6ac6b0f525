// Real signals raised in the test process: kept when they come before the event loop runs, and
// delivered as the watcher's Qt signal on the loop.

#include "service/TerminationWatcher.h"
#include "service/ServiceError.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "pf_service_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(TerminationWatcher, SignalsAreKeptAndDeliveredOnTheEventLoop) {
    App();
    for (const int signal : {SIGTERM, SIGINT}) {
        TTerminationWatcher watcher;
        EXPECT_FALSE(watcher.Requested());
        EXPECT_THROW(TTerminationWatcher(), EServiceError); // one per process
        int delivered = 0;
        QObject::connect(&watcher, &TTerminationWatcher::TerminationRequested, [&](int s) {
            delivered = s;
            QCoreApplication::quit();
        });
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(watcher.Requested()); // before any event was processed
        EXPECT_EQ(watcher.Signal(), signal);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(delivered, signal);
    }
}

} // namespace
