/*
 * Opens a separate logged-in session on a server at localhost and sends it calls by method name.
 * The constructor connects, logs in and, for users other than admin, selects a profile; the other
 * methods then rely on that session. Most go through Call, which shares one argument vector with
 * its caller, so answers placed in by-reference slots can be read afterwards. The two free
 * functions build the expected Russian lock texts around a file name.
 */
#include "OtherConsole.h"

#include "support/SessionClient.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/TaggedVariants.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <rpc/SocketChannel.h>
#include <variant/SysUtils.h>

namespace {

// Milliseconds: 300000 / 1000 = 300 seconds, so five minutes.
constexpr int CallTimeoutMs = 300000;

} // namespace

QString LockMessageOf(const QString& file) {
    return Format(
        U("Приложение %s уже открыто для редактирования.\nСм. таблицу блокировок Сервера приложений."),
        {Variant(file)});
}

QString TakeOverQuestionOf(const QString& file) {
    return Format(U("Приложение %s уже открыто для редактирования в другом вашем сеансе.\n"
                    "Если та консоль закрыта или недоступна, приложение можно открыть здесь; "
                    "изменения, не сохраненные там, будут потеряны.\nОткрыть приложение здесь?"),
                  {Variant(file)});
}

TOtherConsole::TOtherConsole(const TServerProcess& site, quint16 port, const QString& user,
                             const QString& password) {
    TSocketChannelSettings settings;
    settings.host = U("localhost");
    settings.port = port;
    settings.tls.caCertificatesFile = site.Path(U("Bin/ServerHost.crt"));
    TRpcConnectionOptions options;
    options.callTimeoutMs = CallTimeoutMs;
    m_connection = ConnectSocket(settings, options);
    m_session = std::make_unique<SessionClient>(m_connection->CreateObject(U("quarvoserver2.QzQuarvoServer2")));
    // Any nonzero result counts as a refusal and throws, so a fully constructed object has a login
    // behind it.
    if (m_session->Login(user, password) != 0)
        throw std::runtime_error("login refused: " + m_session->LastError().toStdString());
    // For admin, construction ends here without a SelectProfile call.
    if (user == U("admin")) return;
    std::vector<TDispArg> profile{TDispArg(Variant(U("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A02}"))),
                                  TDispArg(Variant(U("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A01}"))),
                                  TDispArg(Variant(U("Продавцы"))), TDispArg(Variant(U("Демо-магазин"))),
                                  TDispArg::ByRef(Variant())};
    DispatchCall(m_session->Server(), U("SelectProfile"), profile);
}

TOtherConsole::~TOtherConsole() {
    // The session works on an object created through the connection, so it is freed before the
    // connection closes.
    m_session.reset();
    if (m_connection) m_connection->Close();
}

Variant TOtherConsole::Call(const QString& method, std::vector<TDispArg>& args) {
    return DispatchCall(m_session->Server(), method, args);
}

bool TOtherConsole::Lock(const QString& name, QString& message) {
    // The second argument picks the direction: 1 takes the lock, 0 in Unlock gives it back. The
    // caller's message goes in by reference and is replaced by the answer, an empty or null one
    // becoming an empty string.
    std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(1)), TDispArg::ByRef(Variant(message))};
    const bool taken = Call(U("LockObject"), args).ToBool();
    message = args[2].value.IsEmptyOrNull() ? QString() : args[2].value.ToString();
    return taken;
}

void TOtherConsole::Unlock(const QString& name) {
    std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(0)), TDispArg::ByRef(Variant(QString()))};
    Call(U("LockObject"), args);
}

bool TOtherConsole::ReleaseFromLockList(const QString& name) {
    // ReleaseLock needs the holder as well as the name, so the holder is first looked up in the
    // lock table. Names must match exactly, including case; with several matching rows the last
    // one wins, and with none the call still goes out with an empty holder.
    TClientDataSet table;
    table.SetData(DispatchCall(m_session->Server(), U("GetLockData")));
    QString holder;
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName(U("Name"))->AsString() == name)
            holder = table.FieldByName(U("UserID"))->AsString();
    std::vector<TDispArg> args{TDispArg(Variant(name)), TDispArg(Variant(holder))};
    return Call(U("ReleaseLock"), args).ToBool();
}

QStringList TOtherConsole::LockedNames(bool mine) {
    std::vector<TDispArg> args{TDispArg::ByRef(Variant()), TDispArg(Variant(mine))};
    Call(U("GetLockedList"), args);
    QStringList names;
    // An empty or null answer yields an empty list and is not unpacked.
    if (!args[0].value.IsEmptyOrNull()) VarArrayToStrings(args[0].value, names);
    return names;
}

QStringList TOtherConsole::EditableCatalogs() {
    std::vector<TDispArg> args{TDispArg::ByRef(Variant()), TDispArg(Variant(int(ctDefault))), TDispArg(Variant(true))};
    Call(U("GetContentsList"), args);
    QStringList names;
    if (!args[0].value.IsEmptyOrNull()) VarArrayToStrings(args[0].value, names);
    return names;
}

bool TOtherConsole::PutCatalog(const QString& name, const QByteArray& bytes) {
    // The bytes pass through the session's ProtectFile before they are sent.
    std::vector<TDispArg> args{TDispArg(Variant(int(fdContents))), TDispArg(Variant(name)),
                               TDispArg::ByRef(m_session->ProtectFile(Variant::FromBytes(bytes)))};
    return Call(U("PutFile"), args).ToBool();
}

