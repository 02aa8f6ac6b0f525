// ServerHost: the application server (ServerStartup.h says how it runs).

#include "ServerStartup.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return RunServerHost(QCoreApplication::arguments());
}
