/*
 * Base data module for an application server: it collects the data providers, server procedures
 * and database connections among its components and offers them to a session. Most service calls
 * go to an event handler, or return a neutral result when no handler is assigned, so a module
 * gains behaviour by assigning events. The two constructors share one set of defaults, and the
 * second then reads a stored form over them. User info set on the module feeds provider
 * registration, so it has to be in place before the providers are registered. The module's classes
 * are registered by name when the library loads and removed when it unloads.
 */
#include "srvcore/QzDataModules.h"

#include "srvcore/QzProvider.h"
#include "SrvCoreLog.h"

#include <corelib/DBClientIntf.h>
#include <corelib/Filer.h>
#include <corelib/QzParams.h>
#include <corelib/TaggedVariants.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

const QString DefaultAuthor = QStringLiteral("MOLVANE");
const QString DefaultCopyright = QStringLiteral("Copyright (c) MOLVANE");

// The exported TQzProvider components of a module, in component order.
template <class Proc> void ForEachExportedProvider(const TComponent& module, Proc proc) {
    // The count is read again on each pass, so a callback that adds or removes components shifts
    // the indexes and changes which providers are visited. The cast also accepts classes derived
    // from TQzProvider.
    for (int i = 0; i < module.ComponentCount(); ++i)
        if (auto* provider = dynamic_cast<TQzProvider*>(module.Components(i));
            provider && provider->Exported())
            proc(provider);
}

} // namespace

const TClassInfo& TQzDataModule::StaticClass() {
    using T = TQzDataModule;
    // Built on the first call and shared afterwards, so other static objects may ask for it during
    // start-up whatever their initialization order. Members are registered under text names;
    // renaming one in C++ without its string, or the reverse, is not caught by the compiler.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzDataModule"), &TComponent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Author"), TypeInfoOf<QString>(), &T::Author, &T::SetAuthor)
            .Property(QStringLiteral("Copyright"), TypeInfoOf<QString>(), &T::Copyright, &T::SetCopyright)
            .Property(QStringLiteral("Hint"), TypeInfoOf<QString>(), &T::Hint, &T::SetHint)
            .ReadOnly(QStringLiteral("Procedures"), ObjectTypeInfo(&TQzAppServerProcedures::StaticClass()),
                      &T::Procedures)
            .Property(QStringLiteral("OldCreateOrder"), TypeInfoOf<bool>(), &T::OldCreateOrder,
                      &T::SetOldCreateOrder)
            .Default(0)
            .Event(QStringLiteral("BeforeExecProc"), &T::BeforeExecProc)
            .Event(QStringLiteral("AfterExecProc"), &T::AfterExecProc)
            .Event(QStringLiteral("OnGetURLStream"), &T::OnGetURLStream)
            .Event(QStringLiteral("OnProfileChanged"), &T::OnProfileChanged)
            .Event(QStringLiteral("OnGetBusinessModuleList"), &T::OnGetBusinessModuleList)
            .Event(QStringLiteral("OnBeforeBusinessModuleCreate"), &T::OnBeforeBusinessModuleCreate)
            .Event(QStringLiteral("OnAfterBusinessModuleCreate"), &T::OnAfterBusinessModuleCreate)
            .Event(QStringLiteral("OnSendData"), &T::OnSendData)
            .Event(QStringLiteral("OnGetData"), &T::OnGetData)
            .Event(QStringLiteral("OnGetRecipientID"), &T::OnGetRecipientID)
            .Event(QStringLiteral("OnRemoveData"), &T::OnRemoveData)
            .Event(QStringLiteral("OnNextNumerator"), &T::OnNextNumerator)
            .Event(QStringLiteral("OnGetNumeratorList"), &T::OnGetNumeratorList)
            .Build();
    return info;
}

TQzDataModule::TQzDataModule(TComponent* owner) : TComponent(owner) {
    Init();
}

TQzDataModule::TQzDataModule(TComponent* owner, const QByteArray& form) : TComponent(owner) {
    Init();
    QBuffer buffer;
    buffer.setData(form);
    buffer.open(QIODevice::ReadOnly);
    ReadComponentFromStream(buffer, *this);
}

void TQzDataModule::Init() {
    m_author = DefaultAuthor;
    m_copyright = DefaultCopyright;
    m_procedures = std::make_unique<TQzAppServerProcedures>(this);
    m_dbConnections = std::make_unique<TStringList>();
}

TQzDataModule::~TQzDataModule() {
    // Drops the catalog service and its guard through the same path that replaces them, so the two
    // fields are cleared together.
    Initialize(nullptr);
}

