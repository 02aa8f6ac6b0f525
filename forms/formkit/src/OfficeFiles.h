#pragma once
// The files of the exports to Excel and Word: templates and workbooks come from the Reports
// folder, results are the user's and go to her documents folder. Names from run parameters and typed
// names are plain names confined to their folder; a path the user picked in the file prompt is
// taken only when it lies in that folder.

#include <corelib/QzParams.h>

#include <QString>

class TObject;

// The path of `name` (a plain name, or a path directly inside `folder`) in `folder`; empty when
// it lies anywhere else.
QString ConfinedOfficeFile(const QString& folder, const QString& name);
QString ReportsFolder();
// The user's documents folder, where the exports' results go.
QString OutputFolder();

// Run parameters by name (ignoring case): the text ("" for a missing, empty or object value),
// the integer (`fallback` when it is no number), the object carried in the value.
QString RunParamText(const TQzParams& params, const QString& name);
int RunParamInt(const TQzParams& params, const QString& name, int fallback);
TObject* RunParamObject(const TQzParams& params, const QString& name);
