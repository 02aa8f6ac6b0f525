/*
 * Holds the one definition behind the category the header declares.
 */
#include "WidgetsLog.h"

Q_LOGGING_CATEGORY(lcWidgets, "vorna.widgets")
