#pragma once
// Recipient lists as users write them: one address a line (or several, split by ";" or ","),
// a line that begins "CC:" (in any case) is a copy, "BCC:" a blind copy, any other a To.

#include <QString>
#include <QStringList>

enum class TRecipientKind { rkTo, rkCc, rkBcc };

struct TRecipient {
    TRecipientKind Kind = TRecipientKind::rkTo;
    QString Address; // the line without its prefix, blanks around it dropped
};

// One line: "cc:x" a copy to x, "Bcc:y" a blind copy to y, "ccx" a To of "ccx".
TRecipient ParseRecipient(const QString& line);

struct TMailRecipients {
    QStringList To;
    QStringList Cc;
    QStringList Bcc;
};

// Every address of the text by kind; empty entries are dropped.
TMailRecipients SplitRecipients(const QString& text);
