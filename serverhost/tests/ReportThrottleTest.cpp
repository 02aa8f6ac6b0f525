// Error reports of one user: a burst goes, then one per interval; users are counted apart.

#include "ReportThrottle.h"

#include <gtest/gtest.h>

TEST(ReportThrottle, ABurstThenOnePerInterval) {
    TReportThrottle throttle;
    const QString user = QStringLiteral("{A}");
    for (int i = 0; i < TReportThrottle::ReportBurst; ++i)
        EXPECT_TRUE(throttle.Allow(user, 1000)) << i;
    EXPECT_FALSE(throttle.Allow(user, 1000));
    EXPECT_TRUE(throttle.Allow(QStringLiteral("{B}"), 1000));
    EXPECT_FALSE(throttle.Allow(user, 1000 + TReportThrottle::ReportIntervalMs / 2));
    EXPECT_TRUE(throttle.Allow(user, 1000 + TReportThrottle::ReportIntervalMs));
    EXPECT_FALSE(throttle.Allow(user, 1000 + TReportThrottle::ReportIntervalMs));
    // A clock that seems to go back refills nothing.
    EXPECT_FALSE(throttle.Allow(user, 0));
}
