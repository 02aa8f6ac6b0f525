#pragma once
// What a journey leaves behind when it fails, and the faults it is known to meet.
//
// Screenshots: at a journey's first failure the windows the user would have seen (the active
// window, and a modal window over it) are saved as PNG files in the shots folder, named after the
// test ("Seller.PricesAndReceipts.png", "...-2.png"), and the failure's output names them. The
// folder is the build folder's "journey-shots", or VORNA_JOURNEY_SHOTS.
//
// Known faults: a stretch of a journey that fails today because of a fault an open issue mends
// runs inside KnownFault. Its failures are kept from failing the test and listed in the output
// as that issue's; when the stretch passes, the test fails, saying the mark is to go (the issue
// landed). Nothing is skipped silently.

#include <QString>
#include <QStringList>
#include <functional>

class QApplication;
class QWidget;

namespace journey {

// The folder screenshots go to (made when missing).
QString ShotsFolder();
// Saves the windows the user sees now, named after the running test and `suffix`; the files.
QStringList SaveShots(const QString& suffix = QString());

// The screenshots of a test's first failure: taken once per test, whichever comes first of a
// failed step (TStepFailed) and a failed assertion.
void SaveFailureShots();

// Runs `steps`, which fail today because of `fault`, mended by the issue `issue`. See above.
void KnownFault(int issue, const QString& fault, const std::function<void()>& steps);

// The application object a journey's program makes: the program's own (its error handling, its
// settings), set by the journey's support before main() runs; a plain QApplication without one.
using ApplicationFactory = QApplication* (*)(int& argc, char** argv);
void SetApplicationFactory(ApplicationFactory factory);
QApplication* MakeApplication(int& argc, char** argv);

// Installs the listener that takes the screenshots at a test's first failure (the journeys'
// main does).
void InstallFailureShots();

} // namespace journey
