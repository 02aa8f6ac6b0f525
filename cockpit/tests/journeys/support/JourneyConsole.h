#pragma once
// The console of a journey's site, started in the test process as its program starts (the
// site's Bin/Cockpit.ini with its packages, runners and plug-ins, the real login dialog) and
// logged in by answering that dialog as the user does. Documents are opened by their caption
// path in the catalog pane, as a double click opens them.

#include "support/JourneySite.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractItemView;
class QWidget;
class TCockpit;

class TJourneyConsole {
public:
    // The console started and logged in as `user` with `password` (the site's password of that
    // user when empty); a login that fails fails the step with what the dialog said.
    TJourneyConsole(TJourneySite& site, const QString& user, const QString& password = QString());
    // The console started with its login dialog answered by `login`, as its user answers it; it
    // is connected or offline as the dialog left it.
    TJourneyConsole(TJourneySite& site, const std::function<void(QWidget* login)>& login);
    // Closes the console as its user does, answering its questions to close.
    ~TJourneyConsole();
    TJourneyConsole(const TJourneyConsole&) = delete;
    TJourneyConsole& operator=(const TJourneyConsole&) = delete;

    // The console's main window.
    QWidget* Window() const;
    TCockpit& Cockpit() const { return *m_cockpit; }

    // Opens the catalog node at `path`, its application's caption first ("Магазин/Справочники/
    // Товары"), as a double click in the catalog pane opens it; the window that opened for it
    // (a document window of the work area or a top-level window), awaited for a bounded time.
    QWidget* Open(const QString& path);
    // Closes a document window as the console's "Окна" → "Закрыть" does.
    void Close(QWidget* window);
    // Finds the node at `path` in the catalog pane and selects it, without opening it; the pane's
    // view that shows it.
    QAbstractItemView* Select(const QString& path);
    // The nodes with nothing under them that the pane shows beside the node at `path`, each as
    // the path of the captions the user reads from the top of that view ("Справочники/Товары").
    QStringList LeafPaths(const QString& path);
    // Closes the console by "Выход" as its user does: "Да" to whether to close it, then
    // `saveAnswer` to the question to save that a window with pending changes asks. The texts of
    // the questions in the order asked; fails when the console stays open.
    QStringList Exit(const QString& saveAnswer);
    // The catalog pane turned to "Редактор содержания" with the server's catalog `file`
    // ("SHOP.SVR") opened through "Открыть приложение...", as the administrator opens it; the pane
    // (its last visible view is the catalog's tree).
    QWidget* OpenInCatalogEditor(const QString& file);

private:
    void Start(const std::function<void(QWidget* login)>& login);

    TJourneySite& m_site;
    std::unique_ptr<TCockpit> m_cockpit;
};

// The console's status bar as its user reads it; fails when it shows none.
QStringList ConsoleStatus(QWidget* console);
// The users the server lists as logged in, asked by an administrator's session of its own.
QStringList OnlineUsers(TJourneySite& site);
