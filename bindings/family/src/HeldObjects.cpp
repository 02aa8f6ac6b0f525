/*
 * Keeps objects made for scripts alive until the package lets them go; scripts get a Variant on
 * the bare pointer.
 */
#include <bindings/HeldObjects.h>

#include <mutex>
#include <vector>

namespace {
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::unique_ptr<TObject>>& Held() {
    static std::vector<std::unique_ptr<TObject>> held;
    return held;
}
} // namespace

Variant HoldObject(std::unique_ptr<TObject> object) {
    TObject* raw = object.get();
    if (!raw) return Variant::FromObject(nullptr);
    std::lock_guard guard(Lock());
    Held().push_back(std::move(object));
    return Variant::FromObject(raw);
}

void ReleaseHeldObjects() {
    std::vector<std::unique_ptr<TObject>> held;
    {
        std::lock_guard guard(Lock());
        // Swapped out first, so that destructors run without the non-recursive lock.
        held.swap(Held());
    }
    // Newest first, since later objects may use earlier ones.
    while (!held.empty())
        held.pop_back();
}
