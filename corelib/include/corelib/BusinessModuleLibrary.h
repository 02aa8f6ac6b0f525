#pragma once
// The contract of a business-module library: a shared library that the application server loads
// by file name and asks, through its exported entry point DllGetBusinessModuleClass, for the
// class of a module by name. The server makes one module per request, with no owner, and owns
// it; the library stays loaded while any module made from it lives. A library that serves
// modules on request answers the name "DynamicBusinessModules" with a container that implements
// IDynamicBusinessModules.
//
// IDynamicBusinessModules is one of the server library's interfaces; it stands here so that
// business-module libraries can be built against the contract on their own.

#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <memory>

struct TUserInfo; // the session's user, as the server library keeps it
using PUserInfo = TUserInfo*;

class IDynamicBusinessModules : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{E3F7D046-24E3-4C73-8E4A-098B42895CA8}");

    // Appends the names of the modules this container makes for that user.
    virtual void GetBusinessModuleList(PUserInfo userInfo, QStringList& list, const Variant& aliases) = 0;
    // A new module of that name, owned by the caller; nullptr for a name it does not make.
    virtual std::shared_ptr<TObject> CreateBusinessModule(PUserInfo userInfo, const QString& moduleName,
                                                          const Variant& aliases) = 0;
    // The key with which the server's catalog files are read.
    virtual void SetCryptFileSystem(const TGUID& key) = 0;
};

// The class of a business module: its name and how to make one.
struct TBusinessModuleClass {
    const char* ClassName;
    std::shared_ptr<TObject> (*Create)();
};

// The entry point, looked up by this name: the class of module `moduleName` (zero-terminated
// 8-bit text), or nullptr when the library does not provide that name.
inline constexpr char DllGetBusinessModuleClassName[] = "DllGetBusinessModuleClass";
using TDllGetBusinessModuleClass = const TBusinessModuleClass* (*)(const char* moduleName);

// What a business-module library defines and exports.
extern "C" const TBusinessModuleClass* DllGetBusinessModuleClass(const char* moduleName);
