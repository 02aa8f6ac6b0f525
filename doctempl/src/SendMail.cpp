/*
 * Hands a mail to the desktop's mail program through xdg-email and reports the outcome as MAPI
 * codes. SendEMailByMAPI turns the mail into command-line arguments, runs the program, waits for
 * it and translates its exit code; TMAPIMail::Send keeps that code for its caller. A program that
 * is missing or does not start raises an exception, while other failures come back as codes.
 */
#include "doctempl/SendMail.h"

#include "doctempl/MailRecipients.h"

#include <variant/Exceptions.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcMapi, "vorna.doctempl.mapi")

const QString MailProgram = QStringLiteral("xdg-email");

// The codes this code itself returns; the numbers must match the cases of MAPIErrorDescription.
enum : int {
    MAPI_E_FAILURE = 2,
    MAPI_E_ACCESS_DENIED = 6,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_INVALID_RECIPS = 25,
};

// Exit code 2 becomes 11 and 5 becomes 6, so that MAPIErrorDescription finds a fitting text.
int ResultOfExitCode(int exitCode) {
    switch (exitCode) {
    case 0:
        return 0;
    case 2:
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    case 5:
        return MAPI_E_ACCESS_DENIED;
    default: // 1 a wrong call, 3 no mail program, 4 it failed
        return MAPI_E_FAILURE;
    }
}

// Code 2, for example, gives "MAPI Error 2: Ошибка MAPI".
[[noreturn]] void RaiseMapiError(int code) {
    throw Exception(QStringLiteral("MAPI Error %1: %2").arg(code).arg(MAPIErrorDescription(code)));
}

} // namespace

// Success has no text of its own: 0 falls to the default and reads as an unknown error, so ask
// only after a failure. An unlisted code such as 7 is named by its number.
QString MAPIErrorDescription(int code) {
    switch (code) {
    case 1: return QStringLiteral("User cancelled request");
    case 2: return QStringLiteral("Ошибка MAPI");
    case 3: return QStringLiteral("Ошибка авторизации");
    case 4: return QStringLiteral("Нет свободного места на диске");
    case 5: return QStringLiteral("Недостаточно памяти");
    case 6: return QStringLiteral("Доступ запрещен");
    case 8: return QStringLiteral("Слишком много сессий");
    case 9: return QStringLiteral("Слишком много открытых файлов");
    case 10: return QStringLiteral("Слишком много получателей");
    case 11: return QStringLiteral("Вложение не найдено");
    case 12: return QStringLiteral("Ошибка открытия вложения");
    case 13: return QStringLiteral("Ошибка записи вложения");
    case 14: return QStringLiteral("Неизвестный получатель");
    case 15: return QStringLiteral("Неправильный тип получателя");
    case 16: return QStringLiteral("Нет сообщений");
    case 17: return QStringLiteral("Ошибочное сообщение");
    case 18: return QStringLiteral("Слишком большой текст.");
    case 19: return QStringLiteral("Ошибочная сессия");
    case 20: return QStringLiteral("Тип не поддерживается");
    case 21: return QStringLiteral("Ambiguous recipient");
    case 22: return QStringLiteral("Сообщение уже используется");
    case 23: return QStringLiteral("Ошибка сети");
    case 24: return QStringLiteral("Некорректные поля редактирования");
    case 25: return QStringLiteral("Неправильный список получателей");
    case 26: return QStringLiteral("Не поддерживается");
    default: return QStringLiteral("Неизвестная ошибка: %1").arg(code);
    }
}

int SendEMailByMAPI(const QString& senderName, const QString& senderAddress, const QString& subject,
                    const QString& body, const QStringList& recipients, const QStringList& attachments,
                    const QStringList& attachmentNames, bool editDialog, bool resolveNames,
                    bool requestReceipt, quintptr session) {
    // Settings the composer cannot honour lead to a log entry, not to an error; the mail goes on
    // without them.
    if (resolveNames || requestReceipt || !editDialog || session || !senderName.isEmpty() ||
        !senderAddress.isEmpty())
        qCInfo(lcMapi, "the mail program's composer takes the mail as it is: name resolution, receipts, "
                       "the sender, sending without the composer and sessions are ignored");
    // Has to come first, as it covers the options that follow it.
    QStringList arguments{QStringLiteral("--utf8")};
    QStringList to;
    for (const QString& line : recipients) {
        // One line is one recipient here; commas and semicolons do not split it. Parsing comes
        // before the check, so "cc: -x" is refused just like "-x".
        const TRecipient recipient = ParseRecipient(line);
        // An address is never taken for an option of the mail program.
        if (recipient.Address.startsWith(u'-')) {
            qCWarning(lcMapi, "recipient refused: %s", qUtf8Printable(recipient.Address));
            // One refused recipient stops the whole mail, before any program is started.
            return MAPI_E_INVALID_RECIPS;
        }
        if (recipient.Address.isEmpty()) continue;
        switch (recipient.Kind) {
        case TRecipientKind::rkTo:
            // To addresses are bare arguments, collected apart and added after all the options.
            to << recipient.Address;
            break;
        case TRecipientKind::rkCc:
            arguments << QStringLiteral("--cc") << recipient.Address;
            break;
        case TRecipientKind::rkBcc:
            arguments << QStringLiteral("--bcc") << recipient.Address;
            break;
        }
    }
    arguments << QStringLiteral("--subject") << subject << QStringLiteral("--body") << body;
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        // Made absolute so that the path holds whatever directory the mail program works in.
        arguments << QStringLiteral("--attach") << QFileInfo(attachments[i]).absoluteFilePath();
        // Names pair with attachments by position, and the list of names may be shorter. A
        // differing name is only logged.
        if (i < attachmentNames.size() && attachmentNames[i] != QFileInfo(attachments[i]).fileName())
            qCInfo(lcMapi, "the attachment %s goes under its own file name", qUtf8Printable(attachments[i]));
    }
    arguments << to;

    // Gives an empty string when the program is not on the search path.
    const QString program = QStandardPaths::findExecutable(MailProgram);
    if (program.isEmpty()) RaiseMapiError(MAPI_E_FAILURE);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The program's error messages go to this process's own error output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    // The composer may stay open as long as the user writes; the call waits, as the dialog did.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        qCWarning(lcMapi, "%s: %s", qUtf8Printable(program), qUtf8Printable(process.errorString()));
        // Not starting at all is thrown, like a missing program; a crash after the start is
        // returned as code 2.
        if (process.error() == QProcess::FailedToStart) RaiseMapiError(MAPI_E_FAILURE);
        return MAPI_E_FAILURE;
    }
    // Zero means the mail was handed to the mail program. The user may still change or discard it
    // there.
    return ResultOfExitCode(process.exitCode());
}

bool TMAPIMail::Send() {
    // When the call throws, the assignment does not happen and m_lastResult keeps the code of the
    // previous Send.
    m_lastResult = SendEMailByMAPI(m_senderName, m_senderAddress, m_subject, m_body, m_recipients, m_attachments,
                                   m_attachmentNames, m_editDialog, m_resolveNames, m_requestReceipt, 0);
    return m_lastResult == 0;
}
