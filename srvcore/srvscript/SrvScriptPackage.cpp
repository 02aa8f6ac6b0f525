// The server's script-engine package, loaded by name (ServerScriptPackage of
// QzAppServerModuleObject.h) when a business module or a RunUnit program is a script: registering
// it makes the class TQzScripter and the script classes of business modules known.
#include <corelib/PackageEntry.h>
#include <srvcore/QzScripter.h>

void VornaPackageRegister() {
    RegisterServerScripting();
}

void VornaPackageUnregister() {
    UnregisterServerScripting();
}
