// The main() of a journey: the program's application object (SetApplicationFactory), the
// offscreen platform with one screen of 1024x768 (the smallest a
// user of the console has), the order of windows noted, a screenshot at a test's first failure,
// every window's layout checked as it shows, and modal windows that no step expects failed and
// closed instead of waiting for the test's time-out.

#include "testing/JourneyRecord.h"
#include "testing/ModalWindows.h"
#include "testing/UserScreen.h"
#include "testing/WindowLayoutCheck.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv) {
    QTemporaryDir screens;
    const QString config = screens.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!screens.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "journey", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                   R"( "logicalDpi": 96}]})") <= 0)
        return 2;
    file.close();
    qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(config).toLocal8Bit());
    const std::unique_ptr<QApplication> app(journey::MakeApplication(argc, argv));
    ::testing::InitGoogleTest(&argc, argv);
    journey::TrackWindows();
    journey::InstallFailureShots();
    journey::ModalGuard modals;
    journey::LayoutWatch layouts;
    return RUN_ALL_TESTS();
}
