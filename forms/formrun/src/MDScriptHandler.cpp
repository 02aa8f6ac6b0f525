/*
 * Runs the script attached to a form and passes form events to its procedures. A script file is
 * chosen first, then Run executes it and marks the handler active; before that, or after a failed
 * run, events do nothing. Each event method packs its arguments into a vector, sends them through
 * Call and reads back the entries the script may change. Script errors are logged and shown to the
 * user, and the form goes on working without the script.
 */
#include "formrun/MDScriptHandler.h"

#include "FormRunLog.h"
#include "formrun/QzFileSystem.h"
#include "formrun/QzScripterEx.h"

#include <catalog/MDTrees.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/QzParams.h>
#include <corelib/StringLists.h>
#include <coreui/QzDialogs.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <script/ScriptValues.h>

#include <QFileInfo>
#include <variant/Guid.h>

namespace {

QString Where(const EScriptError& error) {
    return QStringLiteral("строка %1, столбец %2").arg(error.Line()).arg(error.Column());
}

Variant Object(TObject* object) {
    return ScriptObject(object);
}

} // namespace

TMDScriptHandler::TMDScriptHandler() : TMDScriptHandler(std::make_unique<TQzScripterEx>()) {}

// The engine must not be null: the other methods use it without a test.
TMDScriptHandler::TMDScriptHandler(std::unique_ptr<IQzScripter> engine) : m_scripter(std::move(engine)) {}

TMDScriptHandler::~TMDScriptHandler() = default;

// Choosing a file makes the handler inactive until the next Run and resets how a missing script is
// treated. Settings of that kind must therefore be made after this call.
void TMDScriptHandler::SetScriptFile(const QString& fileName) {
    m_active = false;
    m_scriptOptional = false;
    m_missingTold = TMissingTold::Box;
    QString mapped, data;
    if (const std::shared_ptr<IScripterEngine> engine = ScripterEngine();
        engine && engine->MapScriptFile(fileName, mapped, data)) {
        // The console's engine may supply the script text itself; it is given to the scripter
        // together with the mapped name.
        m_scripter->SetFileData(data);
        m_scripter->SetFileName(mapped);
        return;
    }
    // Cleared so that text from an earlier mapped script is not used under the new name.
    m_scripter->SetFileData(QString());
    m_scripter->SetFileName(fileName);
}

QString TMDScriptHandler::GetScriptFile() const {
    return m_scripter->GetFileName();
}

void TMDScriptHandler::SetScriptFileInUnits(const QString& name, const QString& document) {
    // The document and the name as given are kept for messages, because the file name may end up
    // empty below.
    m_document = document;
    m_givenName = name.trimmed();
    if (name.trimmed().isEmpty()) {
        SetScriptFile(QString());
        return;
    }
    const QString path = ScriptFileFullPath(name);
    // Set even when the path is empty, so that a previous script does not stay in place. Run then
    // finds no file and returns false without a second message.
    SetScriptFile(path);
    if (path.isEmpty()) {
        qCWarning(lcFormRun).noquote() << "script" << name << "of" << document << "lies outside the units folder"
                                       << ScriptUnitsFolder();
        Report(QStringLiteral("Сценарий формы %1 указан вне папки сценариев. Форма открыта без событий сценария.")
                   .arg(Subject()));
    }
}

void TMDScriptHandler::SetNodeScript(const TCustomMDDocumentNode& node, TMissingTold told) {
    const QString name = node.ScriptFile().trimmed();
    SetScriptFileInUnits(name, node.GetText());
    // A script named by the node's own ID is optional, so its absence is only a debug line. Both
    // fields are set last because SetScriptFileInUnits resets them through SetScriptFile.
    m_scriptOptional = name.compare(GUIDToString(node.ID()), Qt::CaseInsensitive) == 0;
    m_missingTold = told;
}

