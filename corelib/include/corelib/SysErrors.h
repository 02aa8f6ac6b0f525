#pragma once
// Errors of the base utilities. Their texts are English, as the base library's own resource
// strings are; what users see elsewhere is Russian and goes through the message functions.

#include <variant/Exceptions.h>

VORNA_EXCEPTION(ESystemError, Exception)
VORNA_EXCEPTION(ESysRegistryError, ESystemError)
