#pragma once
// Event hooks of one dataset or data source, set for one owner and cleared when the binding ends.
//
// A window or an item that puts its handlers on a dataset (BeforeOpen, AfterOpen, ...) or a data
// source (OnDataChange, ...) keeps a `THookBinding` for them: every hook set through the binding
// goes back to empty when the binding is released or destroyed, so no path can leave a handler that
// calls into its freed owner. The binding follows its target through the target's guard: a target
// that is gone first is left alone.
//
//     THookBinding<TDataSet> hooks(dataSet);
//     hooks.Set(&TDataSet::BeforeOpen, [this](TDataSet&) { ... })
//          .Set(&TDataSet::AfterOpen, [this](TDataSet&) { ... });

#include <variant/TObject.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The target may be an incomplete type where the binding is declared.
template <class Target> class THookBinding {
public:
    THookBinding() = default;
    explicit THookBinding(Target& target) : m_target(target.Guard()) {}
    ~THookBinding() { Release(); }
    THookBinding(const THookBinding&) = delete;
    THookBinding& operator=(const THookBinding&) = delete;

    // Releases the hooks of the former target and binds to `target` (nullptr: to none).
    void Bind(Target* target) {
        Release();
        m_target = target ? target->Guard() : nullptr;
    }

    // Sets `hook` of the target to `handler`; the binding clears it again. Nothing without a target.
    template <class Owner, class Event, class Handler>
    THookBinding& Set(Event Owner::*hook, Handler&& handler) {
        static_assert(std::is_base_of_v<Owner, Target>, "the hook belongs to another class");
        Target* target = Get();
        if (!target) return *this;
        target->*hook = std::forward<Handler>(handler);
        m_clears.push_back([hook](Target& bound) { bound.*hook = nullptr; });
        return *this;
    }

    // Clears every hook set through the binding (newest first); the target stays bound.
    void Release() noexcept {
        if (Target* target = Get())
            for (auto clear = m_clears.rbegin(); clear != m_clears.rend(); ++clear)
                (*clear)(*target);
        m_clears.clear();
    }

    // The bound target while it lives, else nullptr.
    Target* Get() const noexcept {
        return m_target ? dynamic_cast<Target*>(m_target->object.load()) : nullptr;
    }
    // Whether hooks set through the binding are in place.
    bool HasHooks() const noexcept { return !m_clears.empty(); }

private:
    std::shared_ptr<TObjectGuard> m_target;
    std::vector<std::function<void(Target&)>> m_clears;
};