// Index 0 is the user, 1 the role and 2 the enterprise. Any other index, or a module without user
// info, gives GUID_NULL, so a caller can't tell these cases apart by the result.
TGUID TQzDataModule::GetUserInfoID(int index) const {
    if (!m_userInfo) return GUID_NULL;
    switch (index) {
    case 0:
        return m_userInfo->UserID;
    case 1:
        return m_userInfo->RoleID;
    case 2:
        return m_userInfo->EnterpriseID;
    default:
        return GUID_NULL;
    }
}

// Only index 0, the weight, is defined; other indexes and missing user info both read as 0.
int TQzDataModule::GetUserInfoInt(int index) const {
    return m_userInfo && index == 0 ? m_userInfo->Weight : 0;
}

QString TQzDataModule::GetUserInfoStr(int index) const {
    if (!m_userInfo) return {};
    switch (index) {
    case 0:
        return m_userInfo->UserName;
    case 1:
        return m_userInfo->RoleName;
    case 2:
        return m_userInfo->EnterpriseName;
    case 3:
        return m_userInfo->ConnectName;
    default:
        return {};
    }
}

// Returns a copy, so changing the result doesn't change the module's user info. Without user info
// the copy is a default-constructed one.
TUserInfo TQzDataModule::Get_UserInfo() const {
    return m_userInfo ? *m_userInfo : TUserInfo{};
}

void TQzDataModule::GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const {
    for (int i = 0; i < ComponentCount(); ++i)
        proc(Components(i));
}

ServerIntf::IContents* TQzDataModule::ContentsService() const noexcept {
    // The guard is asked before the plain pointer is handed out, so once the guard's object reads
    // as null the result is null too. The answer holds for the moment of the call and carries no
    // ownership; ask again instead of keeping the pointer.
    return m_contentsGuard && m_contentsGuard->object.load() ? m_contents : nullptr;
}

// ---- providers ----

void TQzDataModule::RegisterProvider(TCustomProvider* provider) {
    // Uses the callback kept by the last RegisterProviders call, which lets a provider that
    // appears later join the same session. Before that call, or after one with an empty callback,
    // nothing happens.
    if (m_registerCallback) m_registerCallback(provider);
}

void TQzDataModule::UnRegisterProvider(TCustomProvider* provider) {
    if (m_unregisterCallback) m_unregisterCallback(provider);
}

void TQzDataModule::RegisterProviders(const TRegProviderMethod& callback) {
    // Stored before the empty test on purpose: passing an empty callback clears the old one, so
    // later RegisterProvider calls no longer reach it.
    m_registerCallback = callback;
    if (!callback) return;
    // Read once for all providers. Without user info they get the text form of GUID_NULL and
    // weight 0.
    const QString uid = GUIDToString(GetUserInfoID(0));
    const int weight = GetUserInfoInt(0);
    ForEachExportedProvider(*this, [&](TQzProvider* provider) {
        try {
            // The user id and weight are set before the callback runs, so whoever receives the
            // provider already sees it with its user's identity.
            provider->SetUIDValue(uid);
            provider->SetWeightValue(weight);
            callback(provider);
        } catch (...) {
            // One provider that fails does not keep the others from the session.
            qCWarning(lcSrvCore).noquote() << QStringLiteral("Модуль %1: провайдер %2 не подключен: %3")
                                                  .arg(Name(), provider->Name(), CaughtErrorText());
        }
    });
}

void TQzDataModule::UnRegisterProviders(const TRegProviderMethod& callback) {
    // Kept for later UnRegisterProvider calls, separately from the registration callback; an empty
    // one clears it and visits no provider.
    m_unregisterCallback = callback;
    if (!callback) return;
    ForEachExportedProvider(*this, [&](TQzProvider* provider) {
        try {
            callback(provider);
        } catch (...) {
            // As for registration: the other providers still leave the session.
            qCWarning(lcSrvCore).noquote() << QStringLiteral("Модуль %1: провайдер %2 не отключен: %3")
                                                  .arg(Name(), provider->Name(), CaughtErrorText());
        }
    });
}

