#pragma once
// One mail over SMTP. The settings can come from the application server (MailSession.h):
// then the sender logs in when the server asks for it.
//
// Execute raises "Ошибка соединения." when the server cannot be reached and "Ошибка
// авторизации." when the login fails (or is asked for without a password); a mail the server
// does not take makes it answer false, with the reason in LastError. It never shows a window.

#include <QString>
#include <QStringList>

class TQzMailSender {
public:
    TQzMailSender() = default;
    ~TQzMailSender();
    TQzMailSender(const TQzMailSender&) = delete;
    TQzMailSender& operator=(const TQzMailSender&) = delete;

    const QString& FromAddress() const noexcept { return m_fromAddress; }
    void SetFromAddress(const QString& v) { m_fromAddress = v; }
    // Recipients: one a line or split by ";" or ","; "CC:" and "BCC:" lines are copies.
    const QString& SendTo() const noexcept { return m_sendTo; }
    void SetSendTo(const QString& v) { m_sendTo = v; }
    const QString& Subject() const noexcept { return m_subject; }
    void SetSubject(const QString& v) { m_subject = v; }
    const QStringList& Text() const noexcept { return m_text; }
    void SetText(const QStringList& v) { m_text = v; }
    const QStringList& Html() const noexcept { return m_html; }
    void SetHtml(const QStringList& v) { m_html = v; }
    const QString& Host() const noexcept { return m_host; }
    void SetHost(const QString& v) { m_host = v; }
    const QString& Port() const noexcept { return m_port; }
    void SetPort(const QString& v) { m_port = v; }
    const QString& UserId() const noexcept { return m_userId; }
    void SetUserId(const QString& v) { m_userId = v; }
    const QString& UserPasswd() const noexcept { return m_userPasswd; }
    void SetUserPasswd(const QString& v);

    // Host, Port and FromAddress from the application server; the login flag when it asks for
    // authentication (UserId and UserPasswd are cleared: the password stays on the server).
    void GetSMTPParamsFromServer();
    bool LoginRequired() const noexcept { return m_login; }
    // The file is read when the mail is sent.
    void AddAttachedFile(const QString& path) { m_files << path; }
    const QStringList& AttachedFiles() const noexcept { return m_files; }

    bool Execute();
    const QString& LastError() const noexcept { return m_lastError; }

private:
    QString m_fromAddress;
    QString m_sendTo;
    QString m_subject;
    QStringList m_text;
    QStringList m_html;
    QString m_host;
    QString m_port;
    QString m_userId;
    QString m_userPasswd;
    bool m_login = false;
    QStringList m_files;
    QString m_lastError;
};
