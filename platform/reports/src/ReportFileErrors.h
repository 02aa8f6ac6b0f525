#pragma once
// Files a report is written to that cannot be written: the user reads the file's name and a
// reason in Russian; the log gets the whole path and the system's own words.

#include <QString>

// Raises EReportError "<failure> «<file name>»: <reason>", the reason judged from what the
// file's folder and the file allow; `systemText` (the device's error) goes to the log only.
[[noreturn]] void frThrowFileError(const QString& failure, const QString& fileName, const QString& systemText);
