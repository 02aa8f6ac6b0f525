// ServerHost: the application server (ServerStartup.h says how it runs).

#include "ServerStartup.h"

int main(int argc, char* argv[]) {
    return RunServerHost(argc, argv);
}
