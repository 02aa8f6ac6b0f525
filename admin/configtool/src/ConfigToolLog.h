#pragma once
// The configuration editor's log: Qt's logging category "vorna.configtool". Pages left empty and
// saves that failed are written here with their reason.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcConfigTool)
