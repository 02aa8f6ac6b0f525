#pragma once
// The console's application object: Qt's own texts in Russian (QtTranslations.h); an error that
// escapes an event handler is shown to the user (ErrorMsg with its message) and the console goes
// on, instead of ending the program. A call that met the end of its session (the server ended
// it) is not shown here: the console says so once as it goes offline (TCockpit::ConnectionLost).

#include <QApplication>
#include <functional>

// Runs `deliver` (the delivery of one event): its result, or false after showing the error it
// raised.
bool DeliverShowingErrors(const std::function<bool()>& deliver);

class TConsoleApplication : public QApplication {
public:
    TConsoleApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
