#include "DefaultPrinter.h"

#include "clientkit/SpeedForm.h"

#include <corelib/ModuleBeside.h>

#include <QLoggingCategory>
#include <dlfcn.h>

namespace {

Q_LOGGING_CATEGORY(lcPrinter, "vorna.clientkit.printer")

TOpenDefaultPrinter OpenPrinterModule() {
    QString error;
    void* module = OpenModuleBeside(reinterpret_cast<const void*>(&OpenPrinterModule), PrinterModuleFile, error);
    if (!module) {
        qCWarning(lcPrinter, "The printing module %s could not be opened: %s", PrinterModuleFile, qPrintable(error));
        return nullptr;
    }
    auto open = reinterpret_cast<TOpenDefaultPrinter>(::dlsym(module, OpenDefaultPrinterEntry));
    if (!open)
        qCWarning(lcPrinter, "The printing module %s has no entry point %s", PrinterModuleFile, OpenDefaultPrinterEntry);
    return open;
}

} // namespace

std::unique_ptr<QPagedPaintDevice> OpenDefaultPrinter() {
    static const TOpenDefaultPrinter open = OpenPrinterModule();
    if (!open) throw EPrinterError(QStringLiteral("Не удается загрузить модуль печати: печать недоступна"));
    std::unique_ptr<QPagedPaintDevice> device(open());
    if (!device) throw EPrinterError(QStringLiteral("Принтер по умолчанию не выбран"));
    return device;
}
