#include "SMTPObject.h"

#include "ServerFiles.h"
#include "ServerLog.h"

#include <corelib/ConsoleSettings.h>
#include <rpc/Dispatch.h>
#include <srvcore/SvrIni.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString LogContext = QStringLiteral("SMTP: ");
const QByteArray Masked = QByteArrayLiteral("***");

// The mail of the running server, for its status.
std::atomic<TErrorMail*> TheMail{nullptr};

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WriteServerLog(LogContext +
                       QStringLiteral("вложение %1 не прочитано: %2").arg(path, file.errorString()));
        return {};
    }
    return file.readAll();
}

} // namespace

TSMTPObject::TSMTPObject(const TServerHostIni& settings, QStringList standardFiles)
    : m_standardFiles(std::move(standardFiles)), m_unitsFolder(DeskClientSettings().GetCommonFullPath(0)) {
    const TServerHostSMTPSettings& smtp = settings.SMTP;
    TSmtpServer server;
    server.Host = smtp.Host;
    server.Port = smtp.Port;
    server.Login = smtp.Authentication;
    server.UserID = smtp.UserID;
    server.Password = smtp.UserPassword;
    m_from = smtp.FromAddress;
    for (const QString& address : smtp.ToAddress.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!address.trimmed().isEmpty()) m_recipients << address.trimmed();
    m_senderName = smtp.UserID.isEmpty() ? ReportSenderProgram
                                         : QStringLiteral("%1 (%2)").arg(smtp.UserID, ReportSenderProgram);
    m_client = std::make_unique<TSmtpClient>(std::move(server));
}

TSMTPObject::~TSMTPObject() {
    // The transfer in progress sees the flag at once; taking MailLock after it (once that
    // transfer has let go) means no waiting report can miss the wake-up.
    m_cancel = true;
    m_client->Cancel();
    { std::lock_guard mail(m_mailLock); }
    m_turnChanged.notify_all();
    ReapThreads(true);
    // The password goes with the client.
    std::lock_guard mail(m_mailLock);
    m_client.reset();
}

QString TSMTPObject::Status() const {
    std::lock_guard guard(m_statusLock);
    return m_status;
}

void TSMTPObject::ReapThreads(bool all) {
    std::vector<TSMTPThread> finished;
    {
        std::lock_guard guard(m_threadsLock);
        auto keep = std::partition(m_threads.begin(), m_threads.end(),
                                   [all](const TSMTPThread& t) { return !all && !t.done->load(); });
        std::move(keep, m_threads.end(), std::back_inserter(finished));
        m_threads.erase(keep, m_threads.end());
    }
    for (TSMTPThread& t : finished)
        t.thread.join();
}

quint64 TSMTPObject::TakeTurn() {
    std::lock_guard mail(m_mailLock);
    return m_nextTurn++;
}

void TSMTPObject::SendReport(const TErrorReport& report) {
    ReapThreads(false);
    const quint64 turn = TakeTurn();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard guard(m_threadsLock);
    m_threads.push_back(TSMTPThread{std::thread([this, report, turn, done] {
                                        SendInTurn(report, turn);
                                        done->store(true);
                                    }),
                                    done});
}

bool TSMTPObject::Send(const TErrorReport& report) {
    return SendInTurn(report, TakeTurn());
}

bool TSMTPObject::SendInTurn(const TErrorReport& report, quint64 turn) {
    std::unique_lock mail(m_mailLock);
    m_turnChanged.wait(mail, [&] { return m_currentTurn == turn || m_cancel; });
    bool sent = false;
    if (!m_cancel) sent = SendLocked(report);
    ++m_currentTurn;
    mail.unlock();
    m_turnChanged.notify_all();
    return sent;
}

QStringList TSMTPObject::ReportBody(const TErrorReport& report) {
    static const QRegularExpression passwordKey(QStringLiteral("^[^=]*(password|pwd)[^=]*="),
                                                QRegularExpression::CaseInsensitiveOption);
    QStringList body;
    for (const QString& line : report.ClientInfo)
        body << (passwordKey.match(line).hasMatch()
                     ? line.left(line.indexOf(u'=') + 1) + QString::fromLatin1(Masked)
                     : line);
    body << QStringLiteral("[ERROR]") << QStringLiteral("UnitFile=") + report.UnitFile
         << QStringLiteral("Description=") + report.Description
         << QStringLiteral("CharNo=") + QString::number(report.CharNo)
         << QStringLiteral("LineNo=") + QString::number(report.LineNo) << QStringLiteral("[CLIENT_MEMORY]");
    const Variant& memory = report.MemoryStatus;
    if (memory.IsArray()) {
        for (int i = memory.LowBound(); i <= memory.HighBound(); ++i)
            body << memory.GetElement(i).ToString();
    } else if (!memory.IsEmptyOrNull()) {
        body << memory.ToString().split(QRegularExpression(QStringLiteral("\r?\n")));
    }
    return body;
}

