#include "QzWebBrowser.h"

namespace {

// The piece a viewer takes from the handler at a time.
constexpr qint64 ReadChunk = 64 * 1024;

} // namespace

TQzWebBrowser::TQzWebBrowser(QWidget* parent, TQzWebNSHandler::TFetch fetch)
    : QTextBrowser(parent), m_fetch(std::move(fetch)) {}

QVariant TQzWebBrowser::loadResource(int type, const QUrl& name) {
    if (!HttpNameSpaceRegistered()) return QTextBrowser::loadResource(type, name);
    TQzWebNSHandler handler(m_fetch);
    if (handler.Start(name.toString()) != TQzWebNSHandler::TStartResult::srServed)
        return QTextBrowser::loadResource(type, name);
    QByteArray data(handler.Size(), Qt::Uninitialized);
    qint64 at = 0, read = 0;
    while (handler.Read(data.data() + at, ReadChunk, read) == TQzWebNSHandler::TReadResult::rrMore)
        at += read;
    handler.Terminate();
    return data;
}
