/*
 * Opens the default printer through a separately loaded module, and reports a module that does not
 * load differently from a printer that is not set up.
 */
#include "DefaultPrinter.h"

#include "clientkit/SpeedForm.h"

#include <corelib/ModuleBeside.h>

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPrinter, "vorna.clientkit.printer")

TOpenDefaultPrinter OpenPrinterModule() {
    return OpenModuleEntryBeside<TOpenDefaultPrinter>(reinterpret_cast<const void*>(&OpenPrinterModule),
                                                      PrinterModuleFile, OpenDefaultPrinterEntry,
                                                      lcPrinter());
}

} // namespace

std::unique_ptr<QPagedPaintDevice> OpenDefaultPrinter() {
    // The lookup's result is kept, null included: after a failed one, later calls throw without
    // trying again.
    static const TOpenDefaultPrinter open = OpenPrinterModule();
    if (!open) throw EPrinterError(QStringLiteral("Не удается загрузить модуль печати: печать недоступна"));
    std::unique_ptr<QPagedPaintDevice> device(open());
    if (!device) throw EPrinterError(QStringLiteral("Принтер по умолчанию не выбран"));
    return device;
}
