#pragma once
// The logging category of the widget stand-ins.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
