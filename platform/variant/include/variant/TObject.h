#pragma once
// Root of the system's own classes, and of its interfaces.
//
// A `TObject` can be carried inside a `Variant` (type code 0x23) and by script values. The variant
// keeps a guard, not the bare pointer: when the object is destroyed the guard is cleared, and every
// variant that still refers to it reads back nullptr instead of a dangling pointer.

#include <QString>
#include <atomic>
#include <memory>

class TObject;

// Shared between an object and every reference to it; cleared by the object's destructor.
struct TObjectGuard {
    explicit TObjectGuard(TObject* object) : object(object) {}
    std::atomic<TObject*> object;
};

class TObject {
public:
    // An object has no guard until one is asked for: most objects are never referred to by a
    // variant, and the guard's allocation would be most of what making and freeing them costs.
    TObject() noexcept {}
    // A copy is another object: it gets a guard of its own.
    TObject(const TObject&) noexcept {}
    TObject& operator=(const TObject&) { return *this; }
    virtual ~TObject();

    // The class name as scripts and streams know it (node classes override it with their
    // registered name); the default is the C++ name without namespaces.
    virtual QString ClassName() const;

    // The object's guard, made on the first request from any thread; the same guard ever after.
    const std::shared_ptr<TObjectGuard>& Guard() const {
        if (!m_guarded.load(std::memory_order_acquire)) MakeGuard();
        return m_guard;
    }

private:
    // Made in this library, never inline: the guard outlives the object in the variants that
    // refer to it, so its shared block must not belong to a package that may be unloaded first.
    void MakeGuard() const;

    mutable std::shared_ptr<TObjectGuard> m_guard; // set once, before m_guarded
    mutable std::atomic<bool> m_guarded{false};
};

// Root of the interfaces that cross deliverables. Interfaces are held by std::shared_ptr; an
// implementation may derive from several of them (virtually from IInterface).
class IInterface {
public:
    virtual ~IInterface() = default;
};
