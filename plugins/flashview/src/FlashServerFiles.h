#pragma once
// The files a movie's page reads from the server: the page asks for "http://vornaserver/<path>"
// as "vorna-flash://player/server/<path>" (its own scheme, the only one it may read), and the
// answer comes through the console's namespace handler, which keeps the path inside the server's
// public folder, and only while the console has the namespace registered.

#include <modkit/QzWebNSHandler.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

// The folder of the player's addresses that stands for the pseudo-host.
inline const QString FlashServerFilesPath = QStringLiteral("/server/");

struct TFlashServerFile {
    enum TResult {
        frServed,    // Data holds the file (empty when the server has none)
        frRefused,   // outside the public folder, or the namespace is not registered
        frNotFound,  // no file named
    };
    TResult Result = frNotFound;
    QByteArray Data;
};

// The pseudo-host's address a request of the page stands for ("http://vornaserver/Guide/a.png?x=1"
// for "vorna-flash://player/server/Guide/a.png?x=1"); empty for another request.
QString FlashServerAddress(const QUrl& request);
TFlashServerFile FlashServerFile(const QUrl& request,
                                 TQzWebNSHandler::TFetch fetch = &TQzWebNSHandler::SessionFetch);
