#pragma once
// The properties of an object placed on a form: those its class registered, and for a visual one
// its place and size (Left, Top, Width, Height), which every control on a form has. A class that
// publishes them sets them itself; for one that does not (a widget of the system's libraries
// registered for the palette only), the designer and the form loader keep them on its widget, so
// that any visual class can be placed, moved and sized, and the form runs as it was designed.

#include <script/ScriptDesign.h>

#include <QObject>
#include <QString>
#include <QWidget>
#include <vector>

namespace designer {

// A component without a widget of its own (a timer) is shown at design time as an icon on the
// form; the form text keeps the icon's place (Left, Top), which means nothing while it runs.
QWidget* MakeComponentIcon(const TDesignClass& cls, const QString& name, QWidget* form);
bool IsComponentIcon(const QObject* widget);
// Whether `name` is only the icon's place for an object that shows no widget of its own.
bool IsIconPlace(const TObject& object, const QObject* widget, const QString& name);

// The registered members of the object's class, with Left, Top, Width and Height added for a
// widget whose class lacks them.
std::vector<TDesignMember> PlacedMembers(const QString& className, const QObject* widget);
// A property of the object (or of its widget, as above); EScriptError for one it lacks.
Variant GetPlacedProperty(TObject& object, const QObject* widget, const QString& name);
void SetPlacedProperty(TObject& object, QObject* widget, const QString& name, const Variant& value);

} // namespace designer