void TQzDataModule::InitializeDBAliases(const Variant& aliases) {
    QStringList lines;
    try {
        VarArrayToStrings(aliases, lines);
    } catch (...) {
        qCWarning(lcSrvCore).noquote() << QStringLiteral("Модуль %1: псевдонимы баз данных не прочитаны: %2")
                                              .arg(Name(), CaughtErrorText());
        // An unreadable alias list leaves every component's section as it was.
        return;
    }
    // Finds a "name=value" line by name, ignoring case. Only the first '=' splits the line and the
    // first matching line wins: with "Main=Orders" and "MAIN=Stock", asking for "main" gives
    // "Orders", while "A=B=C" gives "B=C" for "a". Lines without '=' are skipped.
    auto valueOf = [&lines](const QString& name, bool& found) {
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                return line.mid(eq + 1);
            }
        }
        found = false;
        return QString();
    };
    for (int i = 0; i < ComponentCount(); ++i) {
        try {
            TComponent* component = Components(i);
            const TPropInfo* prop = GetPropInfo(*component, QStringLiteral("IniSection"));
            // Components are recognised by having a writable IniSection property, not by class, so
            // any component type that publishes one takes part.
            if (!prop || !prop->Set) continue;
            const TTypeKind kind = prop->Kind();
            if (kind != TTypeKind::tkString && kind != TTypeKind::tkLString && kind != TTypeKind::tkWString)
                continue;
            const QString section = GetPropValue(*component, *prop).ToString();
            // A component with no section named has nothing to look up and keeps its empty value.
            if (section.isEmpty()) continue;
            bool found = false;
            const QString value = valueOf(section, found);
            // A missing alias and an alias with an empty value both leave the section unchanged,
            // so an entry like "Main=" can't blank it.
            if (found && !value.isEmpty()) SetPropValue(*component, *prop, Variant(value));
        } catch (...) {
            // One component that refuses its section does not stop the others.
            qCWarning(lcSrvCore).noquote() << QStringLiteral("Модуль %1: компонент %2 не принял раздел: %3")
                                                  .arg(Name(), Components(i)->Name(), CaughtErrorText());
        }
    }
}

// Either list may be null and is then skipped on its own. Both are filled in component order, and
// each entry carries its provider as the attached object.
void TQzDataModule::GetProviderHints(TStrings* names, TStrings* hints) {
    ForEachExportedProvider(*this, [&](TQzProvider* provider) {
        if (names) names->AddObject(provider->Name(), provider);
        if (hints) hints->AddObject(provider->Hint(), provider);
    });
}

void TQzDataModule::GetProcedureHints(TStrings* names, TStrings* hints) {
    // Unlike GetProviderHints, the name list is required here: without it the hints are not filled
    // either.
    if (!names) return;
    for (int i = 0; i < m_procedures->Count(); ++i) {
        TQzAppServerProcedureItem* item = m_procedures->GetItem(i);
        names->AddObject(item->ProcName(), item);
        if (hints) hints->AddObject(item->Hint(), item);
    }
}

TComponent* TQzDataModule::GetProvider(const QString& name) {
    // A component of that name that isn't a TQzProvider gives null, just like an unknown name.
    // Exported() is not consulted, so a provider absent from the registration loop can still be
    // found here.
    return dynamic_cast<TQzProvider*>(FindComponent(name));
}

TQzAppServerProcedureItem* TQzDataModule::GetProc(const QString& name) {
    return m_procedures->ItemByProcName(name);
}

// False means an unknown procedure, a disabled one, or a false result from the procedure itself.
// In the first two cases params and ownerData are untouched.
bool TQzDataModule::ExecProc(const QString& name, Variant& params, Variant& ownerData) {
    TQzAppServerProcedureItem* item = GetProc(name);
    if (!item || !item->Enabled()) return false;
    TParams list;
    UnpackProviderParams(params, list);
    const bool result = item->Execute(list, ownerData);
    // Repacked even when Execute returned false, so output values reach the caller either way. An
    // exception from Execute skips this step and params is not replaced.
    params = PackProviderParams(list, AllParamTypes);
    return result;
}

bool TQzDataModule::GetURLStream(const QString& url, Variant& data) {
    if (!OnGetURLStream) return false;
    TParams params;
    QString base;
    ParseURLParams(url, &params, base);
    // Starts equal to the parsed base so that a later difference shows the handler chose a file.
    // If the handler leaves it alone, the bytes it wrote to the stream are the answer.
    QString runURL = base;
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    OnGetURLStream(params, stream, runURL);
    // Only a file the handler named is sent: the text of the client's URL never becomes a path
    // on the server by itself.
    if (!runURL.isEmpty() && runURL != base && QFileInfo(runURL).isFile()) {
        QFile file(runURL);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Не удается открыть файл \"%1\"").arg(runURL));
        // The file's content replaces whatever the handler wrote to the stream; the two are not
        // joined.
        stream.buffer() = file.readAll();
    }
    data = Variant::FromBytes(stream.buffer());
    // True says that a handler ran, not that it produced data: the result may be an empty byte
    // array.
    return true;
}

void TQzDataModule::ProfileChanged() {
    if (OnProfileChanged) OnProfileChanged(this);
}

