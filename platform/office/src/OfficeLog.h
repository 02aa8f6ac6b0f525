#pragma once
// The logging category of the spreadsheet and document layer.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcOffice)

// A file as an error of this layer names it to the user: its name without its folder; the whole
// path goes to the log with `what` went wrong.
QString ErrorFileName(const QString& path, const QString& what);
