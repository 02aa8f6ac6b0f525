/*
 * Creates chart canvases through an entry point looked up in a separate module.
 */
#include "clientkit/QzChartCanvas.h"

#include <corelib/ModuleBeside.h>
#include <variant/Exceptions.h>

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcChartCanvas, "vorna.clientkit.chart")

TCreateChartCanvas OpenChartModule() {
    return OpenModuleEntryBeside<TCreateChartCanvas>(reinterpret_cast<const void*>(&OpenChartModule),
                                                     ChartModuleFile, CreateChartCanvasEntry,
                                                     lcChartCanvas());
}

} // namespace

IQzChartCanvas* CreateChartCanvas(QWidget* parent) {
    // The lookup runs once, on the first call. A failed one is remembered too, so later calls
    // throw without trying again.
    static const TCreateChartCanvas create = OpenChartModule();
    if (!create) throw Exception(ChartModuleMissingText);
    return create(parent);
}
