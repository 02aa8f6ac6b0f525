/*
 * Loads a business module and gives it one face whatever its origin: a script run by an engine, a
 * class exported by a shared library, or an object made by the session. The file extension picks
 * the way, and the other methods reach the result through GetModule and pass calls on to its
 * business interface. Libraries are shared through one locked table and unloaded when their last
 * module goes. Teardown runs in a fixed order: providers are unregistered, the module is freed,
 * then the script engine and its package go.
 */
#include "srvcore/QzAppServerModuleObject.h"

#include "srvcore/QzDataModules.h"
#include "srvcore/QzProvider.h"
#include "SrvCoreLog.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/PropertyTable.h>
#include <corelib/QzIniFiles.h>

#include <QFileInfo>
#include <QHash>
#include <dlfcn.h>
#include <mutex>

namespace {

// The library table: file name (upper case) -> its library. The module objects made from a
// library share it, and the last of them to go takes it along (unloading it); the table only
// finds the loaded ones. A library that failed to load, or lacks the export, is kept here for
// good, so that it is not loaded again. Guarded by its lock, which module creation and release
// also hold, so that sessions on several threads share it safely.
struct LibraryTable {
    // Recursive, because module code runs while it is held: a module being created or freed may
    // enter the table again on the same thread.
    std::recursive_mutex lock;
    // Weak, so that the table itself does not keep a library loaded.
    QHash<QString, std::weak_ptr<TDLLObject>> loaded;
    QHash<QString, std::shared_ptr<TDLLObject>> failed;

    // The caller must hold the lock. An expired weak entry counts as not loaded: the library is
    // loaded again and the new entry takes its place. The key is the name as passed, so two paths
    // to one file give two entries.
    std::shared_ptr<TDLLObject> Library(const QString& fileName) {
        const QString key = fileName.toUpper();
        if (auto library = failed.value(key)) return library;
        if (auto library = loaded.value(key).lock()) return library;
        auto library = std::make_shared<TDLLObject>(fileName);
        if (library->Export())
            loaded.insert(key, library);
        else
            failed.insert(key, library);
        return library;
    }
    // To be called under the lock after an owner has let go, or dead entries stay in the table.
    void ForgetUnloaded() {
        loaded.removeIf([](const auto& entry) { return entry.value().expired(); });
    }
};

LibraryTable& Libraries() {
    static auto* table = new LibraryTable; // outlives every session; emptied by the server's end
    return *table;
}

enum class TModuleShape { Script, Library, Dynamic };

// "Main.pas" is a script and "main.so" a library; a name with another extension, or none, is left
// to the session.
TModuleShape ShapeOf(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == u"PAS" || ext == u"BAS") return TModuleShape::Script;
    if (ext == u"DLL" || ext == u"BPL" || ext == u"SO") return TModuleShape::Library;
    return TModuleShape::Dynamic;
}

} // namespace

// ---- TDLLObject ----

TDLLObject::TDLLObject(const QString& fileName) : m_fileName(fileName) {
    // A failed load is logged and not thrown. The object then has no export, CreateModule gives
    // null, and the table files it under the failed ones.
    try {
        m_handle = LoadPackageLibrary(fileName);
    } catch (const Exception& e) {
        qCWarning(lcSrvCore).noquote() << QStringLiteral("Библиотека модуля %1 не загружена: %2")
                                              .arg(fileName, e.Message());
        return;
    }
    // A library without this symbol leaves the export null and is treated like one that failed to
    // load.
    m_export = reinterpret_cast<TDllGetBusinessModuleClass>(::dlsym(m_handle, DllGetBusinessModuleClassName));
}

TDLLObject::~TDLLObject() {
    // The modules must go first: their destructors are code inside the library that the next line
    // unloads.
    m_modules.clear();
    UnloadPackageLibrary(m_handle);
}

// The library keeps ownership and the caller gets a plain pointer, to be handed back through
// Release. Null means there is no export, no class under that name, no factory, or a factory that
// made nothing.
TObject* TDLLObject::CreateModule(const QString& moduleName) {
    if (!m_export) return nullptr;
    const QByteArray name = moduleName.toUtf8();
    const TBusinessModuleClass* cls = m_export(name.constData());
    if (!cls || !cls->Create) return nullptr;
    std::shared_ptr<TObject> module = cls->Create();
    if (!module) return nullptr;
    m_modules.push_back(module);
    return module.get();
}

