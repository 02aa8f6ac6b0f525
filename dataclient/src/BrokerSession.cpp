// The session: login, the business modules of a new session, the notices of connect and
// disconnect, and the keep-alive.

#include "dataclient/QzDBClient.h"

#include "KeepAliveTimer.h"
#include "ServerValues.h"
#include "SessionLists.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/LoginService.h"

#include <corelib/QzParams.h>
#include <rpc/BlockTransport.h>
#include <rpc/Dispatch.h>
#include <srvcore/SessionContract.h>
#include <variant/SysUtils.h>

#include <QCoreApplication>

namespace {

// Declares one input parameter and gives it its value at once. The name goes through fromLatin1,
// so it has to be a plain Latin-1 literal.
void AddInput(TParams& params, TFieldType type, const char* name, const Variant& value) {
    params.CreateParam(type, QString::fromLatin1(name), TParamType::ptInput)->SetValue(value);
}

// Whether the process-wide broker exists: a Qt application made before it ends after it.
bool BrokerAlive = false;

// The Qt application ends: the session logs out while the transports still exist.
void DisconnectWhenTheApplicationEnds() {
    // The broker's destructor clears the flag, so an application object that ends later leaves
    // here without asking for a broker that is gone.
    if (!BrokerAlive) return;
    // Qt calls this routine while the application object is being destroyed, where an exception
    // has no caller to handle it. A failed logout is therefore logged and the shutdown goes on.
    try {
        GetBrokerEntry()->Disconnect();
    } catch (const std::exception& e) {
        qWarning("Closing the session at the end of the program: %s", qUtf8Printable(FailureText(e)));
    }
}

} // namespace

// The class description is a function-local static: built on the first call, with
// TQzConnectionBroker as the parent class, and handed out by reference afterwards.
const TClassInfo& TIntrConnectionBroker::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TIntrConnectionBroker>(QStringLiteral("TIntrConnectionBroker"),
                                             &TQzConnectionBroker::StaticClass())
            .Build();
    return info;
}

// Creates the parameters that the getters and setters below look up by name, so a parameter
// renamed or dropped here has to change there too. The four cipher and compression values start at
// 0. LoginTime is declared without a value, since DoLoginDialog stamps it at each login.
TIntrConnectionBroker::TIntrConnectionBroker()
    : m_clientInfo(CreateApplicationInfoParams()), m_serverInfo(std::make_unique<TParams>()),
      m_sessionInfo(std::make_unique<TParams>()) {
    m_isSession = true;
    BrokerAlive = true;
    TParams& info = *m_clientInfo;
    AddInput(info, TFieldType::ftString, "ConnectName", Variant(QString::fromLatin1(DefaultConnectName)));
    AddInput(info, TFieldType::ftInteger, "ConnectionType", Variant(int(scDCOM)));
    for (const char* name :
         {"CipherDataPackets", "CompressionDataPackets", "CipherFiles", "CompressionFiles"})
        info.CreateParam(TFieldType::ftWord, QString::fromLatin1(name), TParamType::ptInput)->SetAsWord(0);
    info.CreateParam(TFieldType::ftDateTime, QStringLiteral("LoginTime"), TParamType::ptInput);
}

// Freed with the process, after the transports: the session was closed when the application ended.
TIntrConnectionBroker::~TIntrConnectionBroker() {
    BrokerAlive = false;
}

// Settings of the session ------------------------------------------------------------------------

void TIntrConnectionBroker::StoreOldIniSection() {
    // Called just before the login dialog opens, which receives this remembered section next to
    // the broker itself.
    m_oldSection = IniSection();
}

