#pragma once
// Unit QzAppServerModuleObject: one business module as the server holds it, in any of its three
// shapes, chosen by the module file's extension (in upper case):
//
//   ".PAS", ".BAS"          a script, run by the server script engine: the package
//                           ServerScriptPackage is loaded by name (QzIniFiles.h, LoadPackage) and
//                           must register the class "TQzScripter" offering IScripter (QzScripter.h)
//   ".DLL", ".BPL", ".SO"   a business-module library (BusinessModuleLibrary.h): its
//                           DllGetBusinessModuleClass gives the module's class
//   anything else, or none  a module that the session's dynamic container makes on request
//
// A module made for a session is wired to it: name, the session's user (from the session object's
// IRemoteDataModule, never from the client), the client's database aliases, and its providers
// registered with the session (the session object's IProviderContainer).
//
// Libraries are kept once per process as TDLLObject, owned together by the module objects made
// from them and unloaded with the last one; a library that failed to load (or lacks the export)
// stays in the process's table and makes no modules. One lock guards the table and the module
// lists of its libraries; module objects themselves take no locks.

#include "srvcore/ServerIntf.h"

#include <corelib/BusinessModuleLibrary.h>
#include <corelib/Components.h>
#include <corelib/QzAppServerTree.h>
#include <corelib/StringLists.h>

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <memory>
#include <vector>

// The package that registers the class "TQzScripter": looked for in the Bin folder first.
inline constexpr char ServerScriptPackage[] = "libSrvScript.so";
inline constexpr char ServerScriptClassName[] = "TQzScripter";

// One loaded business-module library and the modules made from it.
class TDLLObject : public TObject {
public:
    // Loads the library (a name with a folder as written, a bare name from the Bin folder first)
    // and looks up its export; a failure leaves Handle() null.
    explicit TDLLObject(const QString& fileName);
    // Frees the modules still made from it, then unloads the library.
    ~TDLLObject() override;
    TDLLObject(const TDLLObject&) = delete;
    TDLLObject& operator=(const TDLLObject&) = delete;

    const QString& FileName() const noexcept { return m_fileName; }
    void* Handle() const noexcept { return m_handle; }
    TDllGetBusinessModuleClass Export() const noexcept { return m_export; }

    // A new module of that name, kept in the list; nullptr without the export or a class.
    TObject* CreateModule(const QString& moduleName);
    // Frees the module: the number of modules left; -1 for nullptr, -2 for a module not made here.
    int Release(TObject* module);
    int ModuleCount() const noexcept { return int(m_modules.size()); }

private:
    QString m_fileName;
    void* m_handle = nullptr;
    TDllGetBusinessModuleClass m_export = nullptr;
    std::vector<std::shared_ptr<TObject>> m_modules;
};

class TQzAppServerModuleObject : public TObject, public virtual IRemoteDataModule {
public:
    // A server-wide module (messenger, numerators, stores, dynamic containers): loaded, not wired
    // to a session. Raises EPackageError when a script needs the engine package and it cannot
    // be loaded.
    TQzAppServerModuleObject(const QString& moduleName, const QString& fileName, const TGUID& cryptKey,
                             const Variant& aliases, TObject* sessionObject, TObject* contentsObject);
    // A module of a client session: loaded, then wired to the session.
    TQzAppServerModuleObject(TObject* sessionObject, const QString& connectName, const QString& moduleName,
                             const QString& fileName, const Variant& aliases, const TGUID& cryptKey,
                             TObject* contentsObject);
    // Stop, then frees the script engine.
    ~TQzAppServerModuleObject() override;
    TQzAppServerModuleObject(const TQzAppServerModuleObject&) = delete;
    TQzAppServerModuleObject& operator=(const TQzAppServerModuleObject&) = delete;

