#pragma once
// The logging category of the forms runner.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFormRun)