// This getter and the similar ones below read the client info that LoginOnServer packs and sends,
// so there is no second copy of these settings to keep in step.
int TIntrConnectionBroker::GetCipherDataPackets() const {
    return m_clientInfo->ParamByName(QStringLiteral("CipherDataPackets"))->AsInteger();
}
int TIntrConnectionBroker::GetCompressionDataPackets() const {
    return m_clientInfo->ParamByName(QStringLiteral("CompressionDataPackets"))->AsInteger();
}
int TIntrConnectionBroker::GetCipherFiles() const {
    return m_clientInfo->ParamByName(QStringLiteral("CipherFiles"))->AsInteger();
}
int TIntrConnectionBroker::GetCompressionFiles() const {
    return m_clientInfo->ParamByName(QStringLiteral("CompressionFiles"))->AsInteger();
}
Variant TIntrConnectionBroker::GetClientInfo() const {
    return PackProviderParams(*m_clientInfo);
}
QStringList TIntrConnectionBroker::GetAliases() const {
    return m_aliases;
}
int TIntrConnectionBroker::GetConnectionType() const {
    return m_clientInfo->ParamByName(QStringLiteral("ConnectionType"))->AsInteger();
}
QString TIntrConnectionBroker::GetConnectName() const {
    return m_clientInfo->ParamByName(QStringLiteral("ConnectName"))->AsString();
}
void TIntrConnectionBroker::SetConnectName(const QString& name) {
    m_clientInfo->ParamByName(QStringLiteral("ConnectName"))->SetAsString(name);
}

// Accepts the types from scDCOM to scSocket inclusive. Another value throws before the parameter
// is touched, so the former type stays in force.
void TIntrConnectionBroker::DoSetConnectionType(int value) {
    if (value < scDCOM || value > scSocket)
        throw EDBClientError(QStringLiteral("Неизвестный тип подключения к серверу: %1").arg(value));
    m_clientInfo->ParamByName(QStringLiteral("ConnectionType"))->SetAsInteger(value);
}

// Tells the state of the transport, not of the login: the line may be open while m_loggedIn is
// still false. Code that needs a usable session checks both, as SetAbnormalDisconnectHandler does.
bool TIntrConnectionBroker::GetConnected() const {
    return GetDispatchConnection().Connected();
}

// Asks the server while there is one and remembers its answer. Without a server the last
// remembered text is returned, so a fresh error has to be fetched before the transport closes.
QString TIntrConnectionBroker::GetLastServerError() {
    if (const auto server = GetAppServer().ToInterface<IDispatch>())
        m_lastServerError = DispatchGet(*server, QzSession::LastError::Name()).ToString();
    return m_lastServerError;
}

// Connect and disconnect ----------------------------------------------------------------------------

// True logs in; false is the whole disconnect, the transport closed last. What fails on the way
// is reported once the session is closed.
void TIntrConnectionBroker::SetConnected(bool value) {
    if (value) {
        TQzConnectionBroker::SetConnected(true);
        return;
    }
    // The steps run one after another even when an earlier one throws, and Raise reports what was
    // collected. A failing logout thus cannot keep the transport open.
    TSequenceFailures failures;
    failures.Run([this] { TQzConnectionBroker::SetConnected(false); });
    // Reset whether or not the steps above succeeded. With m_loggedIn false a late keep-alive tick
    // returns at once, and a deliberate disconnect leaves no reason of a lost session behind.
    m_loggedIn = false;
    m_lostReason.clear();
    m_lostByServer = false;
    failures.Run([this] { GetDispatchConnection().SetConnected(false); });
    failures.Raise();
}

void TIntrConnectionBroker::Disconnect() {
    SetConnected(false);
}

// Permission is the default: without a handler the login goes ahead. The handler runs with the
// broker lock held and refuses by setting its second argument to false.
bool TIntrConnectionBroker::DoBeforeConnect() {
    bool allow = true;
    std::lock_guard lock(SessionLists().brokerLock);
    if (m_onBeforeConnect) m_onBeforeConnect(this, allow);
    return allow;
}

