/*
 * Puts a catch around the delivery of each Qt event, so a std::exception thrown by a handler stops
 * there instead of passing through Qt's event loop.
 */
#include "ConsoleApplication.h"

#include <coreui/QtTranslations.h>
#include <coreui/QzDialogs.h>
#include <rpc/BlockTransport.h>
#include <variant/ExceptionText.h>

bool DeliverShowingErrors(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const ERpcSessionEnded& e) {
        // The console's watch of the session tells the server's words once, as it goes offline.
        qWarning("A call met the end of the session: %s", qUtf8Printable(e.Message()));
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
    // Both handlers end here, so Qt is told the event was not handled.
    return false;
}

TConsoleApplication::TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallQtTranslations();
}

bool TConsoleApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}
