#pragma once
// The logging category of the forms extensions.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFormKit)
