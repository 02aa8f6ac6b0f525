/*
 * Answers a movie page's request for a server file. The request is rewritten to the pseudo-host's
 * address, the namespace registration is checked, and the console's handler then delivers the
 * file, which is gathered whole in memory. The result starts as frNotFound, so the early returns
 * that leave it alone report that.
 */
#include "FlashServerFiles.h"

#include "FlashViewLog.h"

QString FlashServerAddress(const QUrl& request) {
    // What remains is the path with its query, still percent-encoded.
    const QString path = QString::fromUtf8(request.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                                             QUrl::RemoveFragment));
    if (!path.startsWith(FlashServerFilesPath)) return QString();
    return QStringLiteral("http://%1/").arg(WebNSHost) + path.mid(FlashServerFilesPath.size());
}

TFlashServerFile FlashServerFile(const QUrl& request, TQzWebNSHandler::TFetch fetch) {
    TFlashServerFile file;
    const QString address = FlashServerAddress(request);
    if (address.isEmpty()) return file;
    if (!HttpNameSpaceRegistered()) {
        qCWarning(lcFlashView, "The movie asked the server for %s; the console does not answer its pages",
                  qUtf8Printable(address));
        file.Result = TFlashServerFile::frRefused;
        return file;
    }
    TQzWebNSHandler handler(std::move(fetch));
    switch (handler.Start(address)) {
    case TQzWebNSHandler::TStartResult::srServed:
        break;
    case TQzWebNSHandler::TStartResult::srRefused:
        file.Result = TFlashServerFile::frRefused;
        return file;
    case TQzWebNSHandler::TStartResult::srUseDefault:
        return file;
    }
    file.Data.resize(handler.Size());
    qint64 at = 0, read = 0;
    // The buffer has its full size beforehand; each read continues at the offset the earlier ones
    // reached.
    while (handler.Read(file.Data.data() + at, file.Data.size() - at, read) == TQzWebNSHandler::TReadResult::rrMore)
        at += read;
    handler.Terminate();
    file.Result = TFlashServerFile::frServed;
    return file;
}
