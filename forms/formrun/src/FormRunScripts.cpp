// The script routines, constants and classes of the forms (FormRunUtils.h), as the package
// "FormRun" of the script registry.

#include "formrun/FormRunUtils.h"
#include "formrun/frmMDBrowser.h"

#include <corelib/GuidForms.h>
#include <coreui/QzDialogs.h>
#include <dataclient/DBClientErrors.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <dataset/Params.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

namespace {

const QString SystemModule = QStringLiteral("MD_SYSTEM");

// Gives a script argument as text, with an empty or Null one becoming an empty string. It does not
// check the index, so callers rely on the argument counts given at registration.
QString Text(const TScriptArgs& args, int index) {
    return args[index].IsEmptyOrNull() ? QString() : args[index].ToString();
}

Variant NextNumerator(TScriptArgs& args) {
    TIntrConnectionBroker* session = GetBrokerEntry();
    // Without a broker the script gets an exception, not an empty number it might go on to store.
    if (!session) throw EDBClientError(QStringLiteral("Нет соединения с сервером приложений"));
    return Variant(session->NextNumerator(Text(args, 0)));
}

// Reads one output value of a stored procedure by handing three names to a general server routine:
// the procedure, its output parameter and the connection, in the order of the script arguments.
Variant GetSPValue(TScriptArgs& args) {
    TParams params;
    params.CreateParam(TFieldType::ftString, QStringLiteral("_StoredProcName_"), TParamType::ptInput)
        ->SetAsString(Text(args, 0));
    params.CreateParam(TFieldType::ftString, QStringLiteral("_OutParamName_"), TParamType::ptOutput)
        ->SetAsString(Text(args, 1));
    params.CreateParam(TFieldType::ftString, QStringLiteral("_DbConnection_"), TParamType::ptInput)
        ->SetAsString(Text(args, 2));
    Variant result;
    // An empty or Null result is turned into an empty string, so the script receives text on
    // success whatever the type of the value.
    if (ExecAppServerProc(SystemModule, QStringLiteral("MD_GetSPValue"), &params, result))
        return Variant(result.IsEmptyOrNull() ? QString() : result.ToString());
    // After a failed call the same variable supplies the detail shown under the heading; it may be
    // empty, and then the heading stands alone.
    ErrorMsg(QStringLiteral("Ошибка выполнения процедуры GetSPValue.\r\r%1")
                 .arg(result.IsEmptyOrNull() ? QString() : result.ToString()));
    // A failure ends in a message and an empty string, not an exception, so the script carries on
    // and sees the same value as for an empty result.
    return Variant(QString());
}

Variant RunServerProc(TScriptArgs& args) {
    // An empty third argument means a call without parameters. Otherwise the address of the
    // script's own TParams object is passed, not a copy, which is how returned parameter values
    // become visible to the script.
    TParams* params =
        args[2].IsEmptyOrNull() ? nullptr : &ScriptObjectArg<TParams>(args[2], QStringLiteral("TParams"));
    // The result argument only goes in; what the call returns comes back in the parameters.
    Variant result = args.Count() > 3 ? args[3] : Variant();
    // The script gets only the success flag.
    return Variant(ExecAppServerProc(Text(args, 0), Text(args, 1), params, result));
}

// Writes one text value into one field of every selected grid row. Returns false when nothing is
// selected and true once all rows are posted and the updates applied; other failures leave as
// exceptions.
Variant UpdateSelected(TScriptArgs& args) {
    TMDItemGrid& grid = ScriptObjectArg<TMDItemGrid>(args[0], QStringLiteral("TQzDBGrid"));
    // The bookmarks are held in a local list, so the loop does not depend on the grid's selection
    // while the dataset moves from row to row.
    const std::vector<TBookmark> rows = grid.SelectedRows();
    if (rows.empty()) return Variant(false);
    // ApplyUpdates is called on the client dataset class, so a grid showing another kind of
    // dataset, or none, is refused before any row is touched.
    auto* dataSet = dynamic_cast<TQzADOClientDataSet*>(grid.DataSet());
    if (!dataSet) throw EConvertError(QStringLiteral("Таблица не показывает набор данных формы"));
    const QString fieldName = Text(args, 1);
    const QString value = Text(args, 2);
    dataSet->DisableControls();
    // Turns the controls back on when the function is left, also when Edit, FieldByName or Post
    // throws; otherwise the grid would stay frozen.
    struct Enable {
        TDataSet& dataSet;
        ~Enable() { dataSet.EnableControls(); }
    } enable{*dataSet};
    // Each pass moves the dataset's current record, and the earlier position is not restored. An
    // exception ends the loop at that row: rows before it are already posted, while ApplyUpdates
    // and the clearing of the selection are not reached.
    for (const TBookmark& row : rows) {
        dataSet->GotoBookmark(row);
        dataSet->Edit();
        dataSet->FieldByName(fieldName)->SetAsString(value);
        dataSet->Post();
    }
    // Updates are applied once for the whole batch, after the last Post.
    dataSet->ApplyUpdates(-1);
    grid.ClearSelection();
    return Variant(true);
}

// Properties given one function can only be read by scripts; those given a second can also be
// assigned. Enum values such as EditMode cross the boundary as plain integers.
void RegisterClasses(TScriptPackage& p) {
    p.RegisterClass<TMDBrowserItem>(QStringLiteral("TMDBrowserItem"), QStringLiteral("TCollectionItem"))
        .PropertyOf<TMDBrowserItem>(QStringLiteral("DataSet"), [](TMDBrowserItem& i) { return i.DataSet(); })
        .PropertyOf<TMDBrowserItem>(QStringLiteral("DataSource"),
                                    [](TMDBrowserItem& i) { return i.DataSource(); })
        .PropertyOf<TMDBrowserItem>(QStringLiteral("Grid"), [](TMDBrowserItem& i) { return i.Grid(); })
        .PropertyOf<TMDBrowserItem>(
            QStringLiteral("Caption"), [](TMDBrowserItem& i) { return i.Caption(); },
            [](TMDBrowserItem& i, const Variant& v) { i.SetCaption(v.ToString()); })
        .PropertyOf<TMDBrowserItem>(
            QStringLiteral("EditMode"), [](TMDBrowserItem& i) { return int(i.EditMode); },
            [](TMDBrowserItem& i, const Variant& v) {
                const int mode = v.ToInt();
                // The range is tested before the cast because a script can pass any integer. A
                // value outside emDefault to emEnabled throws and leaves the item's mode as it
                // was.
                if (mode < emDefault || mode > emEnabled)
                    throw EConvertError(QStringLiteral("Недопустимый режим изменения %1").arg(mode));
                i.EditMode = TLinkedItemEditMode(mode);
            })
        .PropertyOf<TMDBrowserItem>(QStringLiteral("Sort"), [](TMDBrowserItem& i) { return i.Sort(); })
        .PropertyOf<TMDBrowserItem>(
            QStringLiteral("Standalone"), [](TMDBrowserItem& i) { return i.Standalone; },
            [](TMDBrowserItem& i, const Variant& v) { i.Standalone = v.ToBool(); })
        .PropertyOf<TMDBrowserItem>(
            QStringLiteral("CanReopen"), [](TMDBrowserItem& i) { return i.CanReopen; },
            [](TMDBrowserItem& i, const Variant& v) { i.CanReopen = v.ToBool(); })
        .PropertyOf<TMDBrowserItem>(
            QStringLiteral("ConstraintMessage"), [](TMDBrowserItem& i) { return i.ConstraintMessage; },
            [](TMDBrowserItem& i, const Variant& v) { i.ConstraintMessage = v.ToString(); });

    p.RegisterClass<TMDBrowserItems>(QStringLiteral("TMDBrowserItems"), QStringLiteral("TOwnedCollection"))
        .PropertyOf<TMDBrowserItems>(QStringLiteral("CurrentDataSet"),
                                     [](TMDBrowserItems& c) { return c.GetCurrentDataSet(); })
        .PropertyOf<TMDBrowserItems>(QStringLiteral("PostStatus"),
                                     [](TMDBrowserItems& c) { return int(c.PostStatus()); })
        .PropertyOf<TMDBrowserItems>(QStringLiteral("PostIDStr"),
                                     [](TMDBrowserItems& c) { return c.PostIDStr(); })
        .PropertyOf<TMDBrowserItems>(QStringLiteral("Count"), [](TMDBrowserItems& c) { return c.Count(); })
        .IndexedProperty(QStringLiteral("Items"), 1, true,
                         [](TObject& self, const TScriptArgs& index) {
                             // The cast is unchecked: it holds because this accessor is registered
                             // on TMDBrowserItems itself.
                             return ScriptObject(
                                 static_cast<TMDBrowserItems&>(self).GetItem(index[0].ToInt()));
                         })
        .MethodOf<TMDBrowserItems>(
            QStringLiteral("ItemByDataSet"),
            [](TMDBrowserItems& c, TScriptArgs& a) {
                // ScriptObjectArg yields a reference and so cannot express "no dataset"; an empty
                // argument is therefore turned into a null pointer here.
                return c.ItemByDataSet(a[0].IsEmptyOrNull()
                                           ? nullptr
                                           : &ScriptObjectArg<TDataSet>(a[0], QStringLiteral("TDataSet")));
            },
            1, 1)
        .MethodOf<TMDBrowserItems>(
            QStringLiteral("ItemByProviderName"),
            [](TMDBrowserItems& c, TScriptArgs& a) { return c.ItemByProviderName(a[0].ToString()); }, 1, 1);
}

// The two numbers closing each registration are the fewest and the most arguments accepted. The
// handlers index their arguments on that basis, and RunServerProc, with 3 and 4, has to check the
// count before reading its fourth.
void RegisterRoutines(TScriptPackage& p) {
    p.RegisterProc(QStringLiteral("NextNumerator"), NextNumerator, 1, 1);
    // Both alternatives arrive as finished values, so the one not chosen has been worked out too,
    // including its side effects and errors.
    p.RegisterProc(
        QStringLiteral("IIf"), [](TScriptArgs& a) { return a[0].ToBool() ? a[1] : a[2]; }, 3, 3);
    p.RegisterProc(QStringLiteral("GetSPValue"), GetSPValue, 3, 3);
    p.RegisterProc(QStringLiteral("RunServerProc"), RunServerProc, 3, 4);
    p.RegisterProc(
        QStringLiteral("GenNewIDStr"), [](TScriptArgs&) { return Variant(CreateGUIDStr()); }, 0, 0);
    p.RegisterProc(QStringLiteral("UpdateSelected"), UpdateSelected, 3, 3);
    p.RegisterProc(
        QStringLiteral("CalcFormulas"),
        [](TScriptArgs& a) {
            // EvaluateCalcFields returns nothing, so the result is true whenever it comes back; a
            // formula error reaches the script as an exception.
            ScriptObjectArg<TMDBrowserItem>(a[0], QStringLiteral("TMDBrowserItem")).EvaluateCalcFields();
            return Variant(true);
        },
        1, 1);
}

} // namespace

void RegisterFormRunScripts() {
    // The callback captures nothing, so it stays usable after this function returns, whenever the
    // registry runs it.
    ScriptRegistry().RegisterPackage(FormRunScriptPackage, [](TScriptPackage& p) {
        p.RegisterEnum(QStringLiteral("TLookupDblClickMode"),
                       {QStringLiteral("dcmSelectValue"), QStringLiteral("dcmAddRecord")});
        RegisterRoutines(p);
        RegisterClasses(p);
        // The browser form adds its own script members to this same package, so they go away with
        // it.
        TfrmMDBrowser::RegisterBrowserScripts(p);
    });
}

// Removes the whole package by the name used at registration, so single routines and classes need
// no removal of their own.
void UnregisterFormRunScripts() {
    ScriptRegistry().UnregisterPackage(FormRunScriptPackage);
}
