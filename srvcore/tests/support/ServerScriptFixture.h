#pragma once
// What tests of script modules and process threads need: the server's script-engine package in
// the Bin folder, where the server loads it by name, and small files written in one call.

#include <QString>

// Copies the package built in `libsDir` into the Bin folder of the settings object (atomically,
// once).
void InstallScriptPackage(const QString& libsDir);
#ifdef VORNA_TEST_LIBS_DIR
inline void InstallScriptPackage() {
    InstallScriptPackage(QStringLiteral(VORNA_TEST_LIBS_DIR));
}
#endif
// Writes UTF-8 text to the file (ADD_FAILURE when it cannot).
void WriteTextFile(const QString& path, const char* text);
