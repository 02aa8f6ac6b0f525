#include "testing/ModalWindows.h"

#include "testing/JourneyRecord.h"
#include "testing/UserScreen.h"
#include "testing/UserSteps.h"
#include "testing/WindowLayoutCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace journey {

namespace {

// Steps armed and waiting for their window; the guard leaves a modal window alone while any is.
int& ArmedSteps() {
    static int armed = 0;
    return armed;
}

// Runs the step as a slot: nothing may leave it but a reported failure.
void RunStep(QWidget* window, const std::function<void(QWidget*)>& step) {
    QPointer<QWidget> guarded(window);
    CheckShownWindow(window);
    const bool failedBefore = ::testing::Test::HasFailure();
    bool threw = true;
    try {
        step(window);
        threw = false;
    } catch (const TStepFailed& failed) {
        ADD_FAILURE() << failed.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "исключение в окне «" << TitleOf(window).toStdString() << "»: " << e.what();
    }
    // A step that failed leaves its window: it is closed, so the call that waits for it returns.
    if (threw || (!failedBefore && ::testing::Test::HasFailure()))
        if (guarded && guarded->isVisible() && guarded == QApplication::activeModalWidget()) CloseWindow(guarded);
}

} // namespace

void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> step) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    ++ArmedSteps();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, find = std::move(find), step = std::move(step)] {
        QWidget* window = find();
        if (window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            --ArmedSteps();
            RunStep(window, step);
        } else if (clock->elapsed() > WindowWaitMs) {
            timer->stop();
            timer->deleteLater();
            --ArmedSteps();
            ADD_FAILURE() << "окно не появилось за " << WindowWaitMs / 1000 << " с";
        }
    });
    timer->start(10);
}

void WhenModal(std::function<void(QWidget*)> step) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    WhenShown(
        [before]() -> QWidget* {
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal != before.data() ? modal : nullptr;
        },
        std::move(step));
}

void InModal(std::function<void(QWidget*)> step, const std::function<void()>& action) {
    auto ran = std::make_shared<bool>(false);
    WhenModal([ran, step = std::move(step)](QWidget* window) {
        *ran = true;
        step(window);
    });
    action();
    if (!*ran && !WaitUntil([&] { return *ran; }))
        Fail(QStringLiteral("Окно не появилось"), ActiveWindow());
}

QString BoxText(QWidget* box) {
    QStringList lines;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->isVisibleTo(box) && !label->text().isEmpty()) lines << label->text();
    return lines.join(u'\n');
}

QString AnswerBox(const QString& button, const std::function<void()>& action) {
    QString text;
    InModal(
        [&text, button](QWidget* box) {
            text = BoxText(box);
            Press(box, button);
        },
        action);
    return text;
}

void CloseWindow(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

namespace {

class ModalWatch : public QObject {
public:
    ModalWatch() {
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start(100);
    }

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || ArmedSteps() > 0) {
            m_window = nullptr;
            return;
        }
        if (modal != m_window) {
            m_window = modal;
            m_clock.start();
            return;
        }
        if (m_clock.elapsed() < ModalGraceMs) return;
        ADD_FAILURE() << "Неожиданное окно «" << TitleOf(modal).toStdString()
                      << "»: " << VisibleTexts(modal).join(QStringLiteral(" · ")).toStdString();
        SaveShots(QStringLiteral("unexpected"));
        m_window = nullptr;
        CloseWindow(modal);
    }

    QTimer m_timer;
    QPointer<QWidget> m_window;
    QElapsedTimer m_clock;
};

ModalWatch*& Watch() {
    static ModalWatch* watch = nullptr;
    return watch;
}

} // namespace

ModalGuard::ModalGuard() {
    Watch() = new ModalWatch;
}

ModalGuard::~ModalGuard() {
    delete Watch();
    Watch() = nullptr;
}

} // namespace journey
