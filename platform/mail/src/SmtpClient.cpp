/*
 * Sends mails over SMTP through the libcurl table, one blocking call per mail. Send() builds the
 * message, sets the options on an easy handle and lets libcurl pull the text through ReadUpload,
 * while TransferInfo reports progress and passes on a cancel. The handle is made on the first
 * Send() that needs it and kept, so later mails can reuse its connection; Disconnect(), the
 * destructor and a connect or login failure drop it. libcurl's result code becomes a TSmtpFailure
 * with a readable reason.
 */
#include "mail/SmtpClient.h"

#include "mail/CurlLibrary.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcMail, "vorna.mail")

constexpr int SmtpsPort = 465;

// The upload of one message.
struct TUpload {
    // Borrowed: the byte array must outlive the transfer.
    const QByteArray* data;
    qsizetype offset = 0;
};

// Called by libcurl whenever it wants more of the message. With 10000 bytes and room for 4000 it
// hands over 4000, 4000 and 2000; a further call returns 0, which means the end.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<TUpload*>(user);
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

struct TTransfer {
    std::atomic<bool>* cancel;
    const TSmtpClient::TProgress* progress;
};

// Runs on the thread that is inside easy_perform. The total can still be 0 before the upload
// starts, and then no progress is reported. A non-zero return makes libcurl stop with
// CURLE_ABORTED_BY_CALLBACK, which FailureOf maps to sfCancelled.
int TransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* transfer = static_cast<TTransfer*>(user);
    if (*transfer->progress && ultotal > 0) (*transfer->progress)(qint64(ulnow), qint64(ultotal));
    return transfer->cancel->load() ? 1 : 0;
}

// A list of libcurl strings, freed with the scope.
class TCurlList {
public:
    TCurlList() = default;
    ~TCurlList() {
        if (m_list) CurlLibrary()->slist_free_all(m_list);
    }
    TCurlList(const TCurlList&) = delete;
    TCurlList& operator=(const TCurlList&) = delete;
    bool Append(const QByteArray& text) {
        // libcurl copies the text, so a temporary will do. On null the old list still belongs to
        // m_list and is freed by the destructor.
        curl_slist* next = CurlLibrary()->slist_append(m_list, text.constData());
        if (!next) return false;
        m_list = next;
        return true;
    }
    curl_slist* Get() const noexcept { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

TSmtpFailure FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return TSmtpFailure::sfNone;
    case CURLE_ABORTED_BY_CALLBACK:
        return TSmtpFailure::sfCancelled;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return TSmtpFailure::sfLogin;
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    // A timeout counts as a connect failure at whatever stage it strikes, so Send() drops the
    // connection after it.
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
        return TSmtpFailure::sfConnect;
    default:
        return TSmtpFailure::sfSend;
    }
}

} // namespace

struct TSmtpClient::Handle {
    // Set while curl is.
    const TCurlLibrary* library = CurlLibrary();
    // Must stay declared after library, because its initialiser reads it.
    CURL* curl = library ? library->easy_init() : nullptr;
    Handle() = default;
    ~Handle() {
        if (curl) library->easy_cleanup(curl);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

TSmtpClient::TSmtpClient(TSmtpServer server) : m_server(std::move(server)) {}

TSmtpClient::~TSmtpClient() {
    m_handle.reset();
    m_server.Password.fill(u'\0');
}

// Port 465 implies smtps only under ssAuto; ssSmtps forces it on any port, and all other cases
// give smtp.
QString TSmtpClient::Url() const {
    const bool smtps = m_server.Security == TSmtpSecurity::ssSmtps ||
                       (m_server.Security == TSmtpSecurity::ssAuto && m_server.Port == SmtpsPort);
    return QStringLiteral("%1://%2:%3")
        .arg(smtps ? QStringLiteral("smtps") : QStringLiteral("smtp"), m_server.Host.trimmed())
        .arg(m_server.Port);
}

void TSmtpClient::Disconnect() {
    m_handle.reset();
}

TSmtpResult TSmtpClient::Send(const TMailMessage& message) {
    // A cancel made before the call counts too: the flag is not cleared here, so further calls end
    // the same way while it is set.
    if (m_cancel) return {TSmtpFailure::sfCancelled, QStringLiteral("cancelled")};
    if (m_server.Host.trimmed().isEmpty()) return {TSmtpFailure::sfConnect, QStringLiteral("no SMTP host")};
    const QStringList recipients = message.Recipients();
    if (recipients.isEmpty()) return {TSmtpFailure::sfSend, QStringLiteral("no recipient")};
    if (!m_handle) m_handle = std::make_unique<Handle>();
    CURL* curl = m_handle->curl;
    const TCurlLibrary* library = m_handle->library;
    // Also null when the library could not be loaded, so library must not be used before this
    // check.
    if (!curl) return {TSmtpFailure::sfConnect, QStringLiteral("the mail library did not start")};

    const QByteArray text = BuildMimeMessage(message);
    // libcurl keeps only a pointer to this list, so it has to live until easy_perform returns. The
    // same goes for upload, transfer and error.
    TCurlList rcpt;
    for (const QString& recipient : recipients)
        if (!rcpt.Append(MailAddress(recipient))) return {TSmtpFailure::sfSend, QStringLiteral("out of memory")};
    const QByteArray url = Url().toUtf8();
    const QByteArray from = MailAddress(message.From);
    const QByteArray user = m_server.UserID.toUtf8();
    QByteArray password = m_server.Password.toUtf8();
    TUpload upload{&text};
    TTransfer transfer{&m_cancel, &OnProgress};
    char error[CURL_ERROR_SIZE] = {};

    // The handle keeps its connection across a reset; every option is set again per mail.
    library->easy_reset(curl);
    // setopt is variadic and does not convert its argument, hence the explicit long and curl_off_t
    // below.
    library->easy_setopt(curl, CURLOPT_URL, url.constData());
    library->easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    library->easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    library->easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.Get());
    if (m_server.Login) {
        library->easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        library->easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    library->easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    library->easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    library->easy_setopt(curl, CURLOPT_READDATA, &upload);
    library->easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(text.size()));
    library->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_server.ConnectTimeoutSeconds));
    library->easy_setopt(curl, CURLOPT_TIMEOUT, long(m_server.TransferTimeoutSeconds));
    // Keeps libcurl from using signals for its timeouts, which would reach into the other threads
    // of the process.
    library->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Progress is off by default; without this TransferInfo is not called and a cancel could not
    // stop a running transfer.
    library->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    library->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferInfo);
    library->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    library->easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = library->easy_perform(curl);
    // The handle keeps the connection for the next mail, not the password.
    library->easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    // error is a local array, while the handle can outlive this call.
    library->easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    password.fill('\0');
    if (code == CURLE_OK) return {};
    QString reason = QString::fromLatin1(library->easy_strerror(code));
    const QString detail = QString::fromLocal8Bit(error).trimmed();
    if (!detail.isEmpty()) reason += QStringLiteral(" (") + detail + u')';
    const TSmtpFailure failure = FailureOf(code);
    // A failed connection is not kept for the next mail.
    if (failure == TSmtpFailure::sfConnect || failure == TSmtpFailure::sfLogin) Disconnect();
    qCInfo(lcMail, "SMTP %s: %s", qUtf8Printable(Url()), qUtf8Printable(reason));
    return {failure, reason};
}