// ---- dynamic modules ----

void TQzDataModule::GetBusinessModuleList(PUserInfo userInfo, QStringList& list, const Variant&) {
    if (OnGetBusinessModuleList) OnGetBusinessModuleList(userInfo, list);
}

std::shared_ptr<TObject> TQzDataModule::CreateBusinessModule(PUserInfo userInfo, const QString& moduleName,
                                                             const Variant& aliases) {
    std::shared_ptr<TObject> module;
    // The handler may supply the module itself; the name list is then not consulted.
    if (OnBeforeBusinessModuleCreate) OnBeforeBusinessModuleCreate(moduleName, userInfo, module);
    // Applies the aliases to this module's own components, before the default module is made and
    // before the closing event.
    InitializeDBAliases(aliases);
    if (!module) {
        QStringList names;
        GetBusinessModuleList(userInfo, names, aliases);
        // The default module is made only for a name the list handler offered, compared without
        // case. Otherwise module stays null, and that null is still passed to the closing event
        // and returned, so callers must test it.
        if (names.contains(moduleName, Qt::CaseInsensitive)) module = MakeBusinessModule<TQzDataModule>();
    }
    if (OnAfterBusinessModuleCreate) OnAfterBusinessModuleCreate(moduleName, userInfo, module);
    return module;
}

void TQzDataModule::SetCryptFileSystem(const TGUID&) {}

// ---- catalog store, database connections ----

void TQzDataModule::Initialize(TObject* contents) {
    // The old service is let go first, so a null argument, or an object that doesn't implement
    // IContents, leaves the module with no service instead of the previous one.
    m_contents = nullptr;
    m_contentsGuard.reset();
    if (!contents) return;
    if (auto* service = dynamic_cast<ServerIntf::IContents*>(contents)) {
        m_contents = service;
        m_contentsGuard = contents->Guard();
    }
}

void TQzDataModule::RegisterDBConnection(TComponent* connection) {
    auto* db = dynamic_cast<IDBConnection*>(connection);
    if (!db) return;
    const QString section = db->GetIniSection();
    // The first connection for a section keeps its place; a later one with the same section is not
    // recorded.
    if (m_dbConnections->IndexOf(section) < 0) m_dbConnections->AddObject(section, connection);
}

void TQzDataModule::UnRegisterDBConnection(TComponent* connection) {
    // Searched by object, not by section, because the section text may have changed since
    // registration, for example through InitializeDBAliases. A connection that was never recorded
    // is ignored.
    const int index = m_dbConnections->IndexOfObject(connection);
    if (index >= 0) m_dbConnections->Delete(index);
}

void RegisterDBConnection(TComponent* connection) {
    if (!connection) return;
    // Reaches the container through the connection's direct owner only. A connection with no
    // owner, or with an owner of another kind, is left unregistered without an error.
    if (auto* container = dynamic_cast<IDBConnectionContainer*>(connection->Owner()))
        container->RegisterDBConnection(connection);
}

void UnRegisterDBConnection(TComponent* connection) {
    if (!connection) return;
    if (auto* container = dynamic_cast<IDBConnectionContainer*>(connection->Owner()))
        container->UnRegisterDBConnection(connection);
}

// ---- messenger ----

TGUID TQzDataModule::SendData(const TGUID& userID, const QString& recipientName, const QString& subject,
                              int flags, const Variant& ownerData) {
    // If no handler resolves the name, the message still goes on to SendData2 with GUID_NULL as
    // recipient, and the send handler decides what that means.
    TGUID recipientID = GUID_NULL;
    if (OnGetRecipientID) OnGetRecipientID(recipientName, recipientID);
    return SendData2(userID, recipientID, subject, flags, ownerData);
}

TGUID TQzDataModule::SendData2(const TGUID& userID, const TGUID& recipientID, const QString& subject,
                               int flags, const Variant& ownerData) {
    // GUID_NULL goes back to the caller when no handler is assigned or the handler sets no id.
    TGUID id = GUID_NULL;
    if (OnSendData) OnSendData(userID, recipientID, subject, flags, ownerData, id);
    return id;
}

int TQzDataModule::GetData(const TGUID& userID, QString& subject, QString& transmitter, double& time,
                           int& flags, Variant& ownerData, bool canRemove) {
    // Without a handler the result is 0 and the reference arguments keep the values the caller
    // passed in, so they mean nothing by themselves.
    int result = 0;
    if (OnGetData) OnGetData(userID, subject, transmitter, time, flags, result, ownerData, canRemove);
    return result;
}

