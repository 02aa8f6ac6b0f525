// A package whose registration fails half-way.

#include "libs/PackageLog.h"

#include <corelib/PackageEntry.h>
#include <variant/Exceptions.h>

void VornaPackageRegister() {
    AppendPackageLog("R+");
    throw Exception(QStringLiteral("Класс уже зарегистрирован"));
}
void VornaPackageUnregister() {
    AppendPackageLog("R-");
}