// Returns true for a login, false for a refusal by the handler or a cancelled dialog, and throws
// when the server gave an error text. Failures after the login are also thrown, but by then
// m_loggedIn is set and the session stays open.
bool TIntrConnectionBroker::DoLoginDialog() {
    if (!DoBeforeConnect()) return false;
    // Emptied first, because the end of this method takes a non-empty text as the error of this
    // very attempt.
    m_lastServerError.clear();
    // Set before the dialog opens, since the client info is packed when the login call is made.
    m_clientInfo->ParamByName(QStringLiteral("LoginTime"))->SetValue(Variant::FromDate(Now()));
    StoreOldIniSection();
    int result = mrCancel;
    try {
        result = ShowLoginProfileDialog(Owner(), *this, m_profileChanged, m_oldSection);
    } catch (...) {
        // The dialog may have opened the transport before it failed, so the line is closed before
        // the error travels on.
        GetDispatchConnection().Close();
        throw;
    }
    if (result == mrOk) {
        m_loggedIn = true;
        m_lostReason.clear();
        m_lostByServer = false;
        // Registered after the transports' own routine, so that it runs before it.
        if (QCoreApplication::instance()) {
            // The static initialiser runs once per process, so repeated logins do not register the
            // routine again.
            static const bool registered = (qAddPostRoutine(DisconnectWhenTheApplicationEnds), true);
            (void)registered;
        }
        TSequenceFailures failures;
        failures.Add(RecreateModules());
        // The server's timeout is applied before DoAfterConnect, which starts the timer with
        // m_keepAlivePeriod. A missing or empty parameter leaves the period as it was.
        TParam* timeout = m_serverInfo->FindParam(QStringLiteral("DisconnectTimeout"));
        if (timeout && !timeout->Value().IsEmptyOrNull())
            m_keepAlivePeriod = PeriodForTimeout(timeout->AsInteger(), m_keepAlivePeriod);
        failures.Run([this] { DoAfterConnect(); });
        failures.Raise();
        return true;
    }
    TSequenceFailures failures;
    // The error text is fetched while the transport is still open; after Close there would be no
    // server to ask. If the question fails, the transport is closed all the same.
    failures.Run([this] { GetLastServerError(); });
    failures.Run([this] { GetDispatchConnection().Close(); });
    failures.Raise();
    // A cancelled dialog stays silent. Any other result becomes an exception if the server left a
    // text, and otherwise a plain false.
    if (result != mrCancel && !m_lastServerError.isEmpty()) throw EDBClientError(m_lastServerError);
    return false;
}

// The module list outlives a lost session, so the next login creates its modules again on the
// server, passing the aliases along. A module that fails adds its message to the returned list and
// the loop continues; the list of modules and their counts stay unchanged.
QStringList TIntrConnectionBroker::RecreateModules() {
    QStringList failures;
    TSessionLists& lists = SessionLists();
    std::lock_guard lock(lists.moduleLock);
    const Variant aliases = StringsToVariant(m_aliases);
    for (const auto& [name, count] : lists.modules) {
        try {
            CallMember<QzSession::CreateBusinessModule>(TDispArg(Variant(name)), TDispArg(aliases));
        } catch (const std::exception& e) {
            vSaveUserName.clear();
            failures << QStringLiteral("Бизнес-модуль \"%1\" не создан: %2").arg(name, FailureText(e));
        }
    }
    return failures;
}

// Tells the connect handler first, then the listeners, then starts the keep-alive. The broker lock
// is taken before the module lock, here and in both disconnect methods; reversing the order in one
// of them could deadlock two threads.
void TIntrConnectionBroker::DoAfterConnect() {
    TSessionLists& lists = SessionLists();
    std::lock_guard brokerLock(lists.brokerLock);
    TSequenceFailures failures;
    if (OnConnect) failures.Run([this] { OnConnect(this); });
    {
        // This block ends before AddBusinessModule is called below, so the module lock taken here
        // covers just the notices.
        std::lock_guard moduleLock(lists.moduleLock);
        // By index: a listener may add others while it is told.
        for (std::size_t i = 0; i < lists.hookers.size(); ++i) {
            IConnectionHooker* hooker = lists.hookers[i];
            failures.Run([hooker, &failures] {
                // Zero means the listener accepted the notice. For another answer the listener's
                // own NoticeError is reported if it is a connection broker with such a text,
                // otherwise a general sentence. A listener that throws is recorded as well, and
                // the next one is still told.
                if (hooker->AppServerConnectEvent() == 0) return;
                const auto* broker = dynamic_cast<const TQzConnectionBroker*>(hooker);
                failures.Add(broker && !broker->NoticeError().isEmpty()
                                 ? broker->NoticeError()
                                 : QStringLiteral("Компонент не принял уведомление о подключении к серверу"));
            });
        }
    }
    // Reached even when handlers or listeners failed, because the collected failures are raised at
    // the end. The new session is therefore watched in that case too.
    RestartKeepAlive();
    // The console module is added just for the default connect name, compared without regard to
    // case.
    if (GetConnectName().compare(QLatin1String(DefaultConnectName), Qt::CaseInsensitive) == 0)
        failures.Run([this] { AddBusinessModule(QString::fromLatin1(ConsoleBusinessModule)); });
    failures.Raise();
}

