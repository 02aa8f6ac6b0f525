#pragma once
// Unit MDScriptHandler: the script of one form. A catalog node may name a script file; when a
// form of the node opens, the script runs once, and afterwards the form calls the script's
// procedures at fixed moments (the events below). Every procedure is optional.
//
//   procedure                 arguments (var: read back after the call)     called
//   OnCreate                  Sender: the form                               after the form is built
//   OnDestroy                 -                                              before the form goes
//   OnBeforeActionExecute     Sender: TQzFormEventHandler; Action;           before a console action;
//                             var AllowDefaultExecute: Boolean               False vetoes it
//   OnAfterActionExecute      Sender: TQzFormEventHandler; Action            after a console action
//   OnParamsInitialized       Params: TQzParams; DispValues: TStrings        before a parameter dialog shows
//   OnGridInitialized         Sender: the grid                               after a grid was prepared
//   OnFormViewCreate          Sender: the record form view                   after it was built
//   OnGetAdditionalCaption    var ACaption: string                           after the caption expression
//   OnCallLookupDict          Sender: TField; LookupDataSet: TDataSet;       before a dictionary opens
//                             var DblClickMode; var AllowDefaultExecute
//   OnValidateLookupDict      Sender: TField; LookupDataSet: TDataSet;       after a pick in a dictionary;
//                             DblClickMode; var Accept: Boolean              False refuses it
//
// Objects reach the script as object references (nil once destroyed), actions and modes as
// integers, texts as strings. A var argument starts from the caller's value (Accept from True)
// and is read back.
//
// Failures are said, never swallowed, and never stop the form:
//   - a script that does not load or whose main block fails leaves the handler inactive (no
//     event reaches the script, not even OnDestroy); the user is told once, with the document
//     (or the script's file name), line and column, the file itself goes to the log;
//   - a script a node names that is missing is told by the document's name, in a box where there
//     is no window to open (a procedure), in the console's status line where a window opens
//     without it; a node that names none of its own (SetNodeScript) opens without a word;
//   - a procedure the script does not declare is skipped without a word;
//   - a procedure that fails is reported the same way each time; a veto argument (Allow..., Accept)
//     then reads False, so that a check that could not decide does not let the action through.

#include "formrun/ScriptExIntf.h"

#include <corelib/ConsoleActions.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCustomMDDocumentNode;
class TDataSet;
class TField;
class TObject;
class TQzFormEventHandler;
class TQzEnterParamsDlg;
class TQzParams;
class TStrings;

enum TLookupDblClickMode { dcmSelectValue, dcmAddRecord };

// Names under which the forms show their objects to the form script.
inline const QString MDBrowserItemsName = QStringLiteral("_MDBrowserItems_");
inline const QString MDBrowserCurFieldName = QStringLiteral("_MDBrowserCurField_");
inline const QString RunParamsName = QStringLiteral("RunParams");
inline const QString MainFormName = QStringLiteral("MainForm");
inline const QString DataSetScriptName = QStringLiteral("DataSet");

class TMDScriptHandler {
public:
    // With the forms' engine (TQzScripterEx).
    TMDScriptHandler();
    // With an engine of the caller's (a test's).
    explicit TMDScriptHandler(std::unique_ptr<IQzScripter> engine);
    ~TMDScriptHandler();
    TMDScriptHandler(const TMDScriptHandler&) = delete;
    TMDScriptHandler& operator=(const TMDScriptHandler&) = delete;

    IQzScripter& Scripter() noexcept { return *m_scripter; }
    bool Active() const noexcept { return m_active; }

    // The file to run (a full path); the handler is inactive until the next Run. The engine
    // service may map it to another file (ScriptExIntf.h). Its absence is reported by Run.
    void SetScriptFile(const QString& fileName);
    QString GetScriptFile() const;
    // A node's script, named relative to the Units folder (QzFileSystem.h); a name leading out of
    // that folder is reported and leaves the handler without a script. An empty name: none.
    // `document` names the script in what the user reads (else its file name does).
    void SetScriptFileInUnits(const QString& name, const QString& document = QString());
    // How a missing script a node names is told.
    enum class TMissingTold { Box, StatusLine };
    // The script of the node's forms, told by the node's caption. The catalog stores a node's own
    // ID where the node names no script of its own: such a script runs where its file exists,
    // and its absence is a line in the log, not a word to the user.
    void SetNodeScript(const TCustomMDDocumentNode& node, TMissingTold told = TMissingTold::Box);
    // Runs the script once when its file can be run; the handler is active when the run ended
    // without an error. Answers Active.
    bool Run();

    // Makes an object known to the script under a name (its reference reads nil once the object
    // is destroyed); RemoveItem forgets the name.
    void AddItem(const Variant& object, const QString& name, bool flag = false);
    void AddItem(TObject* object, const QString& name, bool flag = false);
    void RemoveItem(const QString& name);

    // The value of an expression over the script's globals, its objects and the names the
    // resolver answers; raises EScriptError when it fails.
    Variant Evaluate(const QString& expression, const TScriptNameResolver& resolver = {});

    // The events (see top): each calls the procedure of its name without "Do" while active.
    void DoCreate(const Variant& form);
    void DoDestroy();
    void DoBeforeActionExecute(TQzFormEventHandler* handler, TConsoleAction action,
                               bool& allowDefaultExecute);
    void DoAfterActionExecute(TQzFormEventHandler* handler, TConsoleAction action);
    void DoParamsInitialized(TQzParams* params, TStrings* displayValues);
    void DoGridInitialized(const Variant& grid);
    void DoFormViewCreate(const Variant& formView);
    void DoGetAdditionalCaption(QString& caption);
    void DoCallLookupDict(TField* field, TDataSet* lookupDataSet, TLookupDblClickMode& mode,
                          bool& allowDefaultExecute);
    // Accept as the script left it; true while inactive.
    bool DoValidateLookupDict(TField* field, TDataSet* lookupDataSet, TLookupDblClickMode mode);

private:
    // Calls the procedure when the handler is active and the script declares it; false when the
    // procedure ran and failed (it has been reported).
    bool Call(const QString& procedure, std::vector<Variant>& args);
    // The user reads `what`; the log gets it with the script's file.
    void Report(const QString& what) const;
    // "документа «name»", else the script's file name in quotes.
    QString Subject() const;

    std::unique_ptr<IQzScripter> m_scripter;
    bool m_active = false;
    QString m_document;
    QString m_givenName; // as the node names it
    bool m_scriptOptional = false;
    TMissingTold m_missingTold = TMissingTold::Box;
};

// The "initialised" event of a node window's parameter dialog: the node script's
// OnParamsInitialized with the values and their display texts, when the node has a script.
std::function<void(TQzEnterParamsDlg&, TQzParams&, QStringList&)>
ParamsInitializedByScript(const TCustomMDDocumentNode* node, TMDScriptHandler& handler);
