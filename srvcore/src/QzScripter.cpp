/*
 * Wraps the script engine in a component and tells the engine which server classes a script may
 * use. LoadScriptFile runs the script, which creates data modules, adds procedures to them and
 * attaches its own routines as OnExecute. A module created without an owner during that run is
 * adopted by the scripter that is loading, and GetModule returns the first of them. Stop halts the
 * engine and frees the adopted modules, so a caller must be done with them by then.
 * RegisterServerScripting has to run before any of this can be used by name.
 */
#include "srvcore/QzScripter.h"

#include "srvcore/ClassTableSource.h"
#include "srvcore/QzDataModules.h"

#include <corelib/PropertyTable.h>
#include <script/DCScripter.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

namespace {

const QString ScriptPackageName = QStringLiteral("SrvScript");
const QString ProcExecuteEventType = QStringLiteral("TQzAppServerProcExecuteEvent");

// The engine whose LoadScriptFile runs on this thread: modules its script creates are its own.
thread_local TQzScripter* LoadingScripter = nullptr;

// A procedure body that is a routine of the script.
struct ScriptProcHandler {
    TScriptEvent event;
    void operator()(TQzAppServerProcedureItem& sender, TParams& params, bool& result,
                    Variant& ownerData) const {
        // The order must match the parameter list registered for ProcExecuteEventType. Entries 2
        // and 3 are its var parameters and are copied back after the call; when Call returns
        // false, the caller's result and ownerData stay as they were.
        std::vector<Variant> args{ScriptObject(&sender), ScriptObject(&params), Variant(result), ownerData};
        if (!event.Call(args)) return;
        result = args[2].ToBool();
        ownerData = args[3];
    }
};

QString TextArg(const TScriptArgs& args, int index) {
    return args[index].ToString();
}

void RegisterScriptClasses(TScriptPackage& p) {
    p.RegisterEvent(ProcExecuteEventType, {QStringLiteral("Sender"), QStringLiteral("Params"),
                                           QStringLiteral("var Result"), QStringLiteral("var OwnerData")});

    p.RegisterClass<TParams>(QStringLiteral("TParams"))
        .MethodOf<TParams>(
            QStringLiteral("ParamByName"),
            [](TParams& self, TScriptArgs& a) { return ScriptObject(self.ParamByName(TextArg(a, 0))); }, 1, 1)
        .MethodOf<TParams>(
            QStringLiteral("FindParam"),
            [](TParams& self, TScriptArgs& a) { return ScriptObject(self.FindParam(TextArg(a, 0))); }, 1, 1)
        .PropertyOf<TParams>(QStringLiteral("Count"), [](TParams& self) { return self.Count(); })
        .IndexedProperty(QStringLiteral("Items"), 1, true, [](TObject& self, const TScriptArgs& i) {
            // The accessor receives a plain TObject and the cast is unchecked; it relies on being
            // registered for TParams alone. The other indexed property below works the same way.
            return ScriptObject(static_cast<TParams&>(self).Items(i[0].ToInt()));
        });

    p.RegisterClass<TParam>(QStringLiteral("TParam"))
        .PropertyOf<TParam>(QStringLiteral("Name"), [](TParam& self) { return self.Name(); })
        .PropertyOf<TParam>(
            QStringLiteral("Value"), [](TParam& self) { return self.Value(); },
            [](TParam& self, const Variant& v) { self.SetValue(v); })
        .PropertyOf<TParam>(QStringLiteral("DataType"), [](TParam& self) { return int(self.DataType()); });

    p.RegisterClass<TQzAppServerProcedureItem>(QStringLiteral("TQzAppServerProcedureItem"))
        .Published(std::make_shared<TClassTableSource>(TQzAppServerProcedureItem::StaticClass()))
        .Event(
            QStringLiteral("OnExecute"), ProcExecuteEventType,
            [](TObject& self) {
                // Finds the handler just when OnExecute holds a script routine. One set from C++
                // code has another type, so the script reads it as an unassigned event.
                const auto* handler =
                    static_cast<TQzAppServerProcedureItem&>(self).OnExecute.target<ScriptProcHandler>();
                return handler ? handler->event : TScriptEvent();
            },
            [](TObject& self, const TScriptEvent& event) {
                auto& item = static_cast<TQzAppServerProcedureItem&>(self);
                // An unassigned event empties OnExecute instead of wrapping a routine that does
                // not exist, so a test for a present handler still gives the right answer.
                item.OnExecute = event.Assigned() ? TQzAppServerProcExecuteEvent(ScriptProcHandler{event})
                                                  : TQzAppServerProcExecuteEvent();
            });

    p.RegisterClass<TQzAppServerProcedures>(QStringLiteral("TQzAppServerProcedures"))
        .MethodOf<TQzAppServerProcedures>(
            QStringLiteral("Add"),
            [](TQzAppServerProcedures& self, TScriptArgs&) { return ScriptObject(self.Add()); }, 0, 0)
        .MethodOf<TQzAppServerProcedures>(
            QStringLiteral("ItemByProcName"),
            [](TQzAppServerProcedures& self, TScriptArgs& a) {
                return ScriptObject(self.ItemByProcName(TextArg(a, 0)));
            },
            1, 1)
        .PropertyOf<TQzAppServerProcedures>(QStringLiteral("Count"),
                                            [](TQzAppServerProcedures& self) { return self.Count(); })
        .IndexedProperty(QStringLiteral("Items"), 1, true, [](TObject& self, const TScriptArgs& i) {
            return ScriptObject(static_cast<TQzAppServerProcedures&>(self).GetItem(i[0].ToInt()));
        });

    p.RegisterClass<TQzDataModule>(QStringLiteral("TQzDataModule"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The owner is optional. A missing, empty or null argument, or an object that is
                // not a component, leaves it null.
                auto* owner = a.Count() > 0 && !a[0].IsEmptyOrNull()
                                  ? dynamic_cast<TComponent*>(a[0].ToObject())
                                  : nullptr;
                auto* module = new TQzDataModule(owner);
                // A module with an owner is left to that owner; adopting it as well would delete
                // it twice. LoadingScripter is null unless a script is being loaded on this
                // thread.
                if (!owner && LoadingScripter) LoadingScripter->AdoptModule(module);
                return ScriptObject(module);
            },
            0, 1)
        .Published(std::make_shared<TClassTableSource>(TQzDataModule::StaticClass()))
        .MethodOf<TQzDataModule>(
            QStringLiteral("GetUserInfoStr"),
            [](TQzDataModule& self, TScriptArgs& a) { return Variant(self.GetUserInfoStr(a[0].ToInt())); }, 1,
            1)
        .MethodOf<TQzDataModule>(
            QStringLiteral("GetUserInfoInt"),
            [](TQzDataModule& self, TScriptArgs& a) { return Variant(self.GetUserInfoInt(a[0].ToInt())); }, 1,
            1)
        .MethodOf<TQzDataModule>(
            QStringLiteral("GetUserInfoID"),
            [](TQzDataModule& self, TScriptArgs& a) {
                return Variant(GUIDToString(self.GetUserInfoID(a[0].ToInt())));
            },
            1, 1);
}

} // namespace

