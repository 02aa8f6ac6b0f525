/*
 * Lets the broker components of a process share one connection to an application server. Questions
 * about type, aliases and identity are forwarded to the single session object that GetBrokerEntry
 * returns, while calls go through the channel that ServerConnection gives for the current
 * connection type. SessionLists holds what the brokers share (live components, listeners, business
 * modules with use counts) and is read and changed here under moduleLock. DoConnect sets the name
 * and section, drops a previous session and then connects through the login dialog; connect
 * notices register the modules and disconnecting releases them.
 */
#include "dataclient/QzDBClient.h"

#include "ServerValues.h"
#include "SessionLists.h"
#include "SessionMembers.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/LoginService.h"
#include "dataclient/ServersIniFile.h"

#include <corelib/GuidForms.h>
#include <corelib/QzTreeProfiles.h>
#include <dataset/ClientDataSet.h>
#include <rpc/Dispatch.h>
#include <srvcore/SessionContract.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The current server description of the process.
QString& CurrentSection() {
    // A function-local static: all brokers read and write this one value, so a section set through
    // one of them is in force for the others too.
    static QString section;
    return section;
}

// Relies on the type constants being consecutive, with scDCOM the lowest and scSocket the highest.
// A type added outside that range would be refused here.
void CheckConnectionType(int value) {
    if (value < scDCOM || value > scSocket)
        throw EDBClientError(QStringLiteral("Неизвестный тип подключения к серверу: %1").arg(value));
}

// A missing parameter, a null and an empty value all come back as an empty string, so callers need
// no separate test for each.
QString InfoText(const TParams& info, const char* name) {
    TParam* param = info.FindParam(QString::fromLatin1(name));
    return param && !param->Value().IsEmptyOrNull() ? param->AsString() : QString();
}

// A name the server sent, made fit to be one folder of a path: no separators, never "." or "..".
QString FolderName(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QString folder = name;
    folder.replace(separators, QStringLiteral("_"));
    // fill() keeps the length, so ".." becomes "__" and "." becomes "_". A name such as "a/b" has
    // already become "a_b" above.
    if (folder == QLatin1String(".") || folder == QLatin1String("..")) folder.fill(u'_');
    return folder;
}

// Builds a relative path ending in a slash, with a depth that depends on the login mode. For
// section "Main", user "ivan", enterprise "Firm" and role "Clerk", mode 0 gives
// "Main/ivan/Firm/Clerk/", mode 2 gives "Main/ivan/Firm/" and other modes give "Main/ivan/".
QString ProfileSubDir(int simpleLogin, const QString& section, const QString& user, const QString& enterprise,
                      const QString& role) {
    QString dir = FolderName(section) + u'/' + FolderName(user) + u'/';
    if (simpleLogin == 0 || simpleLogin == 2) dir += FolderName(enterprise) + u'/';
    if (simpleLogin == 0) dir += FolderName(role) + u'/';
    return dir;
}

} // namespace

const TClassInfo& TQzConnectionBroker::StaticClass() {
    using T = TQzConnectionBroker;
    // Built once, on the first call. Connected, ConnectionType and IniSection are marked as not
    // stored because their values belong to the shared session or the process, not to one
    // component.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzConnectionBroker"), &TComponent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Connected"), TypeInfoOf<bool>(), &T::GetConnected, &T::SetConnected)
            .Stored(false)
            .Property(QStringLiteral("ConnectionType"), TypeInfoOf<int>(), &T::ConnectionType,
                      &T::SetConnectionType)
            .Stored(false)
            .Property(QStringLiteral("BusinessModule"), TypeInfoOf<QString>(), &T::BusinessModule,
                      &T::SetBusinessModule)
            .Property(QStringLiteral("IniSection"), TypeInfoOf<QString>(), &T::IniSection, &T::SetIniSection)
            .Stored(false)
            .ReadOnly(QStringLiteral("DCOMProperties"), ObjectTypeInfo(&TDCOMProperties::StaticClass()),
                      [](const T& b) { return &b.DCOMProperties(); })
            .ReadOnly(QStringLiteral("SocketProperties"), ObjectTypeInfo(&TSocketProperties::StaticClass()),
                      [](const T& b) { return &b.SocketProperties(); })
            .ReadOnly(QStringLiteral("WebProperties"), ObjectTypeInfo(&TWebProperties::StaticClass()),
                      [](const T& b) { return &b.WebProperties(); })
            .Property(QStringLiteral("ConnectName"), TypeInfoOf<QString>(), &T::GetConnectName,
                      &T::SetConnectName)
            .Stored([](const T& b) { return b.GetConnectName() != QLatin1String(DefaultConnectName); })
            .Event(QStringLiteral("OnConnect"), &T::OnConnect)
            .Event(QStringLiteral("OnDisconnect"), &T::OnDisconnect)
            .Build();
    return info;
}

