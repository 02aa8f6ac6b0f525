/*
 * Defines the logging category under which the node editors' messages appear.
 */
#include "FormEditLog.h"

Q_LOGGING_CATEGORY(lcFormEdit, "vorna.formedit")
