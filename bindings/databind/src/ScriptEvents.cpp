#include "ScriptEvents.h"

#include <memory>
#include <mutex>

namespace {

struct TGiven {
    std::shared_ptr<TObjectGuard> object;
    std::function<void(TObject&)> clear;
};

struct TGivenHandlers {
    std::mutex lock;
    std::vector<TGiven> given;
    std::size_t pruneAt = 64;
};

TGivenHandlers& Given() {
    static TGivenHandlers given;
    return given;
}

} // namespace

void script_events::Remember(TObject& object, std::function<void(TObject&)> clear) {
    auto& g = Given();
    std::lock_guard guard(g.lock);
    if (g.given.size() >= g.pruneAt) {
        std::erase_if(g.given, [](const TGiven& item) { return item.object->object.load() == nullptr; });
        g.pruneAt = std::max<std::size_t>(64, g.given.size() * 2);
    }
    g.given.push_back({object.Guard(), std::move(clear)});
}

void ReleaseScriptEvents() {
    std::vector<TGiven> given;
    {
        auto& g = Given();
        std::lock_guard guard(g.lock);
        given.swap(g.given);
    }
    for (TGiven& item : given)
        if (TObject* object = item.object->object.load()) item.clear(*object);
}
