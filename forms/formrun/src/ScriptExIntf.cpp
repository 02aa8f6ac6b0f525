#include "formrun/ScriptExIntf.h"

#include <mutex>

namespace {

// Lock of the engine service reference; taken for the copy of the reference only.
std::mutex& EngineLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<IScripterEngine>& EngineService() {
    static std::shared_ptr<IScripterEngine> engine;
    return engine;
}

} // namespace

std::shared_ptr<IScripterEngine> ScripterEngine() {
    const std::lock_guard<std::mutex> lock(EngineLock());
    return EngineService();
}

void SetScripterEngine(std::shared_ptr<IScripterEngine> engine) {
    const std::lock_guard<std::mutex> lock(EngineLock());
    EngineService() = std::move(engine);
}