TQzConnectionBroker::TQzConnectionBroker(TComponent* owner)
    : TComponent(owner), m_dcom(std::make_unique<TDCOMProperties>(this)),
      m_socket(std::make_unique<TSocketProperties>(this)), m_web(std::make_unique<TWebProperties>(this)) {
    // The list holds plain pointers and does not own the brokers, so the destructor has to take
    // this one out again.
    TSessionLists& lists = SessionLists();
    std::lock_guard lock(lists.moduleLock);
    lists.components.push_back(this);
}

// A component lets its module go, leaves the listeners and, as the last one being designed, closes
// the session it opened at design time. The session itself has nothing of this to do.
TQzConnectionBroker::~TQzConnectionBroker() {
    TSessionLists& lists = SessionLists();
    {
        // Taken out first, so that the search for other designed brokers further down no longer
        // meets this one.
        std::lock_guard lock(lists.moduleLock);
        std::erase(lists.components, this);
    }
    if (m_isSession) return;
    // An exception leaving a destructor would end the program, so a server that fails to release
    // the module is only logged. Setting an empty name gives back this broker's use of its module.
    try {
        SetBusinessModule(QString());
    } catch (const std::exception& e) {
        qWarning("Business module %s of a closing broker: %s", qUtf8Printable(m_businessModule),
                 qUtf8Printable(FailureText(e)));
    }
    if (IsDesigning()) {
        // The lock covers just the search and is dropped before Close(), so that closing the
        // connection does not run while the shared lists are held.
        std::unique_lock lock(lists.moduleLock);
        const bool lastDesigned = std::none_of(lists.components.begin(), lists.components.end(),
                                               [](TQzConnectionBroker* b) { return b->IsDesigning(); });
        lock.unlock();
        if (lastDesigned && GetConnected()) GetDispatchConnection().Close();
    }
    if (m_hooked) RemoveConnectionHookerInterface(this);
}

// The broker joins the listeners after the inherited loading is done, so a connect notice does not
// reach it with half its properties read.
void TQzConnectionBroker::Loaded() {
    TComponent::Loaded();
    DoAddToConnectionHooker();
}

// Server descriptions -------------------------------------------------------------------------

QString TQzConnectionBroker::IniSection() const {
    return CurrentSection();
}

void TQzConnectionBroker::SetIniSection(const QString& name) {
    // Setting the section already in force does nothing and, above all, does not break the
    // connection.
    if (name == CurrentSection()) return;
    // The connection goes down before the type and properties are replaced, because
    // GetDispatchConnection looks the channel up by the current type.
    if (GetConnected()) SetConnected(false);
    TServersIniFile ini(TServersIniFile::DefaultFileName());
    try {
        const int kind = ini.ReadConnectionType(name);
        CheckConnectionType(kind);
        SetConnectionType(kind);
    } catch (const std::exception&) {
        // At design time an unreadable or unknown type is tolerated and the previous type stays;
        // at run time the exception ends the change with the old section name still current.
        if (!IsDesigning()) throw;
    }
    TIntrConnectionBroker* session = GetBrokerEntry();
    // Reads just the properties of the transport in use. The session's alias list is filled by the
    // same read, whichever transport it is.
    switch (ConnectionType()) {
    case scDCOM:
        ini.ReadConnectProperties(DCOMProperties(), name, session->Aliases());
        break;
    case scWeb:
        ini.ReadConnectProperties(WebProperties(), name, session->Aliases());
        break;
    case scSocket:
        ini.ReadConnectProperties(SocketProperties(), name, session->Aliases());
        break;
    }
    StoreOldIniSection();
    // The name changes last: StoreOldIniSection above still sees the old one, and an exception
    // while reading leaves it in force. Names longer than MaxIniSectionLength are stored cut.
    CurrentSection() = name.left(MaxIniSectionLength);
}

