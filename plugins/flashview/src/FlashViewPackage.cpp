// The Flash viewer package: the ".swf" runner while it is loaded.

#include "flashview/QzFlashView.h"

#include <corelib/PackageEntry.h>

#include <algorithm>
#include <utility>

namespace {

TQzFlashModuleRunner*& Runner() {
    static TQzFlashModuleRunner* runner = nullptr;
    return runner;
}

} // namespace

void VornaPackageRegister() {
    if (Runner()) return;
    Runner() = new TQzFlashModuleRunner;
    RegisterModuleRunner(Runner(), Runner()->Extensions());
}

void VornaPackageUnregister() {
    // Freed here unless the console's FreeModuleRunners freed it already (the runner has then
    // left the list).
    TQzFlashModuleRunner* runner = std::exchange(Runner(), nullptr);
    const std::vector<TRunnerEntry>& runners = RunnersList();
    if (std::any_of(runners.begin(), runners.end(), [runner](const TRunnerEntry& e) { return e.runner == runner; }))
        delete runner;
}

const char* VornaPackageDescription() {
    return "Просмотр роликов Flash";
}
