#pragma once
// What the designer's inspector calls a property: its Russian caption with, in brackets, the
// name expressions and the layout know it by ("Ширина (Width)"); the bare name for a property
// without a caption of its own.

#include <QString>

QString frPropertyCaption(const QString& name);