void TQzConnectionBroker::GetIniSectionList(QStringList* strings) const {
    if (!strings) return;
    TServersIniFile(TServersIniFile::DefaultFileName()).ReadSections(*strings);
}

// The channel is looked up on each call instead of being kept, so after a change of type
// GetConnected, GetAppServer and CallServer all turn to the new transport's connection.
TQzChannelConnection& TQzConnectionBroker::GetDispatchConnection() const {
    return ServerConnection(ConnectionType());
}

Variant TQzConnectionBroker::GetAppServer() const {
    return GetDispatchConnection().AppServer();
}

std::shared_ptr<IAppServer> TQzConnectionBroker::GetServer() const {
    return GetDispatchConnection().GetServer();
}

Variant TQzConnectionBroker::CallServer(const QString& name, std::vector<TDispArg>& args) {
    // An empty interface means there is no server to call; it is reported here as a client error
    // before anything is dispatched.
    const auto server = GetAppServer().ToInterface<IDispatch>();
    if (!server) throw EDBClientError(QStringLiteral("Нет соединения с сервером приложений"));
    // When the server makes a session object, members with a known dispatch id are invoked by that
    // id. Other names, and servers of the other kind, go through DispatchCall by name.
    if (MakesSessionObject(GetDispatchConnection()))
        if (const auto dispId = SessionMemberDispId(name))
            return DispatchInvoke(*server, *dispId, name, args);
    return DispatchCall(*server, name, args);
}

// What a component forwards to the session ------------------------------------------------------

void TQzConnectionBroker::SetProfileChanged(bool) {}
// Does nothing here. SetIniSection calls it just before the section changes, while IniSection()
// still returns the old name.
void TQzConnectionBroker::StoreOldIniSection() {}

// This getter and its neighbours keep no value in the component but ask the session. The session
// has to answer them itself: this version run on the session would call itself without end.
int TQzConnectionBroker::GetCipherDataPackets() const {
    return GetBrokerEntry()->GetCipherDataPackets();
}
int TQzConnectionBroker::GetCompressionDataPackets() const {
    return GetBrokerEntry()->GetCompressionDataPackets();
}
int TQzConnectionBroker::GetCipherFiles() const {
    return GetBrokerEntry()->GetCipherFiles();
}
int TQzConnectionBroker::GetCompressionFiles() const {
    return GetBrokerEntry()->GetCompressionFiles();
}
Variant TQzConnectionBroker::GetClientInfo() const {
    return GetBrokerEntry()->GetClientInfo();
}
QStringList TQzConnectionBroker::GetAliases() const {
    return GetBrokerEntry()->GetAliases();
}
// Read from the channel each time, not from a flag, so a connection closed directly on the channel
// shows here as well.
bool TQzConnectionBroker::GetConnected() const {
    return GetDispatchConnection().Connected();
}
QString TQzConnectionBroker::GetLastServerError() {
    return GetBrokerEntry()->GetLastServerError();
}
int TQzConnectionBroker::GetConnectionType() const {
    return GetBrokerEntry()->GetConnectionType();
}
QString TQzConnectionBroker::GetConnectName() const {
    return GetBrokerEntry()->GetConnectName();
}
const TParams& TQzConnectionBroker::GetServerInfo() const {
    return GetBrokerEntry()->GetServerInfo();
}
const TParams& TQzConnectionBroker::GetSessionInfo() const {
    return GetBrokerEntry()->GetSessionInfo();
}

