#pragma once
// Unit DefMDScript: the skeleton of a node's event-handler script, one empty procedure for every
// event the runner raises for the node's kind (MDScriptHandler.h of the forms runner):
//
//   mdtTable                          OnBeforeActionExecute, OnAfterActionExecute, OnGridInitialized,
//                                     OnFormViewCreate, OnGetAdditionalCaption, OnCallLookupDict,
//                                     OnValidateLookupDict, OnParamsInitialized, OnCreate, OnDestroy
//   mdtView                           OnBeforeActionExecute, OnAfterActionExecute, OnGridInitialized,
//                                     OnParamsInitialized, OnCreate, OnDestroy
//   mdtInsert                         OnParamsInitialized
//   mdtExtProc, mdtAssign,            OnParamsInitialized, OnCreate, OnDestroy
//   mdtExternalView
//
// Each procedure is its head line(s), then "begin", "  //write code here", "end;" and an empty
// line; every line ends with CR LF. The file has no unit header and no "end." line, and is
// single-byte text (all of it ASCII).

#include <catalog/MDTrees.h>

#include <QString>
#include <QStringList>

// The skeleton's text for a kind.
QString DefMDScriptText(TMDDocType kind);
// The procedures of the skeleton of a kind, in file order.
QStringList DefMDScriptProcedures(TMDDocType kind);

// Writes the skeleton into `fileName` (a full path). An existing file is replaced only when the
// user agrees to "File "<name>" will be replaced. Continue?"; false, leaving it untouched, when
// not. A file that cannot be written raises EFCreateError.
bool CreateDefMDScriptFile(const QString& fileName, TMDDocType kind);
