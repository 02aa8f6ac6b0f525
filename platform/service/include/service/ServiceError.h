#pragma once
// The error of the service stand-in: the single-instance lock, the service unit and the service
// manager's command report their failures with it, the system's own reason in the text.

#include <variant/Exceptions.h>

VORNA_EXCEPTION(EServiceError, Exception)
