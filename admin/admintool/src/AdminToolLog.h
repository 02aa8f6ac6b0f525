#pragma once
// The administration manager's log: Qt's logging category "vorna.admintool". Store failures the
// program goes on after are written here with their reason; passwords never are.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAdminTool)
