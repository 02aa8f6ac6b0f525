#pragma once
// One SMTP mail per record of a dataset: the subject and the recipients from fields of the
// record, the body and the attachments from its mail blob (MailBlob.h). Recipient lines that
// begin "CC:" or "BCC:" (in any case) are copies and blind copies.
//
// Execute raises "Не указан источник данных." without records to mail, "Ошибка соединения."
// when the server cannot be reached and "Ошибка авторизации." when the login fails (or is asked
// for without a password). A mail the server does not take goes to OnSMTPError (code -1) and the
// next record is mailed; such a mail is not counted in SentCount, and Execute then answers false
// with the reason in LastError. A cancelled run answers false too.

#include <mail/SmtpClient.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class TDataSource;
struct TMailBlob;

class TDBMailSender {
public:
    using TNotifyEvent = std::function<void(TDBMailSender& sender)>;
    using TAfterSendEvent = std::function<void(TSmtpClient& client)>;
    // Percent of the message being sent (0 to 100).
    using TProgressEvent = std::function<void(TDBMailSender& sender, quint16 percent)>;
    using TErrorEvent = std::function<void(TDBMailSender& sender, int code, const QString& message)>;

    TDBMailSender() = default;
    ~TDBMailSender();
    TDBMailSender(const TDBMailSender&) = delete;
    TDBMailSender& operator=(const TDBMailSender&) = delete;

    const QString& MailBlobField() const noexcept { return m_mailBlobField; }
    void SetMailBlobField(const QString& v) { m_mailBlobField = v; }
    TNotifyEvent BeforeProcessRecord;
    TDataSource* DataSource() const noexcept { return m_dataSource; }
    void SetDataSource(TDataSource* source) { m_dataSource = source; }
    const QString& FromAddress() const noexcept { return m_fromAddress; }
    void SetFromAddress(const QString& v) { m_fromAddress = v; }
    const QString& Host() const noexcept { return m_host; }
    void SetHost(const QString& v) { m_host = v; }
    TAfterSendEvent OnAfterSendMessage;
    TNotifyEvent OnBeforeSendMessage;
    TProgressEvent OnSendProgress;
    TErrorEvent OnSMTPError;
    const QString& Port() const noexcept { return m_port; }
    void SetPort(const QString& v) { m_port = v; }
    const QString& SubjectField() const noexcept { return m_subjectField; }
    void SetSubjectField(const QString& v) { m_subjectField = v; }
    const QString& ToAddressField() const noexcept { return m_toAddressField; }
    void SetToAddressField(const QString& v) { m_toAddressField = v; }
    const QString& UserId() const noexcept { return m_userId; }
    void SetUserId(const QString& v) { m_userId = v; }
    const QString& UserPasswd() const noexcept { return m_userPasswd; }
    void SetUserPasswd(const QString& v);

    bool Execute();
    // Stops the run: the mail in progress, and every record after it.
    void Cancel();
    bool GetCanceled() const noexcept { return m_canceled; }
    // Host, Port and FromAddress from the application server; UserId and UserPasswd are
    // cleared, and a login is then required when the server asks for authentication.
    void GetSMTPParamsFromServer();

    // The current record's blob.
    QString GetBodyTextFromBlob() const;
    void GetFilesListFromBlob(QStringList& list) const;
    // Writes the content of the attached file whose path, or file name alone, is `name`
    // (ignoring case); nothing when there is none.
    void GetFileFromBlob(const QString& name, QIODevice& stream) const;
    // The message's body and attachments from the current record's blob.
    void ProcessMailBlob();
    const TMailMessage& Message() const noexcept { return m_message; }

    int SentCount() const noexcept { return m_sent; }
    const QString& LastError() const noexcept { return m_lastError; }

private:
    TMailBlob CurrentBlob() const;

    QString m_mailBlobField;
    TDataSource* m_dataSource = nullptr;
    QString m_fromAddress;
    QString m_host;
    QString m_port;
    QString m_subjectField;
    QString m_toAddressField;
    QString m_userId;
    QString m_userPasswd;
    bool m_serverAsksLogin = false;

    TMailMessage m_message;
    TSmtpClient* m_client = nullptr; // while Execute runs
    bool m_canceled = false;
    int m_sent = 0;
    QString m_lastError;
};
