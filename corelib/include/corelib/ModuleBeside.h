#pragma once
// Opening a library at its first use: from the folder of the library that asks for it (as loaded,
// then with its links followed), else where the run path finds it. It stays loaded for the process,
// since what it made may live as long as the program.

#include <QString>

// `anchor`: any address inside the asking library. The library's handle, or null with `error` set.
void* OpenModuleBeside(const void* anchor, const char* file, QString& error);
