#pragma once
// Unit Systems: the base utilities' lock, rounding, tick counts, language satellites,
// command-line switches, automation objects, the memory status, and typed values on an open
// registry key (errors: SysErrors.h, texts: SysStrs.h).

#include "corelib/SysCharSet.h"
#include "corelib/SysErrors.h"

#include <registry/Registry.h>
#include <variant/Variant.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <type_traits>

// The base-utilities lock: one lock for the whole process, reentrant for the thread holding it.
// It guards changes of process-wide settings (BeginCustomConvert of Strings.h holds it).
void LockSysUtils();
void UnlockSysUtils();

// True when the text is empty or no other copy shares its data.
bool IsUnique(const QString& text);
bool IsUnique(const QByteArray& bytes);

template <class T>
    requires std::is_arithmetic_v<T>
int Sign(T x) {
    return (x > T(0)) - (x < T(0));
}
// Half away from zero: 2.5 -> 3, -2.5 -> -3. Raises ESystemError for NaN and values beyond
// the 64-bit range.
qint64 RoundInt(double x);
double RoundFloat(double x);
double RoundPrecision(double x, int digits);   // RoundFloat(x * 10^digits) / 10^digits
double TruncPrecision(double x, int digits);   // the integer part of x * 10^digits, / 10^digits
int ComparePrecision(double a, double b, int digits);  // 0 when |a - b| < 10^-digits, else 1 or -1

// Milliseconds of a monotonic clock, wrapping at 2^32 like the platform's tick count.
quint32 GetTickCount();
// Milliseconds from the tick value `start` to now, also across a wrap of the counter
// (then 0xFFFFFFFF - start + now).
quint32 TickCountElapsed(quint32 start);
// Waits `timeout` milliseconds in short sleeps, calling `callback` (when given) on every pass;
// a callback answering true ends the wait after its pass. Returns the milliseconds waited.
using TDelayCallback = std::function<bool()>;
quint32 DelayTimeout(quint32 timeout, const TDelayCallback& callback = {});

// Language satellites of loaded modules are a Windows resource mechanism; here every module
// keeps its own resources, which is what the satellites' failure path gives.
void SetupResourceModule(quint32 locale, void* module);
void SetupResourceModules(quint32 locale);

// Command-line switches among the program's arguments 1 to N: an argument whose first character
// is in `chars` and whose rest equals `name` (ignoring case when asked).
bool CmdLineSwitchExists(const QString& name, const TSysCharSet& chars = u"-/", bool ignoreCase = true);
// The argument after the switch; `def` when the switch is missing, is the last argument or is
// followed by another switch.
QString GetCmdLineSwitch(const QString& name, const QString& def = {}, const TSysCharSet& chars = u"-/",
                         bool ignoreCase = true);
// The same over a given argument list (element 0 is the program).
bool CmdLineSwitchExistsIn(const QStringList& args, const QString& name, const TSysCharSet& chars = u"-/",
                           bool ignoreCase = true);
QString GetCmdLineSwitchFrom(const QStringList& args, const QString& name, const QString& def = {},
                             const TSysCharSet& chars = u"-/", bool ignoreCase = true);
// The program's arguments as the system started it (element 0 is the program).
QStringList CmdLineArguments();

// Automation (COM) objects do not exist on this system: both raise ESystemError.
Variant CreateOleObjectVar(const QString& className);
Variant GetActiveOleObjectVar(const QString& className);

// Adds "MemoryLoad=", "TotalPhys=", "AvailPhys=", "TotalPageFile=", "AvailPageFile=",
// "TotalVirtual=", "AvailVirtual=" with the system's figures (load in percent, the rest in
// bytes; the page file is memory and swap together). Nothing when `strings` is null.
void AddMemoryStatusToStrings(QStringList* strings);

// Typed values on an open registry key. Failures raise ESysRegistryError "Registry write error"
// or "Registry read error"; a value of another type is a read error.
void WriteInteger(const HKEY& key, const QString& name, int value);
void WriteCardinal(const HKEY& key, const QString& name, quint32 value);
void WriteBoolean(const HKEY& key, const QString& name, bool value);
void WriteString(const HKEY& key, const QString& name, const QString& value);
void WriteBuffer(const HKEY& key, const QString& name, const void* buffer, int size);
int ReadInteger(const HKEY& key, const QString& name, int def);
quint32 ReadCardinal(const HKEY& key, const QString& name, quint32 def);
bool ReadBoolean(const HKEY& key, const QString& name, bool def);
QString ReadString(const HKEY& key, const QString& name, const QString& def);  // expandable text unexpanded
// Copies the raw bytes (at most `size`) and returns their number; a missing value, another type
// or a longer value is a read error.
int ReadBuffer(const HKEY& key, const QString& name, void* buffer, int size);
// Copies the key `source` with everything below it to `dest` (created as needed): sub-keys,
// their values with name, type and data, and the values of `source` itself. Nothing happens
// when `source` does not exist; registry errors are ERegistryException.
void CopyRegKey(const QString& source, const QString& dest, RegRoot sourceRoot = HKEY_CURRENT_USER,
                RegRoot destRoot = HKEY_CURRENT_USER);
