#include "QzWebBrowser.h"

#include <QTextDocument>

namespace {

// The piece a viewer takes from the handler at a time.
constexpr qint64 ReadChunk = 64 * 1024;

} // namespace

TQzWebBrowser::TQzWebBrowser(QWidget* parent, TQzWebNSHandler::TFetch fetch)
    : QTextBrowser(parent), m_fetch(std::move(fetch)) {}

QVariant TQzWebBrowser::loadResource(int type, const QUrl& name) {
    if (!HttpNameSpaceRegistered()) return QTextBrowser::loadResource(type, name);
    TQzWebNSHandler handler(m_fetch);
    switch (handler.Start(name.toString(QUrl::FullyEncoded))) {
    case TQzWebNSHandler::TStartResult::srServed:
        break;
    case TQzWebNSHandler::TStartResult::srRefused:
        // A page says why it is not shown; a picture or style sheet is just left out.
        if (type != QTextDocument::HtmlResource) return QVariant();
        return QStringLiteral("<html><body><p>%1</p></body></html>").arg(WebNSRefusedText.toHtmlEscaped());
    case TQzWebNSHandler::TStartResult::srUseDefault:
        return QTextBrowser::loadResource(type, name);
    }
    QByteArray data(handler.Size(), Qt::Uninitialized);
    qint64 at = 0, read = 0;
    while (handler.Read(data.data() + at, ReadChunk, read) == TQzWebNSHandler::TReadResult::rrMore)
        at += read;
    handler.Terminate();
    return data;
}
