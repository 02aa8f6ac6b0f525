#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Always the offscreen platform; a test that starts a copy of itself may give that platform
    // its options (such as a screen of a chosen size).
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
