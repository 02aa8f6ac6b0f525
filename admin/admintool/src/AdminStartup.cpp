/*
 * Takes the program from its instance lock to the end of the main window's event loop.
 * RunAdminTool gets the lock, listens for later starts, builds the site, shows warnings, passes
 * through AdminLogin and opens the window; a stage that cannot go on returns an exit code.
 * ShowError and ShowWarning write to the standard error first and open a box only when there is a
 * screen. The lock, the listener and the site are locals, so each return frees them in reverse
 * order, the lock last.
 */
#include "AdminStartup.h"

#include "AdminSite.h"
#include "AdminToolLog.h"
#include "QzNumerator.h"
#include "fmUserMgr.h"

#include <coreui/QzDialogs.h>
#include <service/InstanceLock.h>
#include <service/ShowChannel.h>
#include <srvcore/QzAppServerSecurity.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace {

constexpr int ShowRequestTimeoutMs = 5000;

bool ScreenSeen() {
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

void Tell(const QString& text) {
    std::fputs(qUtf8Printable(QStringLiteral("AdminTool: ") + text + u'\n'), stderr);
    std::fflush(stderr);
}

void ShowError(const QString& text) {
    Tell(text);
    if (ScreenSeen()) ErrorMsg(text);
}

void ShowWarning(const QString& text) {
    Tell(text);
    if (ScreenSeen()) WarningMsg(text);
}

// Runs in the first instance when a second start asks for it. Qt counts a minimized window as
// visible, so it passes the check and is restored before being raised; hidden windows stay hidden.
void BringWindowsForward() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    }
    Tell(QStringLiteral("повторный запуск: окно программы показано"));
}

} // namespace

bool AdminLogin(TQzAppServerSecurity& security, const TLoginPrompt& prompt) {
    // Declared outside the loop so that a retry offers the last name typed, while the password
    // starts empty each time.
    QString name;
    for (;;) {
        QString password;
        if (!prompt(AdminToolTitle, name, password)) return false;
        TGUID userID;
        int weight = 0;
        Variant profile;
        QString error;
        QString hint;
        const bool passed = security.CheckUser(name, password, userID, weight, profile, error, hint);
        // Overwritten right after the check, before a box can hold the loop waiting for an answer.
        password.fill(u'\0');
        if (passed && security.IsAdmin(userID)) return true;
        // A correct password is not enough: a user who passes CheckUser but not IsAdmin gets this
        // program's own text, since the check itself reported no error.
        const QString text = passed ? SNotAdministrator.arg(name) : error;
        qCInfo(lcAdminTool) << "Login refused for" << name;
        if (!WarningYesNoMsg(text + QStringLiteral("\n\rПопытаться еще раз ?"), btYes)) return false;
    }
}

int RunAdminTool(const TLoginPrompt& prompt) {
    QApplication::setApplicationDisplayName(AdminToolTitle);
    TInstanceLock lock(AdminToolInstanceName);
    // Both starts derive the socket name from the same instance name and runtime folder, which is
    // how the second finds the first.
    const QString showSocket = InstanceShowSocketName(AdminToolInstanceName, TInstanceLock::RuntimeFolder());
    try {
        if (lock.Acquire() == TInstanceLockState::HeldElsewhere) {
            ShowWarning(SSecondStart);
            QString reason;
            if (!AskRunningInstanceToShow(showSocket, ShowRequestTimeoutMs, reason))
                Tell(QStringLiteral("показать окно запущенной программы не удалось: ") + reason);
            return ecAlreadyRunning;
        }
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
        return ecUnusable;
    }
    // Made only once the lock is held, so a second start never listens on the name it has to call.
    // Failing to listen is not fatal: the program runs on, and only the coming forward is lost.
    TInstanceShowListener listener(BringWindowsForward);
    if (QString reason; !listener.Listen(showSocket, reason))
        Tell(QStringLiteral("повторный запуск не сможет показать окно: ") + reason);

    // Held by pointer so that construction can sit inside the try block while the site lives until
    // the function returns.
    std::unique_ptr<TAdminSite> site;
    try {
        site = std::make_unique<TAdminSite>();
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
        return ecUnusable;
    }
    for (const QString& warning : site->Numerator().Warnings())
        ShowWarning(warning);
    if (ApplicationServerRunning()) ShowWarning(SServerRunningAtStart);
    if (!AdminLogin(site->Security(), prompt)) return ecNormal;

    TfmUserManager window(*site);
    window.showMaximized();
    // Ends the event loop however the dialog finishes, by acceptance or rejection.
    QObject::connect(&window, &QDialog::finished, qApp, &QCoreApplication::quit);
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    return ecNormal;
}
