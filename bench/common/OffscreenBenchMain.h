#pragma once
// The main() of a benchmark that needs Qt's GUI classes: the offscreen platform unless another
// is asked for, the application object, the benchmarks, then the run's table of ratios printed
// from the figures the benchmarks left.

#include "RunFigures.h"

#include <QByteArray>
#include <QtGlobal>

template <class Application, class PrintTable>
int RunOffscreenBenchmarks(int argc, char** argv, PrintTable printTable) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RunFigures reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter);
    benchmark::Shutdown();
    return 0;
}
