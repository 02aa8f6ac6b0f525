#pragma once
// The console's viewer of pages: a text browser that, while the console's namespace is
// registered, takes the addresses of the server's pseudo-host (QzWebNSHandler.h) from the
// server, pictures and linked pages included (an address outside the server's public folder shows
// WebNSRefusedText instead, and a picture there is left out); every other address it loads as a
// text browser does.

#include <modkit/QzWebNSHandler.h>

#include <QTextBrowser>

class TQzWebBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TQzWebBrowser(QWidget* parent = nullptr,
                           TQzWebNSHandler::TFetch fetch = &TQzWebNSHandler::SessionFetch);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    TQzWebNSHandler::TFetch m_fetch;
};
