#pragma once
// The console's viewer of pages: a text browser that, while the console's namespace is
// registered, takes the addresses of the server's pseudo-host (QzWebNSHandler.h) from the
// server, pictures and linked pages included; every other address it loads as a text browser
// does.

#include "QzWebNSHandler.h"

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
