#pragma once
// The console's help viewer: one window "Справка" that shows the HTML pages of the help folder
// and, while the namespace is registered (QzWebNSHandler.h), the pages the server keeps in its
// public and help folders ("http://vornaserver/Help/Guide/Shop.html") with the pictures they
// link there. A link to a page of the help folder or of the server opens in the viewer, a link
// to a place on the page scrolls to it, and any other address goes to the desktop's handler of
// addresses.
//
// The window belongs to the console's main window (SetOwner) and goes with it.

#include "QzWebBrowser.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QAction;

class THelpViewer : public QWidget {
    Q_OBJECT
public:
    // The window the viewer belongs to; none: a window of its own.
    static void SetOwner(QWidget* owner);
    // Shows `page` in the one viewer (made when there is none) and brings it up.
    static THelpViewer* Show(const QUrl& page);
    // The viewer that shows now; nullptr when none.
    static THelpViewer* Current();

    // Who opens the addresses that are not for the viewer: the desktop's handler
    // (QDesktopServices) by default; tests put their own. Answers whether it opened the address.
    using TExternalOpener = std::function<bool(const QUrl&)>;
    static void SetExternalOpener(TExternalOpener opener);

    TQzWebBrowser* Browser() const noexcept { return m_browser; }
    // Follows a link of the shown page as a click on it does.
    void FollowLink(const QUrl& link);

private:
    explicit THelpViewer(QWidget* owner);

    TQzWebBrowser* m_browser;
    QAction* m_back;
    QAction* m_forward;
};
