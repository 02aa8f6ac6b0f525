#pragma once
// The English texts of the base utilities' errors (see SysErrors.h).

#include <QLatin1String>

inline constexpr QLatin1String SRegistryReadError("Registry read error");
inline constexpr QLatin1String SRegistryWriteError("Registry write error");
// %1: the operating system's code, %2: its text.
inline constexpr QLatin1String SSystemErrorFmt("System Error.  Code: %1.\n%2");
inline constexpr QLatin1String SInvalidFloatOperation("Invalid floating point operation");
// %1: the program identifier of the class.
inline constexpr QLatin1String SOleNotSupported("Automation object %1 cannot be created: COM is not supported on this system");
inline constexpr QLatin1String SLanguageNameUnknown("The language %1 has no name on this system");
