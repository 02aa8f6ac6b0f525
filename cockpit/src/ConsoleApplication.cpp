#include "ConsoleApplication.h"

#include <coreui/QtTranslations.h>
#include <coreui/QzDialogs.h>

bool DeliverShowingErrors(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const std::exception& e) {
        ErrorMsg(QString::fromUtf8(e.what()));
    }
    return false;
}

TConsoleApplication::TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallQtTranslations();
}

bool TConsoleApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}
