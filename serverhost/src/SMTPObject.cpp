#include "SMTPObject.h"

#include "ServerFiles.h"
#include "ServerLog.h"

#include <corelib/ConsoleSettings.h>
#include <rpc/Dispatch.h>
#include <srvcore/SvrIni.h>

#include <curl/curl.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace {

const QString LogContext = QStringLiteral("SMTP: ");
const QByteArray Masked = QByteArrayLiteral("***");
constexpr long ConnectTimeoutSeconds = 30;
constexpr long TransferTimeoutSeconds = 300;
constexpr int Base64LineLength = 76;

// The mail of the running server, for its status.
std::atomic<TErrorMail*> TheMail{nullptr};

// libcurl is set up once, on the thread that first makes a mail object's owner.
void GlobalInit() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) WriteServerLog(LogContext + QString::fromLatin1(curl_easy_strerror(code)));
}

QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / Base64LineLength * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += Base64LineLength)
        lines += encoded.mid(i, Base64LineLength) + "\r\n";
    return lines;
}

// A header text: as it is in ASCII, else an encoded word.
QByteArray HeaderText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 32 && c < 127; });
    if (ascii) return utf8;
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

QByteArray Address(const QString& address) {
    return '<' + address.trimmed().toUtf8() + '>';
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WriteServerLog(LogContext +
                       QStringLiteral("вложение %1 не прочитано: %2").arg(path, file.errorString()));
        return {};
    }
    return file.readAll();
}

// The upload of one message to libcurl.
struct TUpload {
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<TUpload*>(user);
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

int CancelTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// A list of libcurl strings, freed with the scope.
class TCurlList {
public:
    TCurlList() = default;
    ~TCurlList() { curl_slist_free_all(m_list); }
    TCurlList(const TCurlList&) = delete;
    TCurlList& operator=(const TCurlList&) = delete;
    void Append(const QByteArray& text) {
        if (curl_slist* next = curl_slist_append(m_list, text.constData())) m_list = next;
    }
    curl_slist* Get() const noexcept { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

} // namespace

TSMTPObject::TSMTPObject(const TServerHostIni& settings, QStringList standardFiles)
    : m_standardFiles(std::move(standardFiles)), m_unitsFolder(DeskClientSettings().GetCommonFullPath(0)) {
    GlobalInit();
    const TServerHostSMTPSettings& smtp = settings.SMTP;
    m_url = QStringLiteral("smtp://%1:%2").arg(smtp.Host).arg(smtp.Port);
    m_userID = smtp.UserID;
    m_password = smtp.UserPassword;
    m_authentication = smtp.Authentication;
    m_from = smtp.FromAddress;
    for (const QString& address : smtp.ToAddress.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!address.trimmed().isEmpty()) m_recipients << address.trimmed();
    m_senderName = smtp.UserID.isEmpty() ? ReportSenderProgram
                                         : QStringLiteral("%1 (%2)").arg(smtp.UserID, ReportSenderProgram);
    m_curl = curl_easy_init();
    if (!m_curl) WriteServerLog(LogContext + QStringLiteral("почтовый клиент не создан"));
}

TSMTPObject::~TSMTPObject() {
    // The transfer in progress sees the flag at once; taking MailLock after it (once that
    // transfer has let go) means no waiting report can miss the wake-up.
    m_cancel = true;
    { std::lock_guard mail(m_mailLock); }
    m_turnChanged.notify_all();
    ReapThreads(true);
    std::lock_guard mail(m_mailLock);
    if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
    // The password goes with the object.
    m_password.fill(u'\0');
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

QByteArray TSMTPObject::BuildMessage(const QStringList& body, const std::vector<TMailAttachment>& attachments,
                                     QByteArray& boundary) const {
    boundary = "=_vorna_" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    QByteArray message;
    message += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    message += "From: " + HeaderText(m_senderName) + ' ' + Address(m_from) + "\r\n";
    QByteArrayList to;
    for (const QString& recipient : m_recipients)
        to << Address(recipient);
    message += "To: " + to.join(", ") + "\r\n";
    message += "Subject: " + HeaderText(ReportSubject) + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    message += "--" + boundary + "\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    message += Base64Lines((body.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    for (const TMailAttachment& attachment : attachments) {
        const QByteArray name = HeaderText(attachment.Name);
        message += "--" + boundary + "\r\n";
        message += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        message += "Content-Transfer-Encoding: base64\r\n";
        message += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        message += Base64Lines(attachment.Data);
    }
    message += "--" + boundary + "--\r\n";
    return message;
}

bool TSMTPObject::SendLocked(const TErrorReport& report) {
    if (!m_curl) return false;
    const auto fail = [this](const QString& reason) {
        {
            std::lock_guard guard(m_statusLock);
            m_status = SMTPNotConnected;
        }
        WriteServerLog(LogContext + QStringLiteral("отчет об ошибке не отправлен: ") + reason);
        return false;
    };
    if (m_recipients.isEmpty()) return fail(QStringLiteral("не указан адрес получателя (SMTP/ToAddress)"));

    QByteArray boundary;
    const QByteArray message = BuildMessage(ReportBody(report), Attachments(report), boundary);
    auto* curl = static_cast<CURL*>(m_curl);
    curl_easy_reset(curl);
    TCurlList recipients;
    for (const QString& recipient : m_recipients)
        recipients.Append(Address(recipient));
    const QByteArray url = m_url.toUtf8();
    const QByteArray from = Address(m_from);
    const QByteArray user = m_userID.toUtf8();
    QByteArray password = m_password.toUtf8();
    TUpload upload{&message};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.Get());
    if (m_authentication) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, TransferTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CancelTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_cancel);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl);
    // The handle keeps the connection for the next report, not the password.
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    password.fill('\0');
    if (code != CURLE_OK) {
        const QString reason = QString::fromLatin1(curl_easy_strerror(code));
        return fail(error[0] ? reason + QStringLiteral(" (") + QString::fromLocal8Bit(error).trimmed() + u')'
                             : reason);
    }
    std::lock_guard guard(m_statusLock);
    m_status = SMTPConnected;
    return true;
}

// The mail's owner -----------------------------------------------------------------------------------

TErrorMail::TErrorMail(TRDMSharedObject& shared) : m_shared(shared) {
    GlobalInit();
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
