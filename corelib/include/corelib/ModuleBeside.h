#pragma once
// Opening a library at its first use: from the folder of the library that asks for it (as loaded,
// then with its links followed), else where the run path finds it. It stays loaded for the process,
// since what it made may live as long as the program.

#include <QString>

class QLoggingCategory;

// `anchor`: any address inside the asking library. The library's handle, or null with `error` set.
void* OpenModuleBeside(const void* anchor, const char* file, QString& error);

// The entry point `entry` of the module `file` opened beside `anchor`, or null when the module
// cannot be opened or has no such entry; why goes to `log`.
void* OpenModuleEntryBeside(const void* anchor, const char* file, const char* entry,
                            const QLoggingCategory& log);

template <class TEntry>
TEntry OpenModuleEntryBeside(const void* anchor, const char* file, const char* entry,
                             const QLoggingCategory& log) {
    return reinterpret_cast<TEntry>(OpenModuleEntryBeside(anchor, file, entry, log));
}
