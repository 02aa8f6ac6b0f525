/*
 * Sorts recipient text into To, Cc and Bcc lists: the text is cut into entries, and each entry's
 * prefix decides its list.
 */
#include "doctempl/MailRecipients.h"

#include <QRegularExpression>

TRecipient ParseRecipient(const QString& line) {
    // Four characters cover the longest prefix, and upper case makes "bcc:" equal to "BCC:".
    // Leading blanks would hide a prefix, so SplitRecipients trims each entry first.
    const QString upper = line.left(4).toUpper();
    if (upper.startsWith(QStringLiteral("CC:"))) return {TRecipientKind::rkCc, line.mid(3).trimmed()};
    if (upper == QStringLiteral("BCC:")) return {TRecipientKind::rkBcc, line.mid(4).trimmed()};
    return {TRecipientKind::rkTo, line.trimmed()};
}

TMailRecipients SplitRecipients(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\r\\n;,]"));
    TMailRecipients recipients;
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        const TRecipient recipient = ParseRecipient(entry.trimmed());
        // A lone prefix such as "CC:" leaves no address and is dropped.
        if (recipient.Address.isEmpty()) continue;
        switch (recipient.Kind) {
        case TRecipientKind::rkTo:
            recipients.To << recipient.Address;
            break;
        case TRecipientKind::rkCc:
            recipients.Cc << recipient.Address;
            break;
        case TRecipientKind::rkBcc:
            recipients.Bcc << recipient.Address;
            break;
        }
    }
    return recipients;
}
