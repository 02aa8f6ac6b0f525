#pragma once
// The logging category of the spreadsheet and document layer.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOffice)