void TQzConnectionBroker::SetConnectName(const QString& name) {
    // At run time the assignment is silently ignored by this version. At design time a connected
    // session is disconnected first, so the name does not change under an open session.
    if (!IsDesigning()) return;
    TIntrConnectionBroker* session = GetBrokerEntry();
    if (name == session->GetConnectName()) return;
    if (session->GetConnected()) session->Disconnect();
    session->SetConnectName(name);
}

void TQzConnectionBroker::DoSetConnectionType(int value) {
    // The range is checked before anything else, so a bad value throws even where a good one would
    // be ignored.
    CheckConnectionType(value);
    TIntrConnectionBroker* session = GetBrokerEntry();
    // While a server section is in force the type comes from its description, and a type set by
    // hand is ignored.
    if (value == session->GetConnectionType() || !CurrentSection().isEmpty()) return;
    if (session->GetConnected()) session->Disconnect();
    session->SetConnectionType(value);
}

bool TQzConnectionBroker::DoLoginDialog() {
    return GetBrokerEntry()->DoLoginDialog();
}

bool TQzConnectionBroker::DoBeforeConnect() {
    return true;
}

// Connected of any broker. Disconnecting a connected session first releases this broker's module,
// and whatever fails there is reported once the disconnect is complete.
void TQzConnectionBroker::SetConnected(bool value) {
    const bool connected = GetConnected();
    // Setting the value it already has still runs the follow-up step. A broker that sets Connected
    // to true on an open session registers its module and fires OnConnect this way.
    if (value == connected) {
        if (value)
            DoAfterConnect();
        else
            DoAfterDisconnect();
        return;
    }
    if (value) {
        // Connecting means logging in through the dialog. Its result is not passed on, so a caller
        // who needs to know whether the user cancelled has to read Connected afterwards.
        DoLoginDialog();
        return;
    }
    TSequenceFailures failures;
    failures.Run([this] { DoBeforeDisconnect(); });
    // Here the shared session is taken down by a component being designed. At run time this
    // version releases the broker's own module and leaves Disconnect uncalled, so the other
    // brokers keep their session.
    if (IsDesigning() && !m_isSession) failures.Run([] { GetBrokerEntry()->Disconnect(); });
    failures.Run([this] { DoAfterDisconnect(); });
    failures.Raise();
}

// Notices of a component ------------------------------------------------------------------------

void TQzConnectionBroker::DoAddToConnectionHooker() {
    // The session is not a listener of itself, and m_hooked keeps a second call from registering
    // again.
    if (m_isSession || m_hooked) return;
    AddConnectionHookerInterface(this);
    m_hooked = true;
}

void TQzConnectionBroker::DoRemoveFromConnectionHooker() {
    if (!m_hooked) return;
    RemoveConnectionHookerInterface(this);
    m_hooked = false;
}

// At design time every broker being designed registers its module (one refusal does not keep the
// others from theirs); at run time this broker's, once.
void TQzConnectionBroker::DoAfterConnect() {
    // Failures are collected while the steps go on, so a refused module does not keep OnConnect
    // from running; Raise() reports them at the end.
    TSequenceFailures failures;
    if (IsDesigning()) {
        // The brokers are copied out under the lock and called after it is released, because
        // AddBusinessModule takes moduleLock itself.
        std::vector<TQzConnectionBroker*> designed;
        {
            std::lock_guard lock(SessionLists().moduleLock);
            for (TQzConnectionBroker* broker : SessionLists().components)
                if (broker->IsDesigning() && !broker->m_isSession) designed.push_back(broker);
        }
        for (TQzConnectionBroker* broker : designed)
            failures.Run([broker] { broker->AddBusinessModule(broker->m_businessModule); });
    } else if (!m_moduleAdded) {
        failures.Run([this] { AddBusinessModule(m_businessModule); });
    }
    if (OnConnect) failures.Run([this] { OnConnect(this); });
    failures.Raise();
}

void TQzConnectionBroker::DoAfterDisconnect() {
    // Cleared before the handler runs, so even if OnDisconnect throws, the next connect notice
    // registers the module again.
    m_moduleAdded = false;
    if (OnDisconnect) OnDisconnect(this);
}

