#pragma once
// The run parameters of a view window: the service parameters it takes out of its dialog's
// list before the user sees it, and the drill-down tags of band-report objects that open
// another document with parameters of their own.
//
// Drill-down tag (written by the views editor):
//
//   @DD?DD_NodeID='{<target GUID>}'&<name>='<value>'&...&DD_RepCaption='<caption>'
//
// the prefix compared ignoring case; each value a quoted text with inner quotes doubled (or a
// bare identifier or number); an optional pair DD_ContentsID names the target's catalog.

#include <corelib/QzParams.h>

#include <variant/Guid.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The service parameters of a view, out of the window's run parameters.
struct TViewServiceParams {
    // "DD_RepCaption": the window's caption; null when not given.
    QString Caption;
    // "SkipParamsDialog" (a text parameter only): "name=display value" lines for hidden
    // parameters.
    QStringList DisplayValues;
    // "_ForcePrint_" = 1: the band report goes to the printer and the window closes.
    bool ForcePrint = false;
    // "_ReportType_" 0 or 1 (another value is ignored); "_DefaultCopies_".
    std::optional<int> ReportType;
    std::optional<int> DefaultCopies;
    // "_PostModule_": the node of the post module (the null GUID for a text that is none).
    bool PostModuleSet = false;
    TGUID PostModule;
    // "_RefreshTimer_" N > 0: every N minutes, in ms; 0 for no timer.
    int RefreshIntervalMs = 0;
};

// Takes the service parameters out of `params` (the dialog's copy of the run parameters):
// "DD_RepCaption", "_ReportType_", "_DefaultCopies_", "_PostModule_" and "_RefreshTimer_" are
// always removed; "SkipParamsDialog" only when it is a text parameter and "_ForcePrint_" only
// when its value is 1, else they stay ordinary parameters of the dialog.
TViewServiceParams TakeViewServiceParams(TQzParams& params);
// Whether the parameter dialog has anything to show: a parameter that is not hidden.
bool ViewParamsDialogNeeded(const TQzParams& params);

// Parses a drill-down tag into `params`: false, and `params` untouched, when the text does not
// begin with "@DD?" (ignoring case). Otherwise "DD_NodeID" and "DD_ContentsID" become GUID
// parameters (made as input parameters where missing) and every pair sets or makes the
// parameter of its name. A malformed pair raises EParserError; the pairs before it are read.
bool ParseDrillDownParams(const QString& text, TQzParams& params);

// Whether a report object's tag is a drill-down source (begins with "@DD", ignoring case): such
// an object shows the hand cursor even when its tag opens nothing.
bool IsDrillDownTag(const QString& tag);

// What a click on a drill-down object opens.
struct TDrillDownTarget {
    TGUID NodeID;
    // The tag's parameters without "DD_NodeID" and "DD_ContentsID", plus "SkipParamsDialog"
    // (the display values the source's dialog holds for them, "name=value" lines), all hidden.
    std::unique_ptr<TQzParams> Params;
};
// The target of a drill-down tag, with `dialog` the source window's dialog parameters; nothing
// for a tag that is no drill-down, a malformed one, and one whose "DD_NodeID" is missing or no
// GUID (the reason logged): such a click opens nothing.
std::optional<TDrillDownTarget> PrepareDrillDown(const QString& tag, const TQzParams& dialog);
