// Import unit of the form event handler: the folder routines, the handler of a form with its
// datasets order, the mapping of handled actions onto console actions, the handler's event
// types, messages and enumerations.

#include "ImportUnits.h"

#include <corelib/Components.h>
#include <dataset/DataSet.h>
#include <dataset/DataSource.h>

#include <QWidget>

namespace {

const QString kHandler = QStringLiteral("TQzFormEventHandler");
const QString kCollection = QStringLiteral("TQzDataSetsOrderCollection");
// Used both to register the item class and to name the expected class when a script writes to
// Items, so the two cannot drift apart.
const QString kItem = QStringLiteral("TQzDataSetsOrderItem");

// This cast and the one in Order are unchecked. They hold because the functions are used only in
// members registered on the matching class.
TQzFormEventHandler& Handler(TObject& self) {
    return static_cast<TQzFormEventHandler&>(self);
}
TQzDataSetsOrderCollection& Order(TObject& self) {
    return static_cast<TQzDataSetsOrderCollection&>(self);
}

// A handler call without arguments or result.
TScriptMethod Call(void (TQzFormEventHandler::*fn)()) {
    // The member pointer is captured by value, so the returned method depends on nothing but the
    // handler it is called for. The empty Variant stands for a procedure without a result.
    return [fn](TObject& self, TScriptArgs&) {
        (Handler(self).*fn)();
        return Variant();
    };
}
// A handler call whose one argument, a flag, defaults to true.
TScriptMethod AskingCall(void (TQzFormEventHandler::*fn)(bool)) {
    // An omitted argument counts as true: a script has to pass False expressly to turn the flag
    // off.
    return [fn](TObject& self, TScriptArgs& a) {
        (Handler(self).*fn)(ArgBool(a, 0, true));
        return Variant();
    };
}

void RegisterRoutines(TBindingUnit& u) {
    // Each gives its folder of the settings, with a trailing separator; none takes a part of a
    // path from the script.
    const std::pair<const char*, QString (*)()> folders[] = {
        {"GetAppDataDir", DeskFolders::GetAppDataDir}, {"GetDatabaseDir", DeskFolders::GetDatabaseDir},
        {"GetPublicDir", DeskFolders::GetPublicDir},   {"GetReportsDir", DeskFolders::GetReportsDir},
        {"GetTempDir", DeskFolders::GetTempDir},       {"GetUnitsDir", DeskFolders::GetUnitsDir},
    };
    for (const auto& entry : folders) {
        // The function pointer is copied from the table, since the lambda is called after this
        // local array has gone.
        QString (*folder)() = entry.second;
        u.Proc(
            QString::fromLatin1(entry.first), [folder](TScriptArgs&) { return Text(folder()); }, 0, 0);
    }
    u.Proc(
        QStringLiteral("GetFormEventHandler"),
        [](TScriptArgs& a) { return ScriptObject(GetFormEventHandler(QObjectArg(a, 0, true))); }, 1, 1);
    // HandledToConsoleActions (handled actions, flag = False).
    u.Proc(
        QStringLiteral("HandledToConsoleActions"),
        [](TScriptArgs& a) {
            // The set is converted twice: the script's value becomes handled actions, and the
            // console actions they map to go back in script form. Without a second argument the
            // flag is False.
            return ConsoleActionsValue(HandledToConsoleActions(HandledActionsArg(a, 0), ArgBool(a, 1, false)));
        },
        1, 2);
}

// Registers the exception, the collection and its item. The calls that work on a dataset take it
// as the first argument, and sets of options or actions cross the border through their converters
// in both directions.
void RegisterOrder(TBindingUnit& u) {
    // Create (message) is the engine's own for exception classes.
    u.ExceptionClass(QStringLiteral("ENotFoundInDataSetsOrder"));

    u.Class<TQzDataSetsOrderCollection>(kCollection, QStringLiteral("TOwnedCollection"))
        .Method(
            QStringLiteral("Add"), [](TObject& self, TScriptArgs&) { return ScriptObject(Order(self).Add()); }, 0,
            0)
        .Method(
            QStringLiteral("AddEx"),
            [](TObject& self, TScriptArgs& a) {
                // All four arguments are required: dataset, options, handled actions and a text.
                // The new item goes back to the script as an object, as it does from Add.
                return ScriptObject(Order(self).AddEx(DataSetArg(a, 0), DSOOptionsArg(a, 1),
                                                      HandledActionsArg(a, 2), a[3].ToString()));
            },
            4, 4)
        .Method(
            QStringLiteral("ClearDataSet"),
            [](TObject& self, TScriptArgs& a) {
                Order(self).ClearDataSet(DataSetArg(a, 0));
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("GetHandledActions"),
            [](TObject& self, TScriptArgs& a) {
                return HandledActionsValue(Order(self).GetHandledActions(DataSetArg(a, 0)));
            },
            1, 1)
        .Method(
            QStringLiteral("IndexOf"),
            [](TObject& self, TScriptArgs& a) { return Variant(Order(self).IndexOf(DataSetArg(a, 0))); }, 1, 1)
        .Method(
            QStringLiteral("SetHandledActions"),
            [](TObject& self, TScriptArgs& a) {
                Order(self).SetHandledActions(DataSetArg(a, 0), HandledActionsArg(a, 1));
                return Variant();
            },
            2, 2)
        // Items[Index]: reading gives the item; writing copies the given item's dataset into it.
        .IndexedProperty(
            QStringLiteral("Items"), 1, true,
            [](TObject& self, const TScriptArgs& i) { return ScriptObject(Order(self).Items(i[0].ToInt())); },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                Order(self).SetItems(i[0].ToInt(), ScriptObjectArg<TQzDataSetsOrderItem>(v, kItem));
            });

    u.Class<TQzDataSetsOrderItem>(kItem, QStringLiteral("TCollectionItem"));
}

// Registers the handler's methods and returns the class, because RegisterProperties adds the
// properties to that same registration later.
TBindingClass RegisterHandler(TBindingUnit& u) {
    auto handler = u.Class<TQzFormEventHandler>(kHandler, QStringLiteral("TComponent"));
    handler
        .Method(
            QStringLiteral("IsDataSetsModified"),
            [](TObject& self, TScriptArgs&) { return Variant(Handler(self).IsDataSetsModified()); }, 0, 0)
        .Method(
            QStringLiteral("DoCheckSaveData"),
            [](TObject& self, TScriptArgs&) { return Variant(Handler(self).DoCheckSaveData()); }, 0, 0)
        // DoUpdateActions (var enabled actions, var visible actions).
        .Method(
            QStringLiteral("DoUpdateActions"),
            [](TObject& self, TScriptArgs& a) {
                // Var parameters are handled in three steps: read into locals, let the handler
                // change these, then store them in the arguments. If the handler throws, the
                // storing is skipped and the script's variables keep their old values.
                TConsoleActions enabled = ConsoleActionsArg(a[0]);
                TConsoleActions visible = ConsoleActionsArg(a[1]);
                Handler(self).DoUpdateActions(enabled, visible);
                a.Set(0, ConsoleActionsValue(enabled));
                a.Set(1, ConsoleActionsValue(visible));
                return Variant();
            },
            2, 2)
        .Method(QStringLiteral("DoDisableControls"), Call(&TQzFormEventHandler::DoDisableControls), 0, 0)
        .Method(QStringLiteral("DoEnableControls"), Call(&TQzFormEventHandler::DoEnableControls), 0, 0)
        // DoUserEvent (Sender, const event number, var Params, var Handled).
        .Method(
            QStringLiteral("DoUserEvent"),
            [](TObject& self, TScriptArgs& a) {
                TObject* sender = a[0].ToObject();
                Variant params = a[2];
                bool handled = a[3].ToBool();
                // The number is read as 64 bits and then cut to an unsigned 32-bit one, so the
                // upper half of the range gets through: 2147483649 is too large for a signed
                // 32-bit integer but arrives here unchanged. A script's -1 arrives as 4294967295.
                Handler(self).DoUserEvent(sender, quint32(a[1].ToInt64()), params, handled);
                // Only Params and Handled are written back; the sender and the event number are
                // inputs.
                a.Set(2, params);
                a.Set(3, Variant(handled));
                return Variant();
            },
            4, 4)
        // DoAddToFavorities (var caption).
        .Method(
            QStringLiteral("DoAddToFavorities"),
            [](TObject& self, TScriptArgs& a) {
                QString caption = a[0].ToString();
                Handler(self).DoAddToFavorities(caption);
                // The caption is stored even when the handler left it alone, in which case the
                // script gets its own text back.
                a.Set(0, Text(caption));
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("DoApplyUpdates"), Call(&TQzFormEventHandler::DoApplyUpdates), 0, 0)
        // SetLocalProviders (form = nil).
        .Method(
            QStringLiteral("SetLocalProviders"),
            [](TObject& self, TScriptArgs& a) {
                Handler(self).SetLocalProviders(ArgObjectOrNil<TComponent>(a, 0, QStringLiteral("TComponent")));
                return Variant();
            },
            0, 1)
        // DoActionExecute (action, parameters = none).
        .Method(
            QStringLiteral("DoActionExecute"),
            [](TObject& self, TScriptArgs& a) {
                // Without a second argument an empty Variant is passed. The parameters are a local
                // copy that is not stored in the arguments afterwards, so the script's own
                // variable does not change.
                Variant params = HasArg(a, 1) ? a[1] : Variant();
                Handler(self).DoActionExecute(ConsoleActionArg(a[0]), params);
                return Variant();
            },
            1, 2)
        // DoCancelUpdates, DoDataSetDelete, DoDataSetClear (ask = True).
        .Method(QStringLiteral("DoCancelUpdates"), AskingCall(&TQzFormEventHandler::DoCancelUpdates), 0, 1)
        .Method(QStringLiteral("DoDataSetDelete"), AskingCall(&TQzFormEventHandler::DoDataSetDelete), 0, 1)
        .Method(QStringLiteral("DoDataSetClear"), AskingCall(&TQzFormEventHandler::DoDataSetClear), 0, 1);
    // The returned class is the one the chain above has filled, so later additions land beside
    // these methods.
    return handler;
}

// Declares the parameter lists of the events. Their order has to match the argument lists built by
// the hooks in PublishedMembers.cpp, and "var" marks what a hook takes back after the call.
void RegisterEventTypes(TBindingUnit& u) {
    const QString sender = QStringLiteral("Sender");
    u.Event(QStringLiteral("TQzAddToFavoritiesEvent"), {sender, QStringLiteral("var ACaption")});
    u.Event(QStringLiteral("TQzAfterActionExecuteEvent"),
            {sender, QStringLiteral("Action"), QStringLiteral("Params")});
    // AllowDefaultExecute is the fourth parameter, which is why the hook for this event reads
    // position 3 of its arguments. Params is not var, and the hook leaves it alone accordingly.
    u.Event(QStringLiteral("TQzBeforeActionExecuteEvent"),
            {sender, QStringLiteral("Action"), QStringLiteral("Params"), QStringLiteral("var AllowDefaultExecute")});
    // The data source is var: a script answers by assigning it, and the hook reads it from
    // position 1.
    u.Event(QStringLiteral("TQzGetDataSourceEvent"), {sender, QStringLiteral("var ADataSource")});
    u.Event(QStringLiteral("TQzRunUnitEvent"), {sender, QStringLiteral("UnitName"), QStringLiteral("AParams"),
                                                QStringLiteral("var ANewHandler")});
}

void RegisterConstants(TBindingUnit& u) {
    // The table holds addresses, and each text is read once, in the loop below. A script therefore
    // sees the messages as they were at registration.
    const std::pair<const char*, const QString*> messages[] = {
        {"RSConfirmDataSetDelete", &RSConfirmDataSetDelete},
        {"RSConfirmDataSetClear", &RSConfirmDataSetClear},
        {"RSNotFoundInDataSetsOrder", &RSNotFoundInDataSetsOrder},
        {"RSSaveBeforeRefresh", &RSSaveBeforeRefresh},
        {"RSConfirmDataSetSaveData", &RSConfirmDataSetSaveData},
        {"RSConfirmDataSetCancel", &RSConfirmDataSetCancel},
        {"RSFileLoadSaveFilter", &RSFileLoadSaveFilter},
        {"RSClassNotSupported", &RSClassNotSupported},
    };
    for (const auto& [name, text] : messages)
        u.Const(QString::fromLatin1(name), Text(*text));
    // Spares a QStringLiteral around every enumeration name. The names are plain ASCII, so
    // fromLatin1 is exact.
    auto names = [](std::initializer_list<const char*> list) {
        QStringList result;
        for (const char* n : list)
            result.append(QString::fromLatin1(n));
        return result;
    };
    u.Enum(QStringLiteral("TQzDSOItemOption"),
           names({"dsoRefresh", "dsoApplyUpdates", "dsoCancelUpdates", "dsoConsoleHandled", "dsoOpenAfterConnect"}));
    u.Enum(QStringLiteral("TQzDSOItemHandledAction"),
           names({"haInsert", "haEdit", "haDelete", "haNavigation", "haFilter", "haAutoFill", "haClear", "haSort",
                  "haPostData", "haCopyRecord", "haLoadFromFile", "haSaveToFile", "haLoadData", "haAutoFilter",
                  "haImportFromTable", "haExportToTable", "haSendAsAttachment"}));
    u.Enum(QStringLiteral("TQzDataSetsOrderOperation"), names({"opCancelUpdates", "opApplyUpdates", "opRefresh"}));
    // The handler's FileLoadMode property gives and takes these values as plain numbers and
    // refuses one above flmAppendOrReplace, the last name here.
    u.Enum(QStringLiteral("TFileLoadMode"), names({"flmLoadFromFile", "flmAppendFromFile", "flmAppendOrReplace"}));
}

// Form, ActiveControl, DataSource and DataSet have getters only. The first two are Qt objects, so
// QObjectValue wraps them under a named script class, while the data source and dataset go out
// through ScriptObject.
void RegisterProperties(TBindingClass& handler) {
    handler
        .Property(QStringLiteral("Form"),
                  [](TObject& self, const TScriptArgs&) {
                      return QObjectValue(Handler(self).Form(), QStringLiteral("TForm"));
                  })
        .Property(QStringLiteral("ActiveControl"),
                  [](TObject& self, const TScriptArgs&) {
                      return QObjectValue(Handler(self).ActiveControl(), QStringLiteral("TWinControl"));
                  })
        .Property(QStringLiteral("DataSource"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(Handler(self).DataSource()); })
        .Property(QStringLiteral("DataSet"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(Handler(self).DataSet()); })
        // The form's parameters in their wire form.
        .Property(
            QStringLiteral("OleParams"),
            [](TObject& self, const TScriptArgs&) { return Handler(self).OleParams(); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Handler(self).SetOleParams(v); })
        .Property(
            QStringLiteral("InitialDir"),
            [](TObject& self, const TScriptArgs&) { return Text(Handler(self).InitialDir()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Handler(self).SetInitialDir(v.ToString()); });
}

} // namespace

// RegisterHandler must run before RegisterProperties, which needs the class it returns. The
// routines, the order, the event types and the constants are registered straight on the unit and
// do not use that class.
void Register_QzFormEventHandler_imp(TBindingUnit& u) {
    RegisterRoutines(u);
    RegisterOrder(u);
    TBindingClass handler = RegisterHandler(u);
    RegisterEventTypes(u);
    RegisterConstants(u);
    RegisterProperties(handler);
}