void TQzConnectionBroker::DoBeforeDisconnect() {
    // At run time a broker gives back its own module and nothing else; one without a module has
    // nothing to release.
    if (!IsDesigning()) {
        if (!m_businessModule.isEmpty()) RemoveBusinessModule(m_businessModule, false);
        return;
    }
    std::vector<TQzConnectionBroker*> designed;
    {
        std::lock_guard lock(SessionLists().moduleLock);
        for (TQzConnectionBroker* broker : SessionLists().components)
            if (broker->IsDesigning() && !broker->m_isSession) designed.push_back(broker);
    }
    TSequenceFailures failures;
    for (TQzConnectionBroker* broker : designed) {
        failures.Run([broker] {
            if (!broker->m_businessModule.isEmpty())
                broker->RemoveBusinessModule(broker->m_businessModule, false);
        });
        // The flag is cleared outside the guarded step, so a broker with no module, or one whose
        // release failed, also starts afresh at the next connect.
        broker->m_moduleAdded = false;
    }
    failures.Raise();
}

// The notice answers with a code instead of an exception: 0 for success, 1 for failure with the
// text left in m_noticeError. The text of an earlier notice is cleared first.
int TQzConnectionBroker::AppServerConnectEvent() {
    try {
        m_noticeError.clear();
        DoAfterConnect();
        return 0;
    } catch (const std::exception& e) {
        m_noticeError = FailureText(e);
        return 1;
    }
}

// Uses the same codes as the connect notice, so a throwing OnDisconnect handler becomes a 1 and
// does not stop the caller.
int TQzConnectionBroker::AppServerDisconnectEvent() {
    try {
        m_noticeError.clear();
        DoAfterDisconnect();
        return 0;
    } catch (const std::exception& e) {
        m_noticeError = FailureText(e);
        return 1;
    }
}

// The module registry ----------------------------------------------------------------------------

void TQzConnectionBroker::SetBusinessModule(const QString& name) {
    // Going from "A" to "B" stores "B", releases "A" and then adds "B". The release must come
    // before the add because it clears m_moduleAdded, which would otherwise make the last line
    // skip the new module. If the release throws, "B" stays as the name without being added.
    if (name == m_businessModule) return;
    const QString previous = m_businessModule;
    m_businessModule = name;
    if (!previous.isEmpty()) RemoveBusinessModule(previous, false);
    if (!name.isEmpty() && !m_moduleAdded) AddBusinessModule(name);
}

// A module the server refuses is not listed and does not count as added: the next connect notice
// asks for it again.
void TQzConnectionBroker::AddBusinessModule(const QString& name) {
    // A broker counts its own module once, however often it is asked. Another name passes this
    // test, which is how ExecAppServerProc borrows a module through the session.
    if ((m_moduleAdded && name == m_businessModule) || name.isEmpty()) return;
    TSessionLists& lists = SessionLists();
    std::lock_guard lock(lists.moduleLock);
    // A listed module is only counted. Two brokers naming "Stock" cause one CreateBusinessModule
    // call and a count of 2; the first release brings it to 1, the second to 0, and then the
    // server is told to destroy it.
    if (auto it = lists.FindModule(name); it != lists.modules.end()) {
        ++it->second;
    } else if (GetConnected()) {
        try {
            CallMember<QzSession::CreateBusinessModule>(TDispArg(Variant(name)),
                                                        TDispArg(StringsToVariant(GetAliases())));
        } catch (const std::exception&) {
            // The saved user name is dropped along with a refused module, and the exception still
            // goes on to the caller.
            vSaveUserName.clear();
            throw;
        }
        lists.modules.emplace_back(name, 1);
    }
    m_moduleAdded = true;
}

