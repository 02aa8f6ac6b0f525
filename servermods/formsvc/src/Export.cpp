// The entry point the server looks up in the library.

#include "formsvc/dmDMProviders.h"

extern "C" __attribute__((visibility("default"))) const TBusinessModuleClass*
DllGetBusinessModuleClass(const char* moduleName) {
    return MDBusinessModuleClass(moduleName);
}
