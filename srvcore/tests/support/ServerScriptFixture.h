#pragma once
// What tests of script modules and process threads need: small files written in one call. The
// server's script-engine package is the one built beside the libraries, found as a server finds
// it.

#include <QString>

// Writes UTF-8 text to the file (ADD_FAILURE when it cannot).
void WriteTextFile(const QString& path, const char* text);
