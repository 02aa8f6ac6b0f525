#pragma once
// What the mail package gives scripts and the form designer when it is loaded: the class
// TMAPIMail (its published properties, Send, and ResultCode, the result of the last Send) and the
// routine MAPIErrorDescription, and TMAPIMail on the palette page "SMComponents", so that a
// script form holds one and sends through it. The list properties (Recipients, Attachments,
// AttachmentNames) take and give their lines as one text, a line each.
//
// The other senders and the document templates stay for application code: nothing registers
// them.

#include <QString>

inline const QString MailScriptPackage = QStringLiteral("DocTempl");
inline const QString MailPalettePage = QStringLiteral("SMComponents");

void RegisterMailDesign();
void UnregisterMailDesign();
