/*
 * Defines the category whose messages appear under the name "vorna.formkit".
 */
#include "FormKitLog.h"

Q_LOGGING_CATEGORY(lcFormKit, "vorna.formkit")
