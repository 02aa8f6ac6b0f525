#pragma once
// The text form of a hive file (UTF-8, one item per line):
//
//   VORNA registry hive 1
//   [SOFTWARE\VORNA\4.0]
//   "InstallRoot"=string:"/opt/VORNA"
//   [SOFTWARE\VORNA\4.0\Client]
//   "UnitsDir"=expand:"%InstallRoot%\\Units"
//   "Count"=dword:0000000a
//   "Layout"=binary:0fa0
//
// The first line is the header. "[path]" opens a key by its full path from the top of the hive
// ("[]" is the top itself); the lines after it are its values: a quoted name, "=", the type
// (string, expand, dword, binary) and the data: a quoted text, 8 hexadecimal digits, or an even
// number of hexadecimal digits (none for an empty value). Quoted texts escape "\" "\"" as
// "\\" and "\"", line breaks and tabs as "\n" "\r" "\t", other control characters and unpaired
// surrogates as "\uXXXX". Every key is written, also one without values; empty lines and lines
// starting with ";" are ignored.

#include "registry/Registry.h"

#include <QByteArray>
#include <QString>
#include <optional>

inline constexpr qint64 MaxHiveFileSize = 64 * 1024 * 1024;

// The tree of a hive text; nullopt and `error` ("line 3: ...") when the text is damaged.
std::optional<RegTree> ParseHiveText(const QByteArray& text, QString* error = nullptr);
QByteArray FormatHiveText(const RegTree& root);
