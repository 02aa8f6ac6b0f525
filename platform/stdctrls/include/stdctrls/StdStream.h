#pragma once
// Live objects of script forms written back as a form stream (FormStream.h): each object with its
// class, its name and the published properties of its design class (TDesignClass::propertyTypes)
// whose values differ from those of a new object of that class, its events by the names of their
// routines, and the objects it holds, in their order. Enumerations, sets and colours are written
// by their names, lists of lines as lists and held objects (Font, Lines) as "Font.Size".

#include <designer/FormStream.h>
#include <variant/TObject.h>

// The object and everything on it; `name` for the root (a form's own name, "Form1").
TFormObject StreamScriptObject(TObject& root, const QString& name);