const TClassInfo& TQzScripter::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzScripter>(QStringLiteral("TQzScripter"), &TComponent::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TQzScripter::TQzScripter(TComponent* owner) : TComponent(owner), m_engine(std::make_unique<TDCScripter>()) {
    // LoadScriptFile returns no status, so an exception is the way a failing script reaches its
    // caller.
    m_engine->SetUseExceptions(true);
}

TQzScripter::~TQzScripter() {
    // The modules go while the engine still exists, because their procedures can hold events that
    // refer to script routines.
    m_modules.clear();
}

QString TQzScripter::GetLanguage() {
    return m_engine->GetLanguage();
}

void TQzScripter::SetLanguage(const QString& language) {
    m_engine->SetLanguage(language);
}

QString TQzScripter::GetModuleClassName() {
    TComponent* module = GetModule();
    return module ? module->ClassName() : QString();
}

TComponent* TQzScripter::GetModule() {
    // The first module adopted stands for the script; later ones are merely kept alive. The
    // scripter keeps ownership, so the pointer is valid until Stop or the destructor.
    return m_modules.empty() ? nullptr : m_modules.front().get();
}

void TQzScripter::AdoptModule(TQzDataModule* module) {
    // Takes ownership: from here on the list deletes the module.
    m_modules.emplace_back(module);
}

void TQzScripter::LoadScriptFile(const QString& fileName) {
    m_fileName = fileName;
    m_engine->SetFileName(fileName);
    // The former value is kept for nesting: if a running script makes a second scripter load a
    // file on the same thread, the modules created after that inner load go to the outer scripter
    // again.
    TQzScripter* outer = LoadingScripter;
    LoadingScripter = this;
    try {
        m_engine->Run();
    } catch (...) {
        // Must be restored on failure too, or the thread would keep a pointer to a scripter that
        // may soon be destroyed, and a later module would be handed to it.
        LoadingScripter = outer;
        throw;
    }
    LoadingScripter = outer;
}

void TQzScripter::Stop() {
    try {
        m_engine->Stop();
    } catch (...) {
        // The modules are freed even if stopping fails, and in both cases after the engine has
        // been told to stop, so no routine of a normally stopped script meets a deleted module.
        m_modules.clear();
        throw;
    }
    m_modules.clear();
}

void RegisterServerScripting() {
    RegisterClass(TQzScripter::StaticClass());
    ScriptRegistry().RegisterPackage(ScriptPackageName, RegisterScriptClasses);
}

void UnregisterServerScripting() {
    // Takes back the two registrations in the reverse order of RegisterServerScripting.
    ScriptRegistry().UnregisterPackage(ScriptPackageName);
    UnRegisterClass(TQzScripter::StaticClass());
}