void TQzConnectionBroker::RemoveBusinessModule(const QString& name, bool force) {
    TSessionLists& lists = SessionLists();
    std::lock_guard lock(lists.moduleLock);
    m_moduleAdded = false;
    auto it = lists.FindModule(name);
    if (it == lists.modules.end()) return;
    // With force the count drops to 0 whatever other holders there are; otherwise one use is given
    // back, and the module stays while any remain.
    it->second = force ? 0 : it->second - 1;
    if (it->second > 0) return;
    // The name is copied because erasing the entry destroys it. The entry goes before the server
    // call, so the module is no longer listed even if that call fails.
    const QString listed = it->first;
    lists.modules.erase(it);
    if (GetConnected()) CallMember<QzSession::DestroyBusinessModule>(TDispArg(Variant(listed)));
}

// The session's identity -------------------------------------------------------------------------

TGUID TQzConnectionBroker::GetGUIDs(int index) const {
    // The index order is shared with GetNames: 0 user, 1 role, 2 enterprise. An index out of
    // range, a missing value or unreadable text gives the zero GUID, which callers compare with to
    // see that nothing is known.
    static const char* const names[] = {"UserID", "RoleID", "EnterpriseID"};
    if (index < 0 || index > 2) return TGUID{};
    TGUID guid;
    return TryStringToGUID(InfoText(GetSessionInfo(), names[index]), guid) ? guid : TGUID{};
}

QString TQzConnectionBroker::GetNames(int index) const {
    static const char* const names[] = {"User", "Role", "Enterprise"};
    // An index out of range gives the same empty string as a value the session does not have.
    if (index < 0 || index > 2) return QString();
    return InfoText(GetSessionInfo(), names[index]);
}

int TQzConnectionBroker::GetWeight() const {
    TParam* weight = GetSessionInfo().FindParam(QStringLiteral("Weight"));
    // Without a weight from the server the session counts as 1, not 0.
    return weight && !weight->Value().IsEmptyOrNull() ? weight->AsInteger() : 1;
}

bool TQzConnectionBroker::GetIsAdmin() const {
    TParam* admin = GetServerInfo().FindParam(QStringLiteral("IsAdmin"));
    return admin && !admin->Value().IsEmptyOrNull() && admin->AsBoolean();
}

int TQzConnectionBroker::GetSimpleLogin() const {
    TParam* simple = GetServerInfo().FindParam(QStringLiteral("SimpleLogin"));
    // A server that does not send SimpleLogin is treated as mode 0, where both enterprise and role
    // are needed.
    return simple && !simple->Value().IsEmptyOrNull() ? simple->AsInteger() : 0;
}

TGUID TQzConnectionBroker::GetSessionKey() const {
    TGUID key;
    return TryStringToGUID(InfoText(GetSessionInfo(), "SessionKey"), key) ? key : TGUID{};
}

QString TQzConnectionBroker::GetProfileSubDir() const {
    // The arguments go user, enterprise, role, while the index order is user, role, enterprise;
    // hence 0, 2, 1.
    return ProfileSubDir(GetSimpleLogin(), IniSection(), GetNames(0), GetNames(2), GetNames(1));
}

QString TQzConnectionBroker::GetUniqueProfileSubDir() const {
    // Built from GUIDs, so two users or roles with the same name get different folders and
    // renaming one does not move it. The section still goes in by name.
    return ProfileSubDir(GetSimpleLogin(), IniSection(), GUIDToString(GetGUIDs(0)), GUIDToString(GetGUIDs(2)),
                         GUIDToString(GetGUIDs(1)));
}

// Unit functions -----------------------------------------------------------------------------------

TIntrConnectionBroker* GetBrokerEntry() {
    // Created on first use and owned by the function; callers must not delete the pointer.
    static TIntrConnectionBroker broker;
    return &broker;
}

Variant DoConnect(bool profileChanged, const QString& iniSection, const QString& connectName) {
    TIntrConnectionBroker* session = GetBrokerEntry();
    if (!connectName.isEmpty()) session->SetConnectName(connectName);
    // The section is applied only along with a changed profile. A plain reconnect keeps the
    // section in force even when another name is passed.
    if (!iniSection.isEmpty() && profileChanged) session->SetIniSection(iniSection);
    if (session->GetConnected()) {
        // The old session is left behind whatever it answers: the new one is what was asked for.
        try {
            session->Disconnect();
        } catch (const std::exception& e) {
            qWarning("Closing the previous session: %s", qUtf8Printable(FailureText(e)));
        }
    }
    // Handed over before connecting, so that the flag is already in place when the login starts.
    session->SetProfileChanged(profileChanged);
    session->SetConnected(true);
    return session->GetAppServer();
}