// True only when the script was executed. False covers both harmless cases, such as no script
// named, and failures already reported, so callers need not show a message.
bool TMDScriptHandler::Run() {
    m_active = false;
    const QString file = m_scripter->GetFileName();
    // No script named: the form simply has no events.
    if (file.isEmpty() || QFileInfo(file).isDir()) return false;
    if (!m_scripter->FileCanBeExecuted(file)) {
        if (m_scriptOptional) {
            qCDebug(lcFormRun).noquote() << "no form script" << file << "of" << m_document;
            return false;
        }
        const QString missing =
            QStringLiteral("Сценарий формы %1 не найден. Форма открыта без событий сценария.").arg(Subject());
        if (m_missingTold == TMissingTold::Box) {
            Report(missing);
            return false;
        }
        // A window opens without it: said where the user looks, not asked about at every opening.
        qCWarning(lcFormRun).noquote() << missing << "(" << file << ")";
        // The local shared pointer keeps the console alive during the call; without a console only
        // the log has the message.
        if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->SetStatusText(missing);
        return false;
    }
    if (m_scripter->Run()) {
        // Set only after the script has finished, so events raised while it is still running are
        // ignored.
        m_active = true;
        return true;
    }
    // The engine may fail without giving an error; the message then leaves out the text and
    // position.
    const std::optional<EScriptError>& error = m_scripter->LastError();
    Report(error ? QStringLiteral("Сценарий формы %1 не выполнен: %2 (%3). Форма открыта без событий "
                                  "сценария.")
                       .arg(Subject(), error->ErrorText(), Where(*error))
                 : QStringLiteral("Сценарий формы %1 не выполнен. Форма открыта без событий сценария.")
                       .arg(Subject()));
    return false;
}

void TMDScriptHandler::AddItem(const Variant& object, const QString& name, bool flag) {
    m_scripter->AddObjectToScript(object, name, flag);
}

void TMDScriptHandler::AddItem(TObject* object, const QString& name, bool flag) {
    AddItem(Object(object), name, flag);
}

void TMDScriptHandler::RemoveItem(const QString& name) {
    m_scripter->RemoveItem(name);
}

Variant TMDScriptHandler::Evaluate(const QString& expression, const TScriptNameResolver& resolver) {
    return m_scripter->Evaluate(expression, resolver);
}

void TMDScriptHandler::Report(const QString& what) const {
    // The file path goes to the log only; the user sees just the message.
    qCWarning(lcFormRun).noquote() << what << "(" << GetScriptFile() << ")";
    ErrorMsg(what);
}

QString TMDScriptHandler::Subject() const {
    if (!m_document.isEmpty()) return QStringLiteral("документа «%1»").arg(m_document);
    // A script refused for its location has no file name, so the given name is used. Backslashes
    // are turned round first so that QFileInfo can cut the folders off: forms\edit.js is shown as
    // «edit.js».
    const QString file = GetScriptFile().isEmpty() ? QString(m_givenName).replace(u'\\', u'/') : GetScriptFile();
    return QStringLiteral("«%1»").arg(QFileInfo(file).fileName());
}

// True means that nothing failed, not that a procedure ran: an inactive handler or an absent
// procedure gives true as well and leaves args unchanged. False comes only from a procedure that
// failed, after it was reported.
bool TMDScriptHandler::Call(const QString& procedure, std::vector<Variant>& args) {
    if (!m_active || !m_scripter->MethodExists(procedure)) return true;
    Variant result;
    // Changes the script makes to its arguments come back in args; that is where the event methods
    // read their results.
    const bool done = args.empty() ? m_scripter->CallNoParamsMethod(procedure)
                                   : m_scripter->DispatchMethod(procedure, args, result);
    if (done) return true;
    const std::optional<EScriptError>& error = m_scripter->LastError();
    Report(
        error
            ? QStringLiteral("Ошибка в процедуре %1 сценария формы %2: %3 (%4).")
                  .arg(procedure, Subject(), error->ErrorText(), Where(*error))
            : QStringLiteral("Ошибка в процедуре %1 сценария формы %2.").arg(procedure, Subject()));
    return false;
}

