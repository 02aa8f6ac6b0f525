#pragma once
// The test of a mail account: connects to the SMTP server, greets it and, with an account,
// logs in; then leaves. STARTTLS is used whenever the server offers it.

#include <QString>

struct TSMTPAccount {
    QString Host;
    int Port = 25;
    QString UserID; // empty: no login
    QString Password;
};

// Raises Exception "Ошибка подключения к SMTP серверу" (with the reason in Russian on a second
// line; the transport's own text goes to the log) when the server cannot be reached or does not greet, "Ошибка авторизации!" when the login
// is refused.
void CheckSMTPConnection(const TSMTPAccount& account);
