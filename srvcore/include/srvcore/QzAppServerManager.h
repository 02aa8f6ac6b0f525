#pragma once
// Unit QzAppServerManager: the server's process-wide objects.
//
// Application info: the description of the running server (CreateApplicationInfoParams of
// QzParams.h), made once when the library loads, so that its StartTime is the server's start,
// and never changed afterwards. Sessions on any thread read it.

#include <dataset/Params.h>
#include <variant/Variant.h>

// When `params` is given it receives a copy of the application info. The result is the
// application info in the provider's packed form with every parameter type.
Variant GetAppServerInfo(TParams* params);
