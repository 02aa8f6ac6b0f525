/*
 * Sends one mail built from the sender's own properties. Execute checks the server data, sorts the
 * recipients, loads the attachments and only then opens the session. Bad settings, connection and
 * login failures are thrown; an unreadable file or any other refusal returns false with the reason
 * in m_lastError.
 */
#include "doctempl/QzSendMail.h"

#include "doctempl/MailRecipients.h"
#include "doctempl/MailSession.h"

#include <QFile>
#include <QFileInfo>

TQzMailSender::~TQzMailSender() {
    ReplaceSecret(m_userPasswd, QString());
}

void TQzMailSender::SetUserPasswd(const QString& v) {
    ReplaceSecret(m_userPasswd, v);
}

void TQzMailSender::GetSMTPParamsFromServer() {
    // The answer can only switch the login on, never off. The call also clears user name and
    // password, so set them after it.
    if (TakeSMTPSettingsFromServer(m_host, m_port, m_fromAddress, m_userId, m_userPasswd)) m_login = true;
}

bool TQzMailSender::Execute() {
    m_lastError.clear();
    TSmtpClient client(SmtpServerOf(m_host, m_port, m_login, m_userId, m_userPasswd));
    TMailMessage message;
    message.From = m_fromAddress;
    const TMailRecipients recipients = SplitRecipients(m_sendTo);
    message.To = recipients.To;
    message.Cc = recipients.Cc;
    message.Bcc = recipients.Bcc;
    message.Subject = m_subject;
    message.Text = m_text.join(u'\n');
    message.Html = m_html.join(u'\n');
    // One unreadable file ends the run before anything is sent.
    for (const QString& path : m_files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_lastError = QStringLiteral("Не удается открыть файл \"%1\": %2").arg(path, file.errorString());
            return false;
        }
        message.Attachments.push_back({QFileInfo(path).fileName(), file.readAll()});
    }
    const TSmtpResult result = client.Send(message);
    RaiseSessionFailure(result);
    if (!result.Ok()) {
        m_lastError = result.Reason;
        return false;
    }
    return true;
}
