#pragma once
// Counts the heap allocations (malloc, new, Qt's own) that the thread making a TAllocationCount
// makes while it lives, through the address sanitizer's allocation hooks: a test bounds what some
// work allocates by counting, not by timing it. Without the sanitizer there is nothing to count
// with, and Available() says so (the tests build with it).

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_ALLOCATION_HOOKS 1
#endif
#endif
#if !defined(VORNA_ALLOCATION_HOOKS) && defined(__SANITIZE_ADDRESS__)
#define VORNA_ALLOCATION_HOOKS 1
#endif

#ifdef VORNA_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

class TAllocationCount {
public:
    static bool Available() {
#ifdef VORNA_ALLOCATION_HOOKS
        // Hooks stay once installed (the sanitizer cannot take them back): installed once.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Counted, &Freed) != 0;
        return installed;
#else
        return false;
#endif
    }

    TAllocationCount() {
        Available();
        Allocations() = 0;
        Counting() = true;
    }
    ~TAllocationCount() { Counting() = false; }
    TAllocationCount(const TAllocationCount&) = delete;
    TAllocationCount& operator=(const TAllocationCount&) = delete;

    // Allocations so far.
    std::uint64_t Count() const { return Allocations(); }

private:
    // Per thread: a hook runs on the thread that allocates, and other threads' work is not counted.
    static std::uint64_t& Allocations() {
        [[gnu::tls_model("initial-exec")]] static thread_local std::uint64_t allocations = 0;
        return allocations;
    }
    static bool& Counting() {
        [[gnu::tls_model("initial-exec")]] static thread_local bool counting = false;
        return counting;
    }
    static void Counted(const volatile void*, std::size_t) {
        if (Counting()) ++Allocations();
    }
    static void Freed(const volatile void*) {}
};
