#include "OfficeLog.h"

Q_LOGGING_CATEGORY(lcOffice, "vorna.office")
