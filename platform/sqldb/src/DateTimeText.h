#pragma once
// Date-times (days since 1899-12-30) in the ISO texts both engines read and write.

#include <QString>
#include <QStringView>
#include <string_view>

// "yyyy-MM-dd" for a whole day, else "yyyy-MM-dd HH:mm:ss" with ".zzz" when there are
// milliseconds.
QString DateTimeToSqlText(double dateTime);
// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.fff…]]" (or "T" between), an optional zone
// ("Z", "+hh", "+hh:mm", moved to local time) and a bare time "HH:mm[:ss[.fff…]]".
bool SqlTextToDateTime(QStringView text, double& dateTime);
// The same for a driver's UTF-8 bytes, without a string of their own: false for any text that
// is not ASCII, which may still read as 16-bit text.
bool AsciiTextToDateTime(std::string_view text, double& dateTime);