// Removes the modules from the last to the first while the server can still be called. The loop
// ends when the list is empty, so RemoveBusinessModule has to drop the entry even when it throws;
// otherwise the same name would come round forever.
void TIntrConnectionBroker::DoBeforeDisconnect() {
    TSessionLists& lists = SessionLists();
    std::lock_guard brokerLock(lists.brokerLock);
    std::lock_guard moduleLock(lists.moduleLock);
    TSequenceFailures failures;
    while (!lists.modules.empty()) {
        // A copy, since the list entry disappears during the call that uses the name.
        const QString name = lists.modules.back().first;
        failures.Run([this, &name] { RemoveBusinessModule(name, true); });
    }
    failures.Raise();
}

void TIntrConnectionBroker::DoAfterDisconnect() {
    TSessionLists& lists = SessionLists();
    std::lock_guard brokerLock(lists.brokerLock);
    // Stopped before the logout, so that the timer does not go on checking a session that is being
    // closed on purpose.
    StopKeepAlive();
    TSequenceFailures failures;
    {
        std::lock_guard moduleLock(lists.moduleLock);
        for (std::size_t i = 0; i < lists.hookers.size(); ++i) {
            IConnectionHooker* hooker = lists.hookers[i];
            failures.Run([hooker, &failures] {
                // The same convention as for the connect notice: zero is acceptance, anything else
                // is collected as a failure. Listeners hear of the end before Logout is sent.
                if (hooker->AppServerDisconnectEvent() == 0) return;
                const auto* broker = dynamic_cast<const TQzConnectionBroker*>(hooker);
                failures.Add(
                    broker && !broker->NoticeError().isEmpty()
                        ? broker->NoticeError()
                        : QStringLiteral("Компонент не принял уведомление об отключении от сервера"));
            });
        }
    }
    if (HasServer()) {
        bool loggedOut = false;
        failures.Run([this, &loggedOut] {
            // A server that is gone has ended the session itself: nothing is left to close.
            try {
                // An unreachable server is logged and not reported as a failure, while other
                // errors reach the collected failures. In both cases loggedOut stays false and
                // OnDisconnect is not called.
                CallMember<QzSession::Logout>();
                loggedOut = true;
            } catch (const ERpcConnectionError& e) {
                qWarning("Logout: the server cannot be reached: %s", qUtf8Printable(FailureText(e)));
            }
        });
        if (loggedOut && OnDisconnect) failures.Run([this] { OnDisconnect(this); });
    }
    failures.Raise();
}

// The server's part of a login --------------------------------------------------------------------

int TIntrConnectionBroker::LoginOnServer(const QString& userName, const QString& password,
                                         Variant& profiles) {
    // The server info is emptied before the call, the session info just after a successful one. A
    // refused login thus leaves no server values but keeps the former session values.
    m_serverInfo->Clear();
    // The first three arguments go to the server; the three passed by reference bring back the
    // server info, the session info and the profiles, read below as args[3] to args[5].
    auto args = MemberArgs<QzSession::Login>(TDispArg(Variant(userName)), TDispArg(Variant(password)),
                                             TDispArg(GetClientInfo()), TDispArg::ByRef(Variant()),
                                             TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant()));
    const int result = CallServer<QzSession::Login>(args).ToInt();
    // Zero is success. Another code is returned as it is, with the caller's profiles untouched.
    if (result != 0) return result;
    m_sessionInfo->Clear();
    UnpackProviderParams(args[3].value, *m_serverInfo);
    UnpackProviderParams(args[4].value, *m_sessionInfo);
    profiles = args[5].value;
    return result;
}

