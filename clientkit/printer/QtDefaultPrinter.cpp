// The only part of the client kit that links Qt Print Support (and through it the desktop's
// printing system): the kit opens it when a form is first printed (DefaultPrinter.h).

#include "DefaultPrinter.h"

#include <QPrinter>
#include <QPrinterInfo>

extern "C" __attribute__((visibility("default"))) QPagedPaintDevice* VornaOpenDefaultPrinter() {
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) return nullptr;
    return new QPrinter(printer, QPrinter::HighResolution);
}
