#pragma once
// The entry points of a runtime package. A package is a shared library (a CMake MODULE) that
// the package loader (QzIniFiles.h) opens by name. It exports, with C linkage, exactly these:
//
//   VornaPackageRegister     required; registers everything the package brings (classes,
//                            actions, script bindings ...). It may raise an Exception: the loader
//                            then calls VornaPackageUnregister, unloads the package and reports
//                            it as not loaded, so the unregister entry must undo a partial
//                            registration.
//   VornaPackageUnregister   optional; removes everything the register entry added. Called once
//                            before the library is unloaded.
//   VornaPackageDescription  optional; a UTF-8 text naming the package (shown while loading).
//
// Registration happens only through these calls: a package does nothing in static
// constructors that another library depends on, and nothing in destructors run at unload.
// A package defines them once:
//
//   #include <corelib/PackageEntry.h>
//   void VornaPackageRegister() { ... }
//   void VornaPackageUnregister() { ... }

#define VORNA_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

VORNA_PACKAGE_EXPORT void VornaPackageRegister();
VORNA_PACKAGE_EXPORT void VornaPackageUnregister();
VORNA_PACKAGE_EXPORT const char* VornaPackageDescription();

using TPackageRegisterProc = void (*)();
using TPackageUnregisterProc = void (*)();
using TPackageDescriptionFunc = const char* (*)();

inline constexpr char PackageRegisterEntry[] = "VornaPackageRegister";
inline constexpr char PackageUnregisterEntry[] = "VornaPackageUnregister";
inline constexpr char PackageDescriptionEntry[] = "VornaPackageDescription";