// Returns how many modules remain: with two alive, freeing one gives 1. The result is -1 for a
// null pointer and -2 for a module that this library did not make.
int TDLLObject::Release(TObject* module) {
    if (!module) return -1;
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
        if (it->get() == module) {
            // Taken out of the list before it is freed, so the module's destructor runs with the
            // list already consistent.
            std::shared_ptr<TObject> freed = std::move(*it);
            m_modules.erase(it);
            freed.reset();
            return int(m_modules.size());
        }
    }
    return -2;
}

// Failed libraries are counted with the loaded ones; entries whose library has gone are dropped
// first.
int LoadedBusinessModuleLibraries() {
    LibraryTable& table = Libraries();
    const std::lock_guard guard(table.lock);
    table.ForgetUnloaded();
    return int(table.loaded.size() + table.failed.size());
}

// Lets go of the failed libraries only. One that still has modules in use stays until its last
// module object releases it.
void UnloadBusinessModuleLibraries() {
    LibraryTable& table = Libraries();
    const std::lock_guard guard(table.lock);
    table.failed.clear();
    table.ForgetUnloaded();
}

// ---- TQzAppServerModuleObject ----

TQzAppServerModuleObject::TQzAppServerModuleObject(const QString& moduleName, const QString& fileName,
                                                   const TGUID& cryptKey, const Variant& aliases,
                                                   TObject* sessionObject, TObject* contentsObject) {
    Load(moduleName, fileName, cryptKey, aliases, sessionObject, contentsObject);
}

TQzAppServerModuleObject::TQzAppServerModuleObject(TObject* sessionObject, const QString& connectName,
                                                   const QString& moduleName, const QString& fileName,
                                                   const Variant& aliases, const TGUID& cryptKey,
                                                   TObject* contentsObject) {
    // Outside the try block below, because Load cleans up after its own failure.
    Load(moduleName, fileName, cryptKey, aliases, sessionObject, contentsObject);
    m_connectName = connectName;
    IBusinessModule* module = BusinessModule();
    // A module without the business interface is not an error; the object is kept, with nothing
    // registered.
    if (!module) return;
    try {
        // Name, user and databases are set before the providers are registered, so the module
        // knows them by then.
        module->SetModuleName(moduleName);
        module->SetUserInfo(GetUserInfo());
        module->InitializeDBAliases(aliases);
        module->RegisterProviders([this](TCustomProvider* provider) { RegisterProvider(provider); });
        m_author = module->GetAuthor();
        m_copyright = module->GetCopyright();
        m_hint = module->GetHint();
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the half-built
        // module is taken down here.
        Abandon();
        throw;
    }
}

TQzAppServerModuleObject::~TQzAppServerModuleObject() {
    Abandon();
}

void TQzAppServerModuleObject::Load(const QString& moduleName, const QString& fileName, const TGUID& cryptKey,
                                    const Variant& aliases, TObject* sessionObject, TObject* contentsObject) {
    try {
        LoadModule(moduleName, fileName, cryptKey, aliases, sessionObject, contentsObject);
    } catch (...) {
        // Called from constructors, so the cleanup has to be done by hand before the error goes
        // on.
        Abandon();
        throw;
    }
}

// The common way out for the destructor and for failed construction, so errors are logged and not
// thrown.
void TQzAppServerModuleObject::Abandon() noexcept {
    try {
        Stop();
    } catch (...) {
        // Going away all the same.
        qCWarning(lcSrvCore).noquote() << QStringLiteral("Модуль %1 остановлен с ошибкой: %2")
                                              .arg(m_moduleName, CaughtErrorText());
    }
    // The engine goes before the package that supplies its class, and after Stop, which still
    // needs the module inside it.
    m_engine.reset();
    UnloadPackage(m_scriptPackage);
    // Cleared so that another call does not unload the same package twice.
    m_scriptPackage = nullptr;
}

