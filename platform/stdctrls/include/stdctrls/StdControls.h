#pragma once
// The standard controls of script forms: label, edit, memo, button, check box, radio button,
// combo box, list box, panel, group box, image, timer, page control with its tab sheets and
// bevel, and the form they stand on (TForm), as script classes over Qt widgets. The package
// "StdCtrls" registers them with scripts (their properties, methods and events) and, when a
// designer asks (TScriptRegistry::RunInstantRegistrations), puts them on the palette page
// "Стандартные" with a picture and a hint each, and registers the classes forms stream
// (TForm, TTabSheet, TFont, TStrings, TPicture).
//
// A control's events call the routines of the form's unit they are bound to; a handler that
// fails never leaves its control: its error goes to the form messenger below, naming the form,
// the routine and the line, and the control goes on working.

#include <script/ScriptHost.h>

#include <QString>
#include <functional>
#include <memory>

inline const QString StdControlsPackage = QStringLiteral("StdCtrls");
inline const QString StdControlsPage = QStringLiteral("Стандартные");

// Registers the package once per process (a second call does nothing).
void RegisterStdControls();
void UnregisterStdControls();

// How running script forms tell their user things; a program sets it to its message boxes. Until
// then both go to the log.
struct TScriptFormMessenger {
    std::function<void(const QString& text)> showMessage; // ShowMessage of a form's scripts
    std::function<void(const QString& text)> showError;   // a handler that failed
};
void SetScriptFormMessenger(TScriptFormMessenger messenger);
// The text shown for a handler's error.
void ShowScriptFormError(const QString& text);

// The host the units of script forms ask (LoadScriptForm): everything as the process's host,
// but ShowMessage through the form messenger.
std::shared_ptr<TScriptHost> ScriptFormHost();
