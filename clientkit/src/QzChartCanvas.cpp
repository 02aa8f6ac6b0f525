#include "clientkit/QzChartCanvas.h"

#include <corelib/ModuleBeside.h>
#include <variant/Exceptions.h>

#include <QLoggingCategory>
#include <dlfcn.h>

namespace {

Q_LOGGING_CATEGORY(lcChartCanvas, "vorna.clientkit.chart")

TCreateChartCanvas OpenChartModule() {
    QString error;
    void* module = OpenModuleBeside(reinterpret_cast<const void*>(&OpenChartModule), ChartModuleFile, error);
    if (!module) {
        qCWarning(lcChartCanvas, "The chart module %s could not be opened: %s", ChartModuleFile, qPrintable(error));
        return nullptr;
    }
    auto create = reinterpret_cast<TCreateChartCanvas>(::dlsym(module, CreateChartCanvasEntry));
    if (!create)
        qCWarning(lcChartCanvas, "The chart module %s has no entry point %s", ChartModuleFile, CreateChartCanvasEntry);
    return create;
}

} // namespace

IQzChartCanvas* CreateChartCanvas(QWidget* parent) {
    static const TCreateChartCanvas create = OpenChartModule();
    if (!create) throw Exception(ChartModuleMissingText);
    return create(parent);
}
