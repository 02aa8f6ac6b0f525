/*
 * Mails a dataset record by record over one SMTP client that lives as long as Execute. For each
 * record Execute starts a fresh m_message, fills subject, sender and recipients from fields, lets
 * ProcessMailBlob add body and attachments, and sends it. Callbacks run between these steps and
 * can stop the run through Cancel, which reaches the client by m_client. The blob getters work
 * outside a run too, on the record the dataset stands on.
 */
#include "doctempl/DBSendMail.h"

#include "doctempl/MailBlob.h"
#include "doctempl/MailRecipients.h"
#include "doctempl/MailSession.h"

#include "ControlsDisabled.h"

#include <dataset/DataSource.h>

#include <QIODevice>

TDBMailSender::~TDBMailSender() {
    ReplaceSecret(m_userPasswd, QString());
}

void TDBMailSender::SetUserPasswd(const QString& v) {
    ReplaceSecret(m_userPasswd, v);
}

// The flag lasts only for the current run: Execute clears it at its start, so a call made before
// Execute has no effect.
void TDBMailSender::Cancel() {
    m_canceled = true;
    if (m_client) m_client->Cancel();
}

void TDBMailSender::GetSMTPParamsFromServer() {
    m_serverAsksLogin = TakeSMTPSettingsFromServer(m_host, m_port, m_fromAddress, m_userId, m_userPasswd);
}

// Reads and unpacks the blob anew on each call, so nothing is cached when the cursor moves.
TMailBlob TDBMailSender::CurrentBlob() const {
    TDataSet* dataSet = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!dataSet) throw Exception(RSNoDataSource);
    return ReadMailBlob(dataSet->FieldByName(m_mailBlobField)->AsBytes());
}

QString TDBMailSender::GetBodyTextFromBlob() const {
    return CurrentBlob().BodyText();
}

void TDBMailSender::GetFilesListFromBlob(QStringList& list) const {
    list = CurrentBlob().Paths();
}

void TDBMailSender::GetFileFromBlob(const QString& name, QIODevice& stream) const {
    const TMailBlob blob = CurrentBlob();
    if (const TMailBlobFile* file = blob.Find(name))
        if (stream.write(file->Content) != file->Content.size())
            throw EWriteError(QStringLiteral("Ошибка записи потока: ") + stream.errorString());
}

// Attachments are appended, so a second call on the same message would double them; Execute resets
// m_message first.
void TDBMailSender::ProcessMailBlob() {
    const TMailBlob blob = CurrentBlob();
    m_message.Text = blob.BodyText();
    for (const TMailBlobFile& file : blob.Files)
        m_message.Attachments.push_back({file.FileName(), file.Content});
}

bool TDBMailSender::Execute() {
    TDataSet* dataSet = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!dataSet) throw Exception(RSNoDataSource);
    m_canceled = false;
    m_sent = 0;
    m_lastError.clear();
    const bool login = m_serverAsksLogin || !m_userId.isEmpty();
    TSmtpClient client(SmtpServerOf(m_host, m_port, login, m_userId, m_userPasswd));
    client.OnProgress = [this](qint64 sent, qint64 total) {
        // Multiplied before dividing to keep the integer percent: 512 of 2048 gives 25. An unknown
        // total of 0 reports 0.
        if (OnSendProgress) OnSendProgress(*this, quint16(total > 0 ? sent * 100 / total : 0));
    };
    m_client = &client;
    // Clears m_client on exceptions as well, before the local client it points to is destroyed.
    struct TClientGone {
        TSmtpClient*& client;
        ~TClientGone() { client = nullptr; }
    } clientGone{m_client};

    const TControlsDisabled controlsOff(*dataSet);
    dataSet->First();
    while (!dataSet->Eof()) {
        if (BeforeProcessRecord) BeforeProcessRecord(*this);
        if (m_canceled) break;
        m_message = TMailMessage();
        m_message.Subject = dataSet->FieldByName(m_subjectField)->AsString();
        m_message.From = m_fromAddress;
        const TMailRecipients recipients = SplitRecipients(dataSet->FieldByName(m_toAddressField)->AsString());
        m_message.To = recipients.To;
        m_message.Cc = recipients.Cc;
        m_message.Bcc = recipients.Bcc;
        try {
            ProcessMailBlob();
        } catch (const EMailBlobError& e) {
            // This record's mail cannot be made; the next one may.
            m_lastError = e.Message();
            if (OnSMTPError) OnSMTPError(*this, -1, e.Message());
            // Without this step the loop would meet the same damaged record forever.
            dataSet->Next();
            continue;
        }
        if (m_canceled) break;
        if (OnBeforeSendMessage) OnBeforeSendMessage(*this);
        const TSmtpResult result = client.Send(m_message);
        // A failed connection or login leaves Execute here by exception, ending the run.
        RaiseSessionFailure(result);
        if (result.Failure == TSmtpFailure::sfCancelled) {
            m_canceled = true;
            break;
        }
        if (result.Ok()) {
            ++m_sent;
            if (OnAfterSendMessage) OnAfterSendMessage(client);
        } else {
            m_lastError = result.Reason;
            if (OnSMTPError) OnSMTPError(*this, -1, result.Reason);
        }
        if (m_canceled) break;
        dataSet->Next();
    }
    // One failed record makes the answer false even when later ones succeed: with the second of
    // three refused, SentCount is 2.
    return !m_canceled && m_lastError.isEmpty();
}
