// The server's script-engine package as the server loads it by name: registering it makes the
// class TQzScripter and the script classes of business modules known.
#include <corelib/PackageEntry.h>
#include <srvcore/QzScripter.h>

void VornaPackageRegister() {
    RegisterServerScripting();
}

void VornaPackageUnregister() {
    UnregisterServerScripting();
}
