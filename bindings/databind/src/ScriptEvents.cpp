/*
 * Keeps a process-wide record of the script handlers placed in objects, so that they can be
 * withdrawn before the package's code is unloaded. EventProperty calls Remember after it assigns a
 * handler, and entries of dead objects are swept out as the record grows. ReleaseScriptEvents
 * empties the record and runs the clearing function of each object still alive; it must run while
 * that code is loaded.
 */
#include "ScriptEvents.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

// Shares ownership of the guard, not of the object: a null pointer inside the guard tells that the
// object is gone.
struct TGiven {
    std::shared_ptr<TObjectGuard> object;
    std::function<void(TObject&)> clear;
};

struct TGivenHandlers {
    std::mutex lock;
    std::map<std::pair<const TObjectGuard*, QString>, TGiven> given;
    std::size_t pruneAt = 64;
};

TGivenHandlers& Given() {
    static TGivenHandlers given;
    return given;
}

} // namespace

void script_events::Remember(TObject& object, const QString& event, std::function<void(TObject&)> clear) {
    auto& g = Given();
    std::lock_guard guard(g.lock);
    // Sweeps when the limit is reached, then sets it to twice the survivors, at least 64. If 50 of
    // 64 remain, the next sweep comes at 100 entries; if 20 remain, at 64. This keeps the cost per
    // call low.
    if (g.given.size() >= g.pruneAt) {
        std::erase_if(g.given, [](const auto& item) { return item.second.object->object.load() == nullptr; });
        g.pruneAt = std::max<std::size_t>(64, g.given.size() * 2);
    }
    // A guard outlives its object in the entry: a new object at the same address has another.
    g.given[{object.Guard().get(), event}] = {object.Guard(), std::move(clear)};
}

void ReleaseScriptEvents() {
    std::map<std::pair<const TObjectGuard*, QString>, TGiven> given;
    {
        // Entries are moved out under the lock and cleared after it is released, because
        // destroying a handler may run other code and std::mutex cannot be locked again by the
        // same thread.
        auto& g = Given();
        std::lock_guard guard(g.lock);
        given.swap(g.given);
    }
    for (auto& [key, item] : given)
        if (TObject* object = item.object->object.load()) item.clear(*object);
}