// Leaves the module pointer or the engine empty when nothing could be made, without throwing for
// that; callers see it as GetModule returning null.
void TQzAppServerModuleObject::LoadModule(const QString& moduleName, const QString& fileName,
                                          const TGUID& cryptKey, const Variant& aliases,
                                          TObject* sessionObject, TObject* contentsObject) {
    m_moduleName = moduleName;
    m_fileName = fileName;
    m_cryptKey = cryptKey;
    m_aliases = aliases;
    m_session = sessionObject;
    // No file name at all means that the session is asked for the module by its name.
    switch (fileName.isEmpty() ? TModuleShape::Dynamic : ShapeOf(fileName)) {
    case TModuleShape::Script: {
        // The package is loaded before the class is looked up by name, as the engine class comes
        // from it.
        m_scriptPackage = LoadPackage(QLatin1String(ServerScriptPackage));
        const TClassInfo* engineClass = GetClass(QLatin1String(ServerScriptClassName));
        if (!engineClass || engineClass->IsAbstract()) break;
        m_engine = engineClass->Create();
        if (IScripter* scripter = Scripter()) {
            // Key and language are set before the file is loaded, so they are in force when the
            // script is read.
            scripter->SetCryptFileSystem(cryptKey);
            scripter->SetLanguage(QStringLiteral("DelphiScript"));
            // A path that exists is used as it stands; otherwise the name is looked for under the
            // common folder.
            scripter->LoadScriptFile(QFileInfo::exists(fileName)
                                         ? fileName
                                         : DeskClientSettings().GetCommonFullPath(0) + fileName);
        }
        break;
    }
    case TModuleShape::Library: {
        LibraryTable& table = Libraries();
        // Held through creation as well as lookup, since the library's list of modules has no lock
        // of its own.
        const std::lock_guard guard(table.lock);
        std::shared_ptr<TDLLObject> library = table.Library(fileName);
        m_module = library->CreateModule(moduleName);
        // The share in the library is kept only along with a module. If the library lacks the
        // named module, the reset below drops this share, which unloads the library if nobody else
        // uses it, and the table then forgets it.
        if (m_module) m_library = std::move(library);
        library.reset();
        table.ForgetUnloaded();
        if (auto* container = dynamic_cast<IDynamicBusinessModules*>(m_module))
            container->SetCryptFileSystem(cryptKey);
        break;
    }
    case TModuleShape::Dynamic:
        if (auto* container = dynamic_cast<IDynamicBusinessModules*>(sessionObject)) {
            // Ownership stays in m_dynamicModule; m_module is a plain view of the same object,
            // used alike for both binary shapes.
            m_dynamicModule = container->CreateBusinessModule(GetUserInfo(), moduleName, aliases);
            m_module = m_dynamicModule.get();
        }
        break;
    }
    // Done after the switch, so a module of any of the three shapes gets the contents object if it
    // supports it.
    if (contentsObject)
        if (auto* support = dynamic_cast<IContentsSupport*>(GetModule())) support->Initialize(contentsObject);
}

IScripter* TQzAppServerModuleObject::Scripter() const {
    return dynamic_cast<IScripter*>(m_engine.get());
}

// A script's module belongs to its engine and is asked for at each call, while the other shapes
// keep a pointer here.
TObject* TQzAppServerModuleObject::GetModule() const {
    if (GetIsScript()) {
        IScripter* scripter = Scripter();
        return scripter ? scripter->GetModule() : nullptr;
    }
    return m_module;
}

// Null if there is no module or it lacks the interface. The forwarding methods below then do
// nothing or answer false.
IBusinessModule* TQzAppServerModuleObject::BusinessModule() const {
    return dynamic_cast<IBusinessModule*>(GetModule());
}

// Scripts report the engine's language, other loaded modules "(binary)", and an absent module an
// empty string.
QString TQzAppServerModuleObject::GetLanguage() const {
    if (GetIsScript()) {
        IScripter* scripter = Scripter();
        return scripter ? scripter->GetLanguage() : QStringLiteral("(unknown)");
    }
    return m_module ? QStringLiteral("(binary)") : QString();
}

QString TQzAppServerModuleObject::GetModuleClassName() const {
    if (GetIsScript()) {
        IScripter* scripter = Scripter();
        return scripter ? scripter->GetModuleClassName() : QStringLiteral("(error)");
    }
    return m_module ? m_module->ClassName() : QStringLiteral("(unknown)");
}

void TQzAppServerModuleObject::GetProviders(TStrings* names, TStrings* hints) const {
    if (IBusinessModule* module = BusinessModule()) module->GetProviderHints(names, hints);
}

void TQzAppServerModuleObject::GetProcedures(TStrings* names, TStrings* hints) const {
    if (IBusinessModule* module = BusinessModule()) module->GetProcedureHints(names, hints);
}

bool TQzAppServerModuleObject::ExecProc(const QString& name, Variant& params, Variant& ownerData) {
    IBusinessModule* module = BusinessModule();
    return module && module->ExecProc(name, params, ownerData);
}