void TMDScriptHandler::DoCreate(const Variant& form) {
    std::vector<Variant> args{form};
    Call(QStringLiteral("OnCreate"), args);
}

void TMDScriptHandler::DoDestroy() {
    std::vector<Variant> none;
    Call(QStringLiteral("OnDestroy"), none);
}

void TMDScriptHandler::DoBeforeActionExecute(TQzFormEventHandler* handler, TConsoleAction action,
                                             bool& allowDefaultExecute) {
    std::vector<Variant> args{Object(handler), Variant(int(action)), Variant(allowDefaultExecute)};
    // If the procedure is absent, args[2] still holds the incoming value, so the decision stands.
    // If it fails, the default action is blocked.
    allowDefaultExecute = Call(QStringLiteral("OnBeforeActionExecute"), args) ? args[2].ToBool() : false;
}

void TMDScriptHandler::DoAfterActionExecute(TQzFormEventHandler* handler, TConsoleAction action) {
    std::vector<Variant> args{Object(handler), Variant(int(action))};
    Call(QStringLiteral("OnAfterActionExecute"), args);
}

void TMDScriptHandler::DoParamsInitialized(TQzParams* params, TStrings* displayValues) {
    // Both go in as objects the script changes directly, so there is nothing to read back from
    // args.
    std::vector<Variant> args{Object(params), Object(displayValues)};
    Call(QStringLiteral("OnParamsInitialized"), args);
}

void TMDScriptHandler::DoGridInitialized(const Variant& grid) {
    std::vector<Variant> args{grid};
    Call(QStringLiteral("OnGridInitialized"), args);
}

void TMDScriptHandler::DoFormViewCreate(const Variant& formView) {
    std::vector<Variant> args{formView};
    Call(QStringLiteral("OnFormViewCreate"), args);
}

void TMDScriptHandler::DoGetAdditionalCaption(QString& caption) {
    std::vector<Variant> args{Variant(caption)};
    // After a failure the caption stays as it was.
    if (Call(QStringLiteral("OnGetAdditionalCaption"), args)) caption = args[0].ToString();
}

void TMDScriptHandler::DoCallLookupDict(TField* field, TDataSet* lookupDataSet, TLookupDblClickMode& mode,
                                        bool& allowDefaultExecute) {
    std::vector<Variant> args{Object(field), Object(lookupDataSet), Variant(int(mode)),
                              Variant(allowDefaultExecute)};
    // A failed procedure also cancels the default lookup, and the mode is left untouched.
    if (!Call(QStringLiteral("OnCallLookupDict"), args)) {
        allowDefaultExecute = false;
        return;
    }
    // Anything other than dcmAddRecord becomes dcmSelectValue, so a script cannot bring in a value
    // outside these two.
    mode = args[2].ToInt() == dcmAddRecord ? dcmAddRecord : dcmSelectValue;
    allowDefaultExecute = args[3].ToBool();
}

bool TMDScriptHandler::DoValidateLookupDict(TField* field, TDataSet* lookupDataSet,
                                            TLookupDblClickMode mode) {
    // The last argument starts as true, so a missing procedure accepts the value. A failure
    // rejects it, and a change to the mode is not read back.
    std::vector<Variant> args{Object(field), Object(lookupDataSet), Variant(int(mode)), Variant(true)};
    return Call(QStringLiteral("OnValidateLookupDict"), args) && args[3].ToBool();
}

// The callback keeps a bare node pointer and a reference to the handler, so both must outlive it.
// It uses the handler's script as already run; if that is inactive, the display values come back
// unchanged.
std::function<void(TQzEnterParamsDlg&, TQzParams&, QStringList&)>
ParamsInitializedByScript(const TCustomMDDocumentNode* node, TMDScriptHandler& handler) {
    return [node, &handler](TQzEnterParamsDlg&, TQzParams& values, QStringList& displayValues) {
        if (!node || node->ScriptFile().isEmpty()) return;
        TStringList lines;
        lines.SetStrings(displayValues);
        handler.DoParamsInitialized(&values, &lines);
        displayValues = lines.ToStringList();
    };
}
