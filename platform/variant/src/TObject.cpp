// The guard of a system object, and its class name as scripts and streams see it.

#include "variant/TObject.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

TObject::TObject() : m_guard(std::make_shared<TObjectGuard>(this)) {}

TObject::TObject(const TObject&) : m_guard(std::make_shared<TObjectGuard>(this)) {}

TObject::~TObject() { m_guard->object.store(nullptr); }

QString TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const int template_ = name.indexOf(QLatin1Char('<'));
    const int colon = name.lastIndexOf(QLatin1String("::"), template_ < 0 ? -1 : template_);
    return colon >= 0 ? name.mid(colon + 2) : name;
}
