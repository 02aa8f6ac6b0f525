#pragma once
// What the SMTP senders share: their messages, the server they talk to, and the SMTP settings
// that the application server gives out.
//
// The application server answers a logged-in session with the public keys of its section SMTP
// only (Host, Port, FromAddress, Authentication): its password stays on the server. A sender
// that must log in (Authentication) and has no password of its own fails with
// "Ошибка авторизации.".

#include <mail/SmtpClient.h>
#include <srvcore/SvrIni.h>

inline const QString RSMailConnectError = QStringLiteral("Ошибка соединения.");
inline const QString RSMailLoginError = QStringLiteral("Ошибка авторизации.");
inline const QString RSNoDataSource = QStringLiteral("Не указан источник данных.");

// The server's SMTP settings through the session's connection (every field empty when there is
// no session or the server has no section SMTP); UserID and UserPassword stay empty.
TServerHostSMTPSettings SMTPSettingsFromServer();

// A sender's fields from SMTPSettingsFromServer: host, port as text, sender address; the user
// and the password are cleared. True when the server asks for authentication.
bool TakeSMTPSettingsFromServer(QString& host, QString& port, QString& fromAddress, QString& userID,
                                QString& password);

// The server of the senders' properties; raises RSMailLoginError when a login is asked for
// without a user or a password.
TSmtpServer SmtpServerOf(const QString& host, const QString& port, bool login, const QString& userID,
                         const QString& password);
// Wipes the old text of a secret before it takes the new one.
void ReplaceSecret(QString& secret, const QString& value);

// Raises RSMailConnectError or RSMailLoginError for a failed connection or login; other results
// come back to the caller.
void RaiseSessionFailure(const TSmtpResult& result);
