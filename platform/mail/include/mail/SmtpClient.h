#pragma once
// The SMTP client: sends mail to one server, over plain SMTP with STARTTLS when the server
// offers it, or over SMTPS (TLS from the start: port 465, or when asked). Logs in (AUTH, the
// mechanism the server offers) when the settings ask for it.
//
// One client keeps its connection open from one mail to the next; Disconnect, or the end of the
// client, closes it. Send runs on the calling thread; Cancel may be called from any thread and
// stops the transfer in progress (and every later one until ResetCancel). The progress callback
// runs on the sending thread.
//
// Failures come back as a result, never as an exception: which step failed (the connection, the
// login, the mail itself, or a cancel) and the server's or the library's words for it. The
// password is never part of them, nor of any log line.

#include "mail/MimeMessage.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

enum class TSmtpSecurity {
    ssAuto,     // SMTPS on port 465, else STARTTLS when the server offers it
    ssStartTls, // STARTTLS when the server offers it, plain otherwise
    ssSmtps,    // TLS from the start
};

struct TSmtpServer {
    QString Host;
    int Port = 25;
    bool Login = false; // authenticate with UserID and Password
    QString UserID;
    QString Password;
    TSmtpSecurity Security = TSmtpSecurity::ssAuto;
    int ConnectTimeoutSeconds = 30;
    int TransferTimeoutSeconds = 300;
};

enum class TSmtpFailure { sfNone, sfConnect, sfLogin, sfSend, sfCancelled };

struct TSmtpResult {
    TSmtpFailure Failure = TSmtpFailure::sfNone;
    QString Reason; // empty on success
    bool Ok() const noexcept { return Failure == TSmtpFailure::sfNone; }
};

class TSmtpClient {
public:
    // Bytes of the message sent so far and its whole size.
    using TProgress = std::function<void(qint64 sent, qint64 total)>;

    explicit TSmtpClient(TSmtpServer server);
    ~TSmtpClient(); // the password is wiped
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    const TSmtpServer& Server() const noexcept { return m_server; }
    // The address the client talks to ("smtp://host:port" or "smtps://host:port").
    QString Url() const;

    TSmtpResult Send(const TMailMessage& message);
    void Cancel() noexcept { m_cancel = true; }
    bool Canceled() const noexcept { return m_cancel.load(); }
    void ResetCancel() noexcept { m_cancel = false; }
    void Disconnect();

    TProgress OnProgress;

private:
    struct Handle;
    TSmtpServer m_server;
    std::unique_ptr<Handle> m_handle;
    std::atomic<bool> m_cancel{false};
};
