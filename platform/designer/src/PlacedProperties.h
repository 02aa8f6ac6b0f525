#pragma once
// The properties of an object placed on a form: those its class registered, and for a visual one
// its place and size (Left, Top, Width, Height), which every control on a form has. A class that
// publishes them sets them itself; for one that does not (a widget of the system's libraries
// registered for the palette only), the designer and the form loader keep them on its widget, so
// that any visual class can be placed, moved and sized, and the form runs as it was designed.

#include <script/ScriptDesign.h>

#include <QObject>
#include <QString>
#include <vector>

namespace designer {

// The registered members of the object's class, with Left, Top, Width and Height added for a
// widget whose class lacks them.
std::vector<TDesignMember> PlacedMembers(const QString& className, const QObject* widget);
// A property of the object (or of its widget, as above); EScriptError for one it lacks.
Variant GetPlacedProperty(TObject& object, const QObject* widget, const QString& name);
void SetPlacedProperty(TObject& object, QObject* widget, const QString& name, const Variant& value);

} // namespace designer