void TIntrConnectionBroker::SelectProfileOnServer(const TGUID& roleID, const TGUID& enterpriseID,
                                                  const QString& roleName, const QString& enterpriseName) {
    // Both GUIDs travel as text. The fifth argument brings back session values, which are unpacked
    // into the session info without clearing it first.
    auto args = MemberArgs<QzSession::SelectProfile>(
        TDispArg(Variant(GUIDToString(roleID))), TDispArg(Variant(GUIDToString(enterpriseID))),
        TDispArg(Variant(roleName)), TDispArg(Variant(enterpriseName)), TDispArg::ByRef(Variant()));
    CallServer<QzSession::SelectProfile>(args);
    UnpackProviderParams(args[4].value, *m_sessionInfo);
}

// Keep-alive ---------------------------------------------------------------------------------------

int TIntrConnectionBroker::PeriodForTimeout(int disconnectTimeout, int currentPeriod) {
    // A quarter of the server's timeout, in whole numbers, so that several ticks fit into it: 40
    // gives 10, provided 10 is below DefaultKeepAlivePeriod. A zero or negative timeout, or a
    // quarter that reaches the default, keeps the current period.
    return disconnectTimeout > 0 && disconnectTimeout / 4 < DefaultKeepAlivePeriod ? disconnectTimeout / 4
                                                                                   : currentPeriod;
}

bool TIntrConnectionBroker::KeepAliveActive() const {
    return m_keepAlive && m_keepAlive->Active();
}

// The timer is created on first use and kept afterwards; later calls start it again with the
// period now in force. Its callback holds a bare pointer to the broker, which owns the timer.
void TIntrConnectionBroker::RestartKeepAlive() {
    if (!m_keepAlive) {
        m_keepAlive = std::make_unique<TKeepAliveTimer>([this] {
            // A tick has no caller to report to.
            try {
                KeepAliveTick();
            } catch (const std::exception& e) {
                qWarning("Keep-alive of the session: %s", qUtf8Printable(FailureText(e)));
            }
        });
    }
    m_keepAlive->Start(m_keepAlivePeriod);
}

void TIntrConnectionBroker::StopKeepAlive() {
    if (m_keepAlive) m_keepAlive->Stop();
}

// Holds just until the loss is handled: LoseSession clears m_loggedIn, and from then on
// m_lostByServer carries the answer.
bool TIntrConnectionBroker::SessionEndedByServer() {
    return m_loggedIn && GetDispatchConnection().EndedByServer();
}

// Looks for the end of the session in three steps: the server's own notice, the state of the
// transport, then a LoggedCheck call. The first that finds it leads to LoseSession; if none does,
// nothing changes until the next tick.
void TIntrConnectionBroker::KeepAliveTick() {
    if (!m_loggedIn) return;
    TQzChannelConnection& line = GetDispatchConnection();
    // The server's own words when it ended the session: told unasked, or as a call's answer.
    const auto endedByServer = [&] {
        if (!line.EndedByServer()) return false;
        const QString said = line.EndReason();
        LoseSession(said.isEmpty() ? SessionEndedByServerText : said, true);
        return true;
    };
    // Asked before the transport is checked, since a line closed by the server would otherwise be
    // reported as a broken connection and the server's reason would be lost.
    if (endedByServer()) return;
    QString reason;
    if (!GetConnected()) {
        reason = QStringLiteral("соединение с сервером разорвано");
    } else {
        try {
            if (!CallMember<QzSession::LoggedCheck>().ToBool()) {
                // Asked again because the notice may have arrived during the call. The general
                // text serves when the server says no but gives no notice.
                if (endedByServer()) return;
                reason = QStringLiteral("сервер завершил сеанс");
            }
        } catch (const std::exception& e) {
            // A call that fails because the server ended the session counts as ended by the
            // server, not as a call error.
            if (endedByServer()) return;
            reason = FailureText(e);
        }
    }
    if (!reason.isEmpty()) LoseSession(reason);
}

