/*
 * Takes the pictures of windows that a test leaves behind and runs steps whose failure is
 * expected. A listener notes each test's name and asks for shots on a failed result; a step that
 * throws TStepFailed asks for them directly, so both routes meet in SaveFailureShots, where one
 * flag allows one set per test. KnownFault raises a depth that silences that function while its
 * steps run, then takes its own shots under another suffix. The application factory must be set
 * before MakeApplication runs.
 */
#include "testing/JourneyRecord.h"

#include "testing/UserScreen.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <iostream>

namespace journey {

namespace {

// The running test's name, noted as it starts: a listener that hears a failure runs under
// GoogleTest's own lock, where asking for the current test would wait for ever.
QString& RunningTest() {
    static QString name = QStringLiteral("journey");
    return name;
}

QString TestName() {
    return RunningTest();
}

// A counter and not a flag, so a KnownFault nested in another leaves the outer one's silence in
// place when it ends.
int& KnownFaultDepth() {
    static int depth = 0;
    return depth;
}

bool& FailureShotsTaken() {
    static bool taken = false;
    return taken;
}

class ShotsOnFailure : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override {
        FailureShotsTaken() = false;
        // Parameterised tests carry "/" in their names.
        RunningTest() = QString(QString::fromUtf8(test.test_suite_name()) + u'.' + QString::fromUtf8(test.name()))
                            .replace(u'/', u'_');
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed()) SaveFailureShots();
    }
};

} // namespace

QString ShotsFolder() {
    QString folder = qEnvironmentVariable("VORNA_JOURNEY_SHOTS");
#ifdef VORNA_JOURNEY_SHOTS_DIR
    if (folder.isEmpty()) folder = QStringLiteral(VORNA_JOURNEY_SHOTS_DIR);
#endif
    if (folder.isEmpty()) folder = QDir::current().filePath(QStringLiteral("journey-shots"));
    QDir().mkpath(folder);
    return folder;
}

QStringList SaveShots(const QString& suffix) {
    QStringList files;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return files;
    QList<QWidget*> windows;
    // The modal window goes first because only three windows are saved.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) windows << modal;
    for (QWidget* w : VisibleWindows())
        if (!windows.contains(w) && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) windows << w;
    const QString base = QDir(ShotsFolder()).filePath(TestName() + (suffix.isEmpty() ? QString() : u'-' + suffix));
    int number = 1;
    // The number carries on from window to window and skips files already there: with no old
    // files, two windows give "name.png" and "name-2.png". The search gives up at 99, and that
    // file is then overwritten.
    for (QWidget* window : windows.mid(0, 3)) {
        QString file;
        do {
            file = base + (number > 1 ? QStringLiteral("-%1").arg(number) : QString()) + QStringLiteral(".png");
            ++number;
        } while (QFile::exists(file) && number < 100);
        if (window->grab().save(file)) {
            files << file;
            std::cout << "Снимок окна «" << TitleOf(window).toStdString() << "»: " << file.toStdString() << std::endl;
        }
    }
    return files;
}

void SaveFailureShots() {
    if (FailureShotsTaken() || KnownFaultDepth() > 0) return;
    // Set before the grabbing, so a failure raised while a window paints itself does not start a
    // second round.
    FailureShotsTaken() = true;
    SaveShots();
}

// Passes only while the steps still fail: their failures on this thread are gathered in an array
// instead of reaching the test, and an empty array is itself a failure.
void KnownFault(int issue, const QString& fault, const std::function<void()>& steps) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Its failures are known: the shots of the test's first failure wait for a real one.
        ++KnownFaultDepth();
        const auto leave = qScopeGuard([] { --KnownFaultDepth(); });
        try {
            steps();
        } catch (const std::exception& e) {
            // Still inside the reporter's scope, so an exception counts as the known fault showing
            // itself.
            ADD_FAILURE() << e.what();
        }
    }
    if (failures.size() == 0) {
        ADD_FAILURE() << "Известная ошибка (задача " << issue << ") больше не проявляется: «" << fault.toStdString()
                      << "». Снимите отметку KnownFault.";
        return;
    }
    const ::testing::TestPartResult& first = failures.GetTestPartResult(0);
    std::cout << "[ИЗВЕСТНАЯ ОШИБКА] задача " << issue << ": " << fault.toStdString() << "\n    "
              << (first.file_name() ? first.file_name() : "") << ':' << first.line_number() << ": "
              << first.message() << std::endl;
    // Calls SaveShots directly, which leaves the test's one set of failure shots unused for a
    // later real failure.
    SaveShots(QStringLiteral("known-%1").arg(issue));
    ::testing::Test::RecordProperty("known_fault_" + std::to_string(issue), fault.toStdString());
}

namespace {

ApplicationFactory& Factory() {
    static ApplicationFactory factory = nullptr;
    return factory;
}

} // namespace

void SetApplicationFactory(ApplicationFactory factory) {
    Factory() = factory;
}

// The caller owns the result.
QApplication* MakeApplication(int& argc, char** argv) {
    return Factory() ? Factory()(argc, argv) : new QApplication(argc, argv);
}

// GoogleTest's listener list takes ownership of the listener.
void InstallFailureShots() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShotsOnFailure);
}

} // namespace journey
