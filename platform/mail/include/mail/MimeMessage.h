#pragma once
// One mail as it goes over SMTP: the envelope (sender, every recipient) and the MIME text.
//
// The text is "multipart/mixed": the plain body (and the HTML body when there is one, both as
// "multipart/alternative"), then one base64 part per attachment. Texts are UTF-8; headers that
// are not plain ASCII go as encoded words. Blind copies are envelope recipients only: no header
// names them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TMailAttachment {
    QString Name; // the file name shown in the mail
    QByteArray Data;
};

struct TMailMessage {
    QString FromName; // shown before the address; may be empty
    QString From;
    QStringList To;
    QStringList Cc;
    QStringList Bcc;
    QString Subject;
    QString Text;
    QString Html;
    std::vector<TMailAttachment> Attachments;

    // To, Cc and Bcc, the addresses the server is given.
    QStringList Recipients() const { return To + Cc + Bcc; }
};

// "<address>" of an address as written by a user (blanks around it dropped).
QByteArray MailAddress(const QString& address);
// The whole text of the message, headers included, lines ended by CR LF.
QByteArray BuildMimeMessage(const TMailMessage& message);