bool TQzAppServerModuleObject::GetURLStream(const QString& url, Variant& data) {
    IBusinessModule* module = BusinessModule();
    return module && module->GetURLStream(url, data);
}

void TQzAppServerModuleObject::ProfileChanged() {
    if (IBusinessModule* module = BusinessModule()) module->ProfileChanged();
}

// Null when the session object does not offer the remote module interface.
PUserInfo TQzAppServerModuleObject::GetUserInfo() {
    auto* session = dynamic_cast<IRemoteDataModule*>(m_session);
    return session ? session->GetUserInfo() : nullptr;
}

// Providers are kept by the session, not here. Without a container the call is dropped silently,
// and UnRegisterProvider does the same.
void TQzAppServerModuleObject::RegisterProvider(TCustomProvider* provider) {
    if (auto* container = dynamic_cast<IProviderContainer*>(m_session)) container->RegisterProvider(provider);
}

void TQzAppServerModuleObject::UnRegisterProvider(TCustomProvider* provider) {
    if (auto* container = dynamic_cast<IProviderContainer*>(m_session))
        container->UnRegisterProvider(provider);
}

// Adds a node for the module, then its providers and procedures as items. Author, notice and hint
// are filled only if the object was built by the constructor that registers providers.
TQzAppServerModuleNode* TQzAppServerModuleObject::AddToTree(TQzAppServerModuleTree& tree) const {
    TQzAppServerModuleNode* node = tree.AddModule(m_moduleName, m_hint, true);
    node->SetFileName(m_fileName);
    node->SetModuleClassName(GetModuleClassName());
    node->SetLanguage(GetLanguage());
    node->SetAuthor(m_author);
    node->SetNotice(m_copyright);

    TStringList names, hints;
    GetProviders(&names, &hints);
    for (int i = 0; i < names.Count(); ++i) {
        auto* provider = dynamic_cast<TQzProvider*>(names.GetObject(i));
        // The hint list may be shorter than the names; missing hints become empty. An entry whose
        // object is not a TQzProvider gets the null GUID and the unknown type.
        tree.AddModuleItem(node, names[i], i < hints.Count() ? hints[i] : QString(),
                           provider ? provider->GUID() : GUID_NULL, TQzAppServerTreeNodeType::ntProvider,
                           provider ? provider->GetProviderType() : TQzAppServerProviderType::ptUnknown);
    }
    // Both lists are reused, so they are emptied to keep provider names from turning up among the
    // procedures.
    names.Clear();
    hints.Clear();
    GetProcedures(&names, &hints);
    for (int i = 0; i < names.Count(); ++i) {
        // Set beforehand, so an entry without a procedure item still has a defined ID.
        TGUID id = GUID_NULL;
        if (auto* item = dynamic_cast<TQzAppServerProcedureItem*>(names.GetObject(i)))
            TryStringToGUID(item->GUID(), id);
        tree.AddModuleItem(node, names[i], i < hints.Count() ? hints[i] : QString(), id,
                           TQzAppServerTreeNodeType::ntProcedure, TQzAppServerProviderType::ptUnknown);
    }
    return node;
}

// Providers are unregistered while the module still exists, then the script is stopped, then a
// binary module is freed. Errors in the first two steps go to the caller; those from freeing are
// logged. The script engine is not freed here, so a later call, such as the destructor's, reaches
// a script module again.
void TQzAppServerModuleObject::Stop() {
    if (IBusinessModule* module = BusinessModule())
        module->UnRegisterProviders([this](TCustomProvider* provider) { UnRegisterProvider(provider); });
    if (IScripter* scripter = Scripter()) scripter->Stop();
    if (m_module) {
        try {
            if (m_library) {
                LibraryTable& table = Libraries();
                // Covers the release, the drop of the library share and the table cleanup
                // together, so no other thread finds a library that is halfway through unloading.
                const std::lock_guard guard(table.lock);
                m_library->Release(m_module);
                m_library.reset();
                table.ForgetUnloaded();
            } else {
                m_dynamicModule.reset();
            }
        } catch (...) {
            // Freeing a module never stops the server.
            qCWarning(lcSrvCore).noquote() << QStringLiteral("Модуль %1 освобожден с ошибкой: %2")
                                                  .arg(m_moduleName, CaughtErrorText());
        }
    }
    // Reached after a failed release too, so the freed module is not used or released again.
    m_module = nullptr;
    m_library.reset();
    m_dynamicModule.reset();
}
