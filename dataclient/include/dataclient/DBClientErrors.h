#pragma once
// Errors of the client data access.

#include <variant/Exceptions.h>

VORNA_EXCEPTION(EDBClientError, Exception)
