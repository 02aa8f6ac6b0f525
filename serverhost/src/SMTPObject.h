#pragma once
// The mail of error reports. When a client reports an error of its own, the server mails a
// report to the addresses of the SMTP section of its settings: the client's information, the
// error, the client's memory lines, and as attachments the server's settings files, the
// sessions' status tree ("TreeInfo.tmp") and the database connections file (each with every
// password masked), then the unit file of the error, its ".dfm" when there is one, and the
// script files of the session's modules.
//
// One mail object per server holds the SMTP client (mail/SmtpClient.h: STARTTLS when the server
// offers it) and is made in the background at start-up (TErrorMail). Each report goes on a thread
// of its own, so that no session call waits for the mail; MailLock lets one report at a time use
// the connection, which stays open for the next one. A report that cannot be sent is logged,
// without the credentials; the client is not told, its call has long returned.

#include "RDMSharedObject.h"

#include <mail/SmtpClient.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TServerHostIni;

inline const QString SMTPConnected = QStringLiteral("SMTP - подключено");
inline const QString SMTPNotConnected = QStringLiteral("SMTP - не подключено");
inline const QString ReportSenderProgram = QStringLiteral("ServerHost.EXE");
inline const QString ReportSubject = QStringLiteral("Error");

class TSMTPObject {
public:
    // The connection values and the message's fixed parts from `settings`; the standard
    // attachments are these files, read (and masked) when a report goes.
    TSMTPObject(const TServerHostIni& settings, QStringList standardFiles);
    // Cancels the transfer in progress and waits for every report thread.
    ~TSMTPObject();
    TSMTPObject(const TSMTPObject&) = delete;
    TSMTPObject& operator=(const TSMTPObject&) = delete;

    QString Status() const;
    // "ServerHost.EXE", or "<UserID> (ServerHost.EXE)" when a user ID is set.
    QString SenderName() const { return m_senderName; }
    int StandardAttachmentCount() const noexcept { return int(m_standardFiles.size()); }

    // Starts a thread that mails the report (TSMTPThread); reports go in the order they came.
    void SendReport(const TErrorReport& report);
    // Mails the report on the calling thread once the reports before it have gone; false (and
    // logged) on failure.
    bool Send(const TErrorReport& report);

    // The lines of a report's text.
    static QStringList ReportBody(const TErrorReport& report);
    // `text` with the values of password keys and of "password=" in connection strings masked.
    static QByteArray MaskSecrets(const QByteArray& text);

private:
    std::vector<TMailAttachment> Attachments(const TErrorReport& report) const;
    void ReapThreads(bool all);
    quint64 TakeTurn();
    // Waits for the turn under MailLock, mails, and hands the turn on.
    bool SendInTurn(const TErrorReport& report, quint64 turn);
    bool SendLocked(const TErrorReport& report);

    QString m_from;
    QStringList m_recipients;
    QString m_senderName;
    QStringList m_standardFiles;
    QString m_unitsFolder;

    std::mutex m_mailLock; // MailLock: one report at a time uses the connection below
    std::condition_variable m_turnChanged;
    quint64 m_nextTurn = 0;    // the turn the next report takes (under MailLock)
    quint64 m_currentTurn = 0; // the report whose turn it is (under MailLock)
    std::unique_ptr<TSmtpClient> m_client; // its connection stays open for the next report
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_statusLock; // guards m_status
    QString m_status = SMTPNotConnected;

    // Guards the report threads.
    std::mutex m_threadsLock;
    struct TSMTPThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<TSMTPThread> m_threads;
};

// The mail object of a running server: made on a start thread of its own (TSMTPStartThread) and
// given the shared object's reports; reports that come before it exists are logged and dropped.
class TErrorMail {
public:
    explicit TErrorMail(TRDMSharedObject& shared);
    // Takes the reports away from the shared object, then the mail object goes.
    ~TErrorMail();
    TErrorMail(const TErrorMail&) = delete;
    TErrorMail& operator=(const TErrorMail&) = delete;

    // The mail object once made (nullptr before, or when making it failed).
    TSMTPObject* Object();
    // Waits until the start thread has ended.
    void WaitStarted();

private:
    TRDMSharedObject& m_shared;
    std::mutex m_lock; // guards m_object
    std::unique_ptr<TSMTPObject> m_object;
    std::thread m_start;
};

// The status text of the running server's mail object ("SMTP - подключено", ...); empty while
// there is none. For the main window, on the thread that starts and stops the server.
QString MailStatus();
