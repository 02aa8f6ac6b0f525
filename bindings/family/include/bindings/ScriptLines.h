#pragma once
// List arguments of callbacks: what scripts pass where the library takes a string list.

#include <script/ScriptValues.h>

#include <QStringList>

// A list argument: a string-list object, an array of texts, or a text of lines.
QStringList LinesArg(const TScriptArgs& args, int index);
// Hands a list back: into a string-list object, else into the variable as an array of texts.
// The texts are copied (OwnedText), since the script may keep them past the package's life.
void SetLinesArg(TScriptArgs& args, int index, const QStringList& lines);