QByteArray TSMTPObject::MaskSecrets(const QByteArray& text) {
    // Latin-1 keeps every byte as it is, whatever code page the file was written in.
    static const QRegularExpression key(QStringLiteral("^(\\s*(?=[^=;\\[\\s])[^=]*(password|pwd)[^=]*=).*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inner(
        QStringLiteral("\\b(password|pwd)(\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|\"[^\"]*\"|[^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList lines = QString::fromLatin1(text).split(u'\n');
    for (QString& line : lines) {
        const QRegularExpressionMatch match = key.match(line);
        if (match.hasMatch()) {
            const bool cr = line.endsWith(u'\r');
            line = match.captured(1) + QString::fromLatin1(Masked) + (cr ? QStringLiteral("\r") : QString());
            continue;
        }
        line.replace(inner, QStringLiteral("\\1\\2") + QString::fromLatin1(Masked));
    }
    return lines.join(u'\n').toLatin1();
}

// The standard attachments masked, then the files of this report. The unit file is named by
// the client: it is attached only when it lies inside the units folder and is no secret.
std::vector<TMailAttachment> TSMTPObject::Attachments(const TErrorReport& report) const {
    std::vector<TMailAttachment> attachments;
    for (const QString& path : m_standardFiles)
        if (QFileInfo(path).isFile())
            attachments.push_back({QFileInfo(path).fileName(), MaskSecrets(ReadFile(path))});
    const auto attach = [&](const QString& path) {
        if (QFileInfo(path).isFile()) attachments.push_back({QFileInfo(path).fileName(), ReadFile(path)});
    };
    if (report.UnitFile.startsWith(m_unitsFolder)) {
        try {
            const TServerFiles files;
            const QString relative = report.UnitFile.mid(m_unitsFolder.size());
            const QString unit = TServerFiles::ResolveIn(m_unitsFolder, relative);
            const QFileInfo info(unit);
            const QString form = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dfm");
            for (const QString& path : {unit, form})
                if (!files.IsSecretFile(path)) attach(path);
        } catch (const EServerFileError& e) {
            WriteServerLog(LogContext + QStringLiteral("файл ошибки не вложен: ") + e.Message());
        }
    }
    for (const QString& script : report.ScriptFiles)
        attach(script);
    return attachments;
}

bool TSMTPObject::SendLocked(const TErrorReport& report) {
    const auto fail = [this](const QString& reason) {
        {
            std::lock_guard guard(m_statusLock);
            m_status = SMTPNotConnected;
        }
        WriteServerLog(LogContext + QStringLiteral("отчет об ошибке не отправлен: ") + reason);
        return false;
    };
    if (m_recipients.isEmpty()) return fail(QStringLiteral("не указан адрес получателя (SMTP/ToAddress)"));

    TMailMessage message;
    message.FromName = m_senderName;
    message.From = m_from;
    message.To = m_recipients;
    message.Subject = ReportSubject;
    message.Text = ReportBody(report).join(QStringLiteral("\r\n"));
    message.Attachments = Attachments(report);
    const TSmtpResult result = m_client->Send(message);
    if (!result.Ok()) return fail(result.Reason);
    std::lock_guard guard(m_statusLock);
    m_status = SMTPConnected;
    return true;
}

// The mail's owner -----------------------------------------------------------------------------------

TErrorMail::TErrorMail(TRDMSharedObject& shared) : m_shared(shared) {
    const QStringList standardFiles =
        shared.Settings().SettingsFiles() +
        QStringList{DeskClientSettings().GetCommonFullPath(int(TDeskValue::TempDir)) +
                        QStringLiteral("TreeInfo.tmp"),
                    DeskClientSettings().GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile))};
    // TSMTPStartThread: its only work is to make the mail object while start-up goes on.
    m_start = std::thread([this, standardFiles] {
        try {
            auto object = std::make_unique<TSMTPObject>(m_shared.Settings(), standardFiles);
            std::lock_guard guard(m_lock);
            m_object = std::move(object);
        } catch (const std::exception& e) {
            WriteServerLog(LogContext + QStringLiteral("почта отчетов не создана: ") +
                           ExcepInfoFromException(e).description);
        }
    });
    TheMail = this;
    m_shared.ErrorReportSender = [this](const TErrorReport& report) {
        if (TSMTPObject* object = Object())
            object->SendReport(report);
        else
            WriteServerLog(LogContext + QStringLiteral("отчет об ошибке не отправлен: почта еще не готова"));
    };
}

TErrorMail::~TErrorMail() {
    TErrorMail* self = this;
    TheMail.compare_exchange_strong(self, nullptr);
    m_shared.ErrorReportSender = nullptr;
    WaitStarted();
    std::lock_guard guard(m_lock);
    m_object.reset();
}

TSMTPObject* TErrorMail::Object() {
    std::lock_guard guard(m_lock);
    return m_object.get();
}

void TErrorMail::WaitStarted() {
    if (m_start.joinable()) m_start.join();
}

QString MailStatus() {
    TErrorMail* mail = TheMail.load();
    TSMTPObject* object = mail ? mail->Object() : nullptr;
    return object ? object->Status() : QString();
}