void DoDisconnect() {
    // The saved login is cleared whether or not the disconnect succeeds, and a failure still
    // reaches the caller.
    try {
        GetBrokerEntry()->Disconnect();
    } catch (...) {
        ClearSavedLogin();
        throw;
    }
    ClearSavedLogin();
}

bool IsGlobalAppServerConnected() {
    return GetBrokerEntry()->GetConnected();
}

QString GetGlobalAppServerName() {
    // The section name outlives the connection, so it is given out only while there is one.
    return IsGlobalAppServerConnected() ? GetBrokerEntry()->IniSection() : QString();
}

QString GetActiveUserName() {
    return IsGlobalAppServerConnected() ? GetBrokerEntry()->GetNames(0) : QString();
}

QString GetActiveProfileString() {
    if (!IsGlobalAppServerConnected()) return QString();
    const TIntrConnectionBroker* session = GetBrokerEntry();
    const QString enterprise = ShownProfileName(session->GetGUIDs(2), session->GetNames(2));
    // Mode 0 shows role and enterprise, as in "Clerk (Firm)", and mode 2 the enterprise alone.
    // Other modes have no profile and give an empty string.
    switch (session->GetSimpleLogin()) {
    case 0:
        return session->GetNames(1) + QStringLiteral(" (") + enterprise + u')';
    case 2:
        return enterprise;
    default:
        return QString();
    }
}

void AddConnectionHookerInterface(IConnectionHooker* hooker) {
    // A null or an already listed listener is ignored. The list does not own its entries, so a
    // listener has to be removed before it is destroyed.
    if (!hooker) return;
    TSessionLists& lists = SessionLists();
    std::lock_guard lock(lists.moduleLock);
    if (std::find(lists.hookers.begin(), lists.hookers.end(), hooker) == lists.hookers.end())
        lists.hookers.push_back(hooker);
}

void RemoveConnectionHookerInterface(IConnectionHooker* hooker) {
    TSessionLists& lists = SessionLists();
    std::lock_guard lock(lists.moduleLock);
    std::erase(lists.hookers, hooker);
}

bool ExecAppServerProc(const QString& moduleName, const QString& procName, TParams* params,
                       Variant& ownerData) {
    // False means either that there is no connection or that the procedure itself returned false.
    if (!IsGlobalAppServerConnected()) return false;
    TIntrConnectionBroker* session = GetBrokerEntry();
    // Holds the module for the length of the call. One already listed with a count of 1 goes to 2
    // and back to 1; one not listed is created for the call and destroyed after it.
    session->AddBusinessModule(moduleName);
    bool result = false;
    try {
        result = session->ExecAppServerProc(procName, params, ownerData);
    } catch (...) {
        // A failure while releasing is logged and swallowed here, so the caller receives the
        // exception of the call itself.
        try {
            session->RemoveBusinessModule(moduleName, false);
        } catch (const std::exception& e) {
            qWarning("Releasing %s after a failed call: %s", qUtf8Printable(moduleName),
                     qUtf8Printable(FailureText(e)));
        }
        throw;
    }
    session->RemoveBusinessModule(moduleName, false);
    return result;
}

bool IsModified(TDataSet* dataSet) {
    if (!dataSet || !dataSet->Active()) return false;
    // Comes before counting, so that a row still being edited is settled first and shows in the
    // change count.
    dataSet->CheckBrowseMode();
    if (auto* client = dynamic_cast<TCustomClientDataSet*>(dataSet)) return client->ChangeCount() > 0;
    // Datasets of another kind are asked through IDataSet, which they may implement beside
    // TDataSet. One that offers neither way counts as unmodified.
    if (auto* own = dynamic_cast<IDataSet*>(dataSet)) return own->GetChangeCount() > 0;
    return false;
}
