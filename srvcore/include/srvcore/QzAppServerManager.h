#pragma once
// Unit QzAppServerManager: the server's process-wide objects.
//
// Application info: the description of the running server (CreateApplicationInfoParams of
// QzParams.h), made once when the library loads, so that its StartTime is the server's start,
// and never changed afterwards. Sessions on any thread read it.

#include <dataset/Params.h>
#include <variant/Guid.h>
#include <variant/Variant.h>

#include <QString>

// When `params` is given it receives a copy of the application info. The result is the
// application info in the provider's packed form with every parameter type.
Variant GetAppServerInfo(TParams* params);

// The security store of the server: one per process. An empty module file name makes the built-in
// store over the store files; any other loads that business module (named "Security", with the
// crypt key) and takes the first component it owns whose class is TQzAppServerSecurity. nullptr
// when the module has none or its store fails to initialise (the module stays loaded until
// FinalizeAppServerSecurity). A second call before FinalizeAppServerSecurity raises
// "Security initialization error". Errors of the built-in store (a corrupt store file) reach the
// caller.
class TQzAppServerSecurity;
TQzAppServerSecurity* InitializeAppServerSecurity(const QString& moduleFileName, const TGUID& cryptKey);
// Frees the store made, and the module it came from.
void FinalizeAppServerSecurity();
// The store made, or nullptr.
TQzAppServerSecurity* AppServerSecurity();