    const QString& ConnectName() const noexcept { return m_connectName; }
    const QString& ModuleName() const noexcept { return m_moduleName; }
    const QString& FileName() const noexcept { return m_fileName; }
    const QString& Author() const noexcept { return m_author; }
    const QString& Copyright() const noexcept { return m_copyright; }
    const QString& Hint() const noexcept { return m_hint; }
    const TGUID& CryptKey() const noexcept { return m_cryptKey; }
    // The client's database aliases the module was made with.
    const Variant& Aliases() const noexcept { return m_aliases; }
    TObject* SessionObject() const noexcept { return m_session; }
    // The engine object of a script (nullptr otherwise).
    TObject* ScriptEngine() const noexcept { return m_engine.get(); }

    bool GetIsScript() const noexcept { return m_engine && !m_fileName.isEmpty(); }
    bool GetIsDynamic() const noexcept { return m_fileName.isEmpty(); }

    // The module: the engine's for a script, otherwise the one made; nullptr when none.
    TObject* GetModule() const;
    // "(unknown)" for an engine without IScripter, "(binary)" for a library or dynamic module,
    // empty without a module.
    QString GetLanguage() const;
    // "(error)" for an engine without IScripter, the module's class name, "(unknown)" without one.
    QString GetModuleClassName() const;

    // The module's lists; nothing without a module offering IBusinessModule.
    void GetProviders(TStrings* names, TStrings* hints) const;
    void GetProcedures(TStrings* names, TStrings* hints) const;
    bool ExecProc(const QString& name, Variant& params, Variant& ownerData);
    bool GetURLStream(const QString& url, Variant& data);
    void ProfileChanged();

    // The session's user (nullptr without a session object offering IRemoteDataModule).
    PUserInfo GetUserInfo() override;

    // To the session object's provider container; nothing without one.
    void RegisterProvider(TCustomProvider* provider);
    void UnRegisterProvider(TCustomProvider* provider);

    // The interface from the module, then from each component it owns in order, then from this
    // object; nullptr when none offers it.
    template <class I> I* QueryInterface() {
        if (TObject* module = GetModule()) {
            if (auto* found = dynamic_cast<I*>(module)) return found;
            if (auto* owner = dynamic_cast<TComponent*>(module))
                if (auto* found = QueryComponents<I>(*owner)) return found;
        }
        return dynamic_cast<I*>(this);
    }

    // A module node with its providers and procedures.
    TQzAppServerModuleNode* AddToTree(TQzAppServerModuleTree& tree) const;

    // Unregisters the providers, stops the script, frees the module (a library module through its
    // library, which is unloaded with its last module). Errors of freeing are swallowed.
    void Stop();

private:
    void Load(const QString& moduleName, const QString& fileName, const TGUID& cryptKey,
              const Variant& aliases, TObject* sessionObject, TObject* contentsObject);
    void LoadModule(const QString& moduleName, const QString& fileName, const TGUID& cryptKey,
                    const Variant& aliases, TObject* sessionObject, TObject* contentsObject);
    // Stop, then the engine and its package go; what a constructor that raised leaves behind.
    void Abandon() noexcept;
    IBusinessModule* BusinessModule() const;
    IScripter* Scripter() const;
    template <class I> static I* QueryComponents(TComponent& owner);

    QString m_connectName;
    QString m_moduleName;
    QString m_fileName;
    TObject* m_session = nullptr;
    void* m_scriptPackage = nullptr;
    std::unique_ptr<TObject> m_engine;
    TObject* m_module = nullptr;              // made by a library or a dynamic container
    std::shared_ptr<TObject> m_dynamicModule; // owns what a dynamic container made
    std::shared_ptr<TDLLObject> m_library;    // the library that made m_module
    QString m_author;
    QString m_copyright;
    QString m_hint;
    TGUID m_cryptKey;
    Variant m_aliases;
};

template <class I> I* TQzAppServerModuleObject::QueryComponents(TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (auto* found = dynamic_cast<I*>(owner.Components(i))) return found;
    return nullptr;
}

// Libraries loaded or refused (for the server's status services and tests).
int LoadedBusinessModuleLibraries();
// For the server's end: forgets the libraries that were refused; the others go with their last
// module.
void UnloadBusinessModuleLibraries();
