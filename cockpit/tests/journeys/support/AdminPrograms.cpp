/*
 * Runs an administration program inside the test process, with its user's steps queued ahead of
 * the blocking start call, because nothing after that call runs until the program returns. It also
 * sets up the environment in which the server installs itself as a service.
 */
#include "support/AdminPrograms.h"

#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace journey;

QWidget* MainWindowTitled(const QString& title) {
    for (QWidget* w : VisibleWindows())
        if (w != QApplication::activeModalWidget() && TitleOf(w).startsWith(title)) return w;
    return nullptr;
}

int RunAsAdministrator(const QString& title, const std::function<void(QWidget*)>& work,
                       const std::function<int()>& run) {
    WhenModal([](QWidget* login) {
        TypeInto(login, QStringLiteral("Имя"), QStringLiteral("admin"));
        TypeInto(login, QStringLiteral("Пароль"), TJourneySite::AdminPassword);
        Press(login, QStringLiteral("Вход"));
    });
    WhenShown([title] { return MainWindowTitled(title); },
              [work](QWidget* main) {
                  // Becomes null if the work's closing of the window deletes it, so the check
                  // after the work never touches a destroyed widget.
                  QPointer<QWidget> window(main);
                  try {
                      work(main);
                  } catch (...) {
                      // Ends the event loop first, so that run() can return, then passes the
                      // failure on.
                      QCoreApplication::exit(1);
                      throw;
                  }
                  // Work that returns with the window still showing would leave run() blocked; a
                  // window already left keeps the program's own exit code.
                  if (window && window->isVisible()) QCoreApplication::exit(1);
              });
    return run();
}

void InstallServerService(TJourneySite& site) {
    const QString units = site.Path(QStringLiteral("units"));
    const QString manager = site.Path(QStringLiteral("systemctl"));
    QDir().mkpath(units);
    site.Server().Write(QStringLiteral("systemctl"), "#!/bin/sh\nexit 0\n");
    // Without the execute bit the script could not be started as a program.
    QFile::setPermissions(manager, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    site.Server().SetVariable(QStringLiteral("VORNA_SYSTEMD_UNIT_DIR"), units);
    site.Server().SetVariable(QStringLiteral("VORNA_SYSTEMCTL"), manager);
    qputenv("VORNA_SYSTEMD_UNIT_DIR", units.toLocal8Bit());
    qputenv("VORNA_SYSTEMCTL", manager.toLocal8Bit());
    const TServerProcess::TRun install = site.Server().RunServerToEnd({QStringLiteral("-install")});
    // ASSERT_EQ returns from this function only; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
}
