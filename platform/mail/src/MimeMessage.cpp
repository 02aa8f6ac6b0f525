/*
 * Builds the complete text of a mail, headers and body, as the bytes to upload over SMTP.
 * BuildMimeMessage writes the headers, then a multipart/mixed body that starts with the text, or
 * with a text and HTML pair, and goes on with the attachments. Bodies go out as base64 in lines
 * ending with CRLF, so the next boundary starts on a line of its own. The Bcc list is not written
 * into the headers.
 */
#include "mail/MimeMessage.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>

namespace {

constexpr int Base64LineLength = 76;

QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    // Two bytes of CRLF per line: 100 encoded characters give lines of 76 and 24, and 100 + 2 + 2
    // = 104 bytes are reserved and used.
    lines.reserve(encoded.size() + encoded.size() / Base64LineLength * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += Base64LineLength)
        lines += encoded.mid(i, Base64LineLength) + "\r\n";
    return lines;
}

// A header text: as it is in printable ASCII, else an encoded word. Line breaks never reach a
// header as they are, so a value cannot add headers of its own.
QByteArray HeaderText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 32 && c < 127; });
    if (ascii) return utf8;
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

QByteArray AddressList(const QStringList& addresses) {
    QByteArrayList list;
    for (const QString& address : addresses)
        list << MailAddress(address);
    return list.join(", ");
}

// The base64 alphabet has no '_', so a boundary cannot turn up inside an encoded body.
QByteArray NewBoundary() {
    return "=_vorna_" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

QByteArray TextPart(const QByteArray& type, const QString& text) {
    QString lines = text;
    // CRLF is first reduced to LF, or an existing CRLF would become CR CR LF. "a\r\nb" passes
    // through "a\nb" and ends up as "a\r\nb\r\n".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    if (!lines.endsWith(QStringLiteral("\r\n"))) lines += QStringLiteral("\r\n");
    return "Content-Type: " + type + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(lines.toUtf8());
}

} // namespace

// Serves the header lists and the SMTP envelope alike. Expects a bare address: line breaks and
// angle brackets are removed and one pair is added, so a@b and <a@b> both give <a@b>.
QByteArray MailAddress(const QString& address) {
    QString bare = address.trimmed();
    bare.remove(u'\r').remove(u'\n').remove(u'<').remove(u'>');
    return '<' + bare.toUtf8() + '>';
}

QByteArray BuildMimeMessage(const TMailMessage& m) {
    const QByteArray boundary = NewBoundary();
    QByteArray message;
    message += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    message += "From: ";
    if (!m.FromName.isEmpty()) message += HeaderText(m.FromName) + ' ';
    message += MailAddress(m.From) + "\r\n";
    if (!m.To.isEmpty()) message += "To: " + AddressList(m.To) + "\r\n";
    if (!m.Cc.isEmpty()) message += "Cc: " + AddressList(m.Cc) + "\r\n";
    message += "Subject: " + HeaderText(m.Subject) + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    message += "--" + boundary + "\r\n";
    if (m.Html.isEmpty()) {
        message += TextPart("text/plain", m.Text);
    } else {
        // The inner multipart needs a boundary of its own, as the outer one would end it early.
        // Plain text comes first because mail readers prefer the last form they can show.
        const QByteArray alternative = NewBoundary();
        message += "Content-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n\r\n";
        message += "--" + alternative + "\r\n" + TextPart("text/plain", m.Text);
        message += "--" + alternative + "\r\n" + TextPart("text/html", m.Html);
        message += "--" + alternative + "--\r\n";
    }
    for (const TMailAttachment& attachment : m.Attachments) {
        // A quote inside the name would end the quoted parameter too early.
        const QByteArray name = HeaderText(QString(attachment.Name).remove(u'"'));
        message += "--" + boundary + "\r\n";
        message += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        message += "Content-Transfer-Encoding: base64\r\n";
        message += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        message += Base64Lines(attachment.Data);
    }
    message += "--" + boundary + "--\r\n";
    return message;
}
