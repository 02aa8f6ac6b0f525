// The guard of a system object, and its class name as scripts and streams see it.

#include "variant/TObject.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

void TObject::MakeGuard() const {
    // One lock for every object: it is taken once per object that is ever referred to.
    static std::mutex making;
    const std::lock_guard lock(making);
    if (m_guarded.load(std::memory_order_relaxed)) return;
    m_guard = std::make_shared<TObjectGuard>(const_cast<TObject*>(this));
    m_guarded.store(true, std::memory_order_release);
}

TObject::~TObject() {
    if (m_guarded.load(std::memory_order_acquire)) m_guard->object.store(nullptr);
}

QString TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const int template_ = name.indexOf(QLatin1Char('<'));
    const int colon = name.lastIndexOf(QLatin1String("::"), template_ < 0 ? -1 : template_);
    return colon >= 0 ? name.mid(colon + 2) : name;
}
