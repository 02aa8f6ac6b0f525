#pragma once
// The object a guard still refers to, as a T; nullptr once it is gone (or for another class).

#include <variant/TObject.h>

#include <memory>

template <class T> T* Guarded(const std::shared_ptr<TObjectGuard>& guard) {
    return guard ? dynamic_cast<T*>(guard->object.load()) : nullptr;
}
