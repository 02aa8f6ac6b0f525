#pragma once
// The views editor's log category.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcViewDesign)