// Only the transport goes: the modules stay listed for the next login, the listeners hear nothing
// and no Logout is sent.
void TIntrConnectionBroker::LoseSession(const QString& reason, bool byServer) {
    qWarning("The session with the application server is lost: %s", qUtf8Printable(reason));
    // The state is set before the handler is called, so the handler already finds the session lost
    // and its reason in place. A further tick returns at its first line.
    m_loggedIn = false;
    m_lostReason = reason;
    m_lostByServer = byServer;
    // A session the server ended is not taken up again without its user's password.
    if (byServer) ClearSavedLogin();
    TSequenceFailures failures;
    // A failing Close is collected, so the timer is still stopped and the handler still told.
    failures.Run([this] { GetDispatchConnection().Close(); });
    // LoseSession is reached from a tick, so Stop is called here from inside the timer's own
    // callback and has to allow that.
    StopKeepAlive();
    {
        std::lock_guard lock(SessionLists().brokerLock);
        if (m_onAbnormalDisconnect) failures.Run([this] { m_onAbnormalDisconnect(this); });
    }
    failures.Raise();
}

// Handlers of the session ------------------------------------------------------------------------

void TIntrConnectionBroker::SetAbnormalDisconnectHandler(TNotify handler, int period) {
    std::lock_guard lock(SessionLists().brokerLock);
    // A period below MinKeepAlivePeriod is ignored, but the handler is installed all the same.
    if (period >= MinKeepAlivePeriod) {
        TParam* timeout = m_serverInfo->FindParam(QStringLiteral("DisconnectTimeout"));
        const int serverTimeout = timeout && !timeout->Value().IsEmptyOrNull() ? timeout->AsInteger() : 0;
        // The period must fit four times into the server's timeout: with 400, a period of 100 is
        // taken and 101 is not. With no timeout known, as before the first login, it is taken as
        // given, and the login may still replace it through PeriodForTimeout.
        if (serverTimeout == 0 || serverTimeout / 4 >= period) m_keepAlivePeriod = period;
    }
    m_onAbnormalDisconnect = std::move(handler);
    // A running session takes the new period at once. Otherwise the timer stays as it is, and
    // DoAfterConnect starts it at the next login.
    if (GetConnected() && m_loggedIn) RestartKeepAlive();
}

// This setter and the two below take the lock under which the handlers are called, so another
// thread cannot replace a handler while it runs.
void TIntrConnectionBroker::SetBeforeConnectHandler(TBeforeConnect handler) {
    std::lock_guard lock(SessionLists().brokerLock);
    m_onBeforeConnect = std::move(handler);
}

void TIntrConnectionBroker::SetConnectHandler(TNotify handler) {
    std::lock_guard lock(SessionLists().brokerLock);
    OnConnect = std::move(handler);
}

void TIntrConnectionBroker::SetDisconnectHandler(TNotify handler) {
    std::lock_guard lock(SessionLists().brokerLock);
    OnDisconnect = std::move(handler);
}

// This function and the three below let a program set the handlers without holding the broker:
// they pass them to the one GetBrokerEntry returns.
void InitializeAbnormalDisconnectEvent(TQzConnectionBroker::TNotify handler, int period) {
    GetBrokerEntry()->SetAbnormalDisconnectHandler(std::move(handler), period);
}

void InitializeGlobalBeforeConnectEvent(TIntrConnectionBroker::TBeforeConnect handler) {
    GetBrokerEntry()->SetBeforeConnectHandler(std::move(handler));
}

void InitializeGlobalConnectEvent(TQzConnectionBroker::TNotify handler) {
    GetBrokerEntry()->SetConnectHandler(std::move(handler));
}

void InitializeGlobalDisconnectEvent(TQzConnectionBroker::TNotify handler) {
    GetBrokerEntry()->SetDisconnectHandler(std::move(handler));
}
