/*
 * Holds what mail senders need around an SMTP session: settings fetched from the application
 * server, a check of host data and login before connecting, exceptions for connection and login
 * failures, and the replacement of passwords.
 */
#include "doctempl/MailSession.h"

#include <dataclient/QzDBClient.h>
#include <rpc/Dispatch.h>
#include <rpc/MemberCall.h>
#include <srvcore/SessionContract.h>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDocTempl, "vorna.doctempl")
}

// Without a connected broker or a usable server interface the result is default settings, not an
// exception.
TServerHostSMTPSettings SMTPSettingsFromServer() {
    TIntrConnectionBroker* broker = GetBrokerEntry();
    if (!broker || !broker->GetConnected()) {
        qCInfo(lcDocTempl, "SMTP settings: no session with the server");
        return {};
    }
    const Variant server = broker->GetAppServer();
    auto dispatch = server.IsEmptyOrNull() ? nullptr : server.ToInterface<IDispatch>();
    if (!dispatch) return {};
    const Variant answer = CallMemberOf<QzSession::GetSMTPSettings>(*dispatch);
    QStringList lines;
    if (answer.IsArray())
        for (int i = VarArrayLowBound(answer, 1); i <= VarArrayHighBound(answer, 1); ++i)
            lines << answer.GetElement(i).ToString();
    TServerHostIni settings;
    settings.SetStrings(lines);
    TServerHostSMTPSettings smtp = settings.SMTP;
    // User name and password are blanked whatever the server answered; the caller has to supply
    // its own.
    smtp.UserID.clear();
    smtp.UserPassword.clear();
    return smtp;
}

bool TakeSMTPSettingsFromServer(QString& host, QString& port, QString& fromAddress, QString& userID,
                                QString& password) {
    // All five outputs are overwritten, even when no session exists. A port of 0 becomes empty
    // text, which SmtpServerOf refuses later.
    const TServerHostSMTPSettings smtp = SMTPSettingsFromServer();
    host = smtp.Host;
    port = smtp.Port ? QString::number(smtp.Port) : QString();
    fromAddress = smtp.FromAddress;
    userID.clear();
    ReplaceSecret(password, QString());
    return smtp.Authentication;
}

TSmtpServer SmtpServerOf(const QString& host, const QString& port, bool login, const QString& userID,
                         const QString& password) {
    // A login needs both parts, so a missing one is reported before any connection is tried.
    if (login && (userID.isEmpty() || password.isEmpty())) throw Exception(RSMailLoginError);
    TSmtpServer server;
    server.Host = host;
    bool number = false;
    server.Port = port.trimmed().toInt(&number);
    // Accepts 1 to 65535 with blanks around it; " 25 " gives 25, while empty text or letters raise
    // the connection error.
    if (!number || server.Port <= 0 || server.Port > 65535) throw Exception(RSMailConnectError);
    server.Login = login;
    server.UserID = userID;
    server.Password = password;
    return server;
}

// Other failures pass through, so the caller must still look at the result.
void RaiseSessionFailure(const TSmtpResult& result) {
    if (result.Failure == TSmtpFailure::sfConnect) throw Exception(RSMailConnectError);
    if (result.Failure == TSmtpFailure::sfLogin) throw Exception(RSMailLoginError);
}

// `value` must not refer to `secret` itself, whose characters are zeroed before the assignment.
void ReplaceSecret(QString& secret, const QString& value) {
    secret.fill(u'\0');
    secret = value;
}
