#pragma once
// A mail handed to the user's own mail program, through "xdg-email" (found on PATH): the
// recipients (a line beginning "CC:" or "BCC:", in any case, is a copy or a blind copy), the
// subject, the body and the attached files. The mail program opens its composer with them; the
// user sends from there.
//
// Results are the Simple MAPI codes (MAPIErrorDescription): xdg-email's exit codes map onto
// them (0 success; 2, a file that does not exist, 11 "attachment not found"; 3 or 4, no mail
// program or it failed, 2; 5, a file that cannot be read, 6 "access denied"; any other 2).
// "MAPI Error %d: %s" is raised when no mail program can be started at all. Resolving names,
// receipts, the sender, display names of attachments, a mail sent without the composer and
// sessions are not features of a desktop's mail program: they are ignored with a log line.

#include <variant/TObject.h>

#include <QString>
#include <QStringList>

QString MAPIErrorDescription(int code);

// The result code; 0 for success. `session` has no meaning here and is ignored.
int SendEMailByMAPI(const QString& senderName, const QString& senderAddress, const QString& subject,
                    const QString& body, const QStringList& recipients, const QStringList& attachments,
                    const QStringList& attachmentNames, bool editDialog, bool resolveNames,
                    bool requestReceipt, quintptr session = 0);

// A component of script forms too: the package puts it on the palette page "SMComponents"
// (MailDesign.h).
class TMAPIMail : public TObject {
public:
    const QString& Subject() const noexcept { return m_subject; }
    void SetSubject(const QString& v) { m_subject = v; }
    const QString& Body() const noexcept { return m_body; }
    void SetBody(const QString& v) { m_body = v; }
    const QStringList& Recipients() const noexcept { return m_recipients; }
    void SetRecipients(const QStringList& v) { m_recipients = v; }
    const QStringList& Attachments() const noexcept { return m_attachments; }
    void SetAttachments(const QStringList& v) { m_attachments = v; }
    const QStringList& AttachmentNames() const noexcept { return m_attachmentNames; }
    void SetAttachmentNames(const QStringList& v) { m_attachmentNames = v; }
    bool EditDialog() const noexcept { return m_editDialog; }
    void SetEditDialog(bool v) { m_editDialog = v; }
    bool ResolveNames() const noexcept { return m_resolveNames; }
    void SetResolveNames(bool v) { m_resolveNames = v; }
    bool RequestReceipt() const noexcept { return m_requestReceipt; }
    void SetRequestReceipt(bool v) { m_requestReceipt = v; }
    const QString& SenderName() const noexcept { return m_senderName; }
    void SetSenderName(const QString& v) { m_senderName = v; }
    const QString& SenderAddress() const noexcept { return m_senderAddress; }
    void SetSenderAddress(const QString& v) { m_senderAddress = v; }

    // SendEMailByMAPI with these properties; true when it answered 0.
    bool Send();
    int LastResult() const noexcept { return m_lastResult; }

private:
    QString m_subject;
    QString m_body;
    QStringList m_recipients;
    QStringList m_attachments;
    QStringList m_attachmentNames;
    bool m_editDialog = true;
    bool m_resolveNames = false;
    bool m_requestReceipt = false;
    QString m_senderName;
    QString m_senderAddress;
    int m_lastResult = 0;
};
