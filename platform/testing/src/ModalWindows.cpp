#include "testing/ModalWindows.h"

#include "testing/JourneyRecord.h"
#include "testing/UserScreen.h"
#include "testing/UserSteps.h"
#include "testing/WindowLayoutCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>
#include <exception>
#include <memory>

namespace journey {

namespace {

// Steps armed and waiting for their window; the guard leaves a modal window alone while any is.
int& ArmedSteps() {
    static int armed = 0;
    return armed;
}

// The windows steps are acting on now: the guard leaves them to their steps (a window shown over
// one of them is watched as any other).
QList<QPointer<QWidget>>& HandledWindows() {
    static QList<QPointer<QWidget>> windows;
    return windows;
}

// Runs the step as a slot: nothing may leave it but a reported failure.
void RunStep(QWidget* window, const std::function<void(QWidget*)>& step) {
    QPointer<QWidget> guarded(window);
    HandledWindows().append(guarded);
    const auto handled = qScopeGuard([] { HandledWindows().removeLast(); });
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

namespace {

// The waiting step's timer, which a caller that no longer waits for the window stops.
QTimer* Arm(std::function<QWidget*()> find, std::function<void(QWidget*)> step);

} // namespace

void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> step) {
    Arm(std::move(find), std::move(step));
}

namespace {

// Stops a waiting step once: its window came, its time ran out, or its caller gave up on it.
void Disarm(QTimer* timer) {
    if (!timer || !timer->property("armed").toBool()) return;
    timer->setProperty("armed", false);
    timer->stop();
    timer->deleteLater();
    --ArmedSteps();
}

QTimer* Arm(std::function<QWidget*()> find, std::function<void(QWidget*)> step) {
    auto* timer = new QTimer;
    timer->setProperty("armed", true);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    ++ArmedSteps();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, find = std::move(find), step = std::move(step)] {
        QWidget* window = find();
        if (window && window->isVisible()) {
            Disarm(timer);
            RunStep(window, step);
        } else if (clock->elapsed() > WindowWaitMs) {
            Disarm(timer);
            ADD_FAILURE() << "окно не появилось за " << WindowWaitMs / 1000 << " с";
        }
    });
    timer->start(10);
    return timer;
}

// A step whose action fails stops waiting: the step may refer to the caller's locals, which
// are gone once the failure has left the caller.
struct DisarmOnThrow {
    QPointer<QTimer>& waiting;
    ~DisarmOnThrow() {
        if (std::uncaught_exceptions() > 0) Disarm(waiting);
    }
};

std::function<QWidget*()> NextModal() {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    return [before]() -> QWidget* {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal != before.data() ? modal : nullptr;
    };
}

} // namespace

void WhenModal(std::function<void(QWidget*)> step) {
    WhenShown(NextModal(), std::move(step));
}

void InModal(std::function<void(QWidget*)> step, const std::function<void()>& action) {
    auto ran = std::make_shared<bool>(false);
    QPointer<QTimer> waiting = Arm(NextModal(), [ran, step = std::move(step)](QWidget* window) {
        *ran = true;
        step(window);
    });
    const DisarmOnThrow guard{waiting};
    action();
    // The window comes while the action runs, or soon after it (a window shown from a queued
    // call); an action that shows none is not waited on for long.
    if (!*ran && !WaitUntil([&] { return *ran; }, ModalGraceMs)) {
        Disarm(waiting);
        Fail(QStringLiteral("Окно не появилось"), ActiveWindow());
    }
}

bool AnswerIfAsked(const QString& button, const std::function<void()>& action) {
    auto asked = std::make_shared<bool>(false);
    QPointer<QTimer> waiting = Arm(NextModal(), [asked, button](QWidget* box) {
        *asked = true;
        Press(box, button);
    });
    const DisarmOnThrow guard{waiting};
    action();
    Disarm(waiting);
    return *asked;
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

void AnswerFileDialog(QWidget* window, const QString& path, const QString& type) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) Fail(QStringLiteral("Это не окно выбора файла"), window);
    if (!type.isEmpty()) {
        QString chosen;
        for (const QString& filter : dialog->nameFilters())
            if (filter.contains(type, Qt::CaseInsensitive)) {
                chosen = filter;
                break;
            }
        if (chosen.isEmpty())
            Fail(QStringLiteral("Нет типа файла «%1». Типы: %2").arg(type, dialog->nameFilters().join(QStringLiteral("; "))),
                 window);
        dialog->selectNameFilter(chosen);
        Q_EMIT dialog->filterSelected(chosen);
    }
    dialog->selectFile(path);
    QCoreApplication::processEvents();
    // Its accepting button ("Сохранить", "Открыть"), whatever the language of its texts.
    for (QDialogButtonBox* buttons : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                if (!button->isEnabled()) Fail(QStringLiteral("Кнопка «%1» недоступна").arg(Plain(button->text())), window);
                button->click();
                QCoreApplication::processEvents();
                return;
            }
    Fail(QStringLiteral("У окна выбора файла нет кнопки согласия"), window);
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
        if (!modal || !modal->isVisible() || ArmedSteps() > 0 || HandledWindows().contains(modal)) {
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