bool TQzDataModule::RemoveData(const TGUID& messageID) {
    bool result = false;
    if (OnRemoveData) OnRemoveData(messageID, result);
    return result;
}

// ---- numerators ----

QString TQzDataModule::NextNumerator(const QString& code) {
    QString result;
    if (OnNextNumerator) OnNextNumerator(code, result);
    return result;
}

void TQzDataModule::GetNumeratorList(TStrings* list) {
    if (OnGetNumeratorList) OnGetNumeratorList(list);
}

// The editing calls for numerators have no event behind them: this class reports failure and
// changes no argument.
bool TQzDataModule::DeleteNumerator(TSecurityType, const QString&) {
    return false;
}

bool TQzDataModule::EditNumerator(TSecurityType, const QString&, const QString&, Variant&) {
    return false;
}

Variant TQzDataModule::GetNumeratorData(TSecurityType) {
    return {};
}

bool TQzDataModule::SetNumeratorData(TSecurityType, const Variant&) {
    return false;
}

// ---- catalog store: nothing in the base class ----

void TQzDataModule::GetAllowedContentList(TStrings*, bool) {}

// Neither the list, the variant nor the stream is touched, so on false a caller must not read them
// as results.
bool TQzDataModule::GetContents(TQzContentsType, PUserInfo, const QString&, TStrings*, int, Variant&,
                                QIODevice*, bool, bool) {
    return false;
}

bool TQzDataModule::SaveContents(const TGUID&, const QString&, QIODevice*, QIODevice*) {
    return false;
}

bool TQzDataModule::DeleteContents(const TGUID&, const QString&) {
    return false;
}

int TQzDataModule::IsSVRAvailable(const QString&, TQzContentsType) {
    return 0;
}

bool TQzDataModule::CheckAllowedContents(const QString&) {
    return false;
}

bool TQzDataModule::IsSVRDesignAvailable(const QString&, TQzContentsType) {
    return false;
}

// Null is the regular answer here, so a caller has to test the pointer before using it.
std::unique_ptr<TCustomQzContents> TQzDataModule::CreateNativeContents(const QString&, TQzContentsType) {
    return nullptr;
}

Variant TQzDataModule::GetContentsData(const QString&, TQzContentsType) {
    return {};
}

bool TQzDataModule::SetContentsData(const QString&, const Variant&) {
    return false;
}

// ---- security store: nothing in the base class ----

bool TQzDataModule::CheckUser(const QString&, const QString&, TGUID&, int&, Variant&, QString&, QString&) {
    return false;
}

bool TQzDataModule::ChangePassword(const TGUID&, const QString&, const QString&, QString&) {
    return false;
}

// The answer is no for every id, so this class by itself never reports an administrator.
bool TQzDataModule::IsAdmin(const TGUID&) {
    return false;
}

void TQzDataModule::GetUserList(TStrings*) {}

Variant TQzDataModule::GetProfile(const TGUID&) {
    return {};
}

bool TQzDataModule::EditSecurityObject(TSecurityType, const TGUID&, const QString&, Variant&) {
    return false;
}

bool TQzDataModule::DeleteSecurityObject(TSecurityType, const TGUID&) {
    return false;
}

int TQzDataModule::CheckSecurityObject(TSecurityType, const QString&, Variant&) {
    return 0;
}

Variant TQzDataModule::GetSecurityData(TSecurityType, int) {
    return {};
}

bool TQzDataModule::SetSecurityData(TSecurityType, int, const Variant&) {
    return false;
}

namespace {

// The classes a business module's form names are known by class name while the library is
// loaded, so that any module's form can be read.
struct ServerLibraryClasses {
    // StaticClass() builds each description on demand, which lets this run during static
    // initialization. TQzDataModule's description is complete before this constructor ends, so it
    // is destroyed after this object and is still valid in the destructor.
    ServerLibraryClasses() {
        RegisterClasses({&TQzAppServerProcedures::StaticClass(), &TQzAppServerProcedureItem::StaticClass(),
                         &TQzDataModule::StaticClass(), &TQzProvider::StaticClass()});
    }
    ~ServerLibraryClasses() {
        // Removed in the reverse of the order they were registered in. A class added to the
        // constructor's list needs its matching line here, or its name would stay registered after
        // the library is unloaded.
        UnRegisterClass(TQzProvider::StaticClass());
        UnRegisterClass(TQzDataModule::StaticClass());
        UnRegisterClass(TQzAppServerProcedureItem::StaticClass());
        UnRegisterClass(TQzAppServerProcedures::StaticClass());
    }
};
// Exists only for its constructor and destructor, which tie the registration to the library's load
// and unload.
const ServerLibraryClasses Classes;

} // namespace
