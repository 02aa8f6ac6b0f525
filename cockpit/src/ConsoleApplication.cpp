#include "ConsoleApplication.h"

#include <coreui/QzDialogs.h>

bool DeliverShowingErrors(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const std::exception& e) {
        ErrorMsg(QString::fromUtf8(e.what()));
    }
    return false;
}

bool TConsoleApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}
