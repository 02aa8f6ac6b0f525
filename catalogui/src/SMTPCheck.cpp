/*
 * Tries to connect and log in to an SMTP server without sending any mail. CheckSMTPConnection
 * takes the libcurl functions from the table that CurlLibrary() returns, sets up one handle and
 * performs a single connection attempt. A normal return means success; a failure leaves as an
 * Exception whose text is meant for the user.
 */
#include "catalogui/SMTPCheck.h"

#include <variant/Exceptions.h>

#include <QtGlobal>

#include <mail/CurlLibrary.h>

#include <memory>

namespace {

const QString RSConnectError = QStringLiteral("Ошибка подключения к SMTP серверу");
const QString RSLoginError = QStringLiteral("Ошибка авторизации!");
const QString RSNoMailLibrary = QStringLiteral("На этом компьютере не установлена библиотека отправки почты.");
constexpr long ConnectTimeoutSeconds = 15;

struct CurlDeleter {
    // Fetches the function table again because the deleter keeps no state. unique_ptr skips the
    // deleter for a null handle, so the table was present whenever this runs.
    void operator()(CURL* curl) const { CurlLibrary()->easy_cleanup(curl); }
};

// The reason of a failure as the user reads it; the transport's own (English) text goes to the log.
QString Reason(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Почтовый сервер с таким именем не найден.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Не удалось подключиться к серверу: проверьте имя сервера и номер порта.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Сервер не ответил за %1 с.").arg(ConnectTimeoutSeconds);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Не удалось установить защищенное соединение с сервером.");
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("Сервер прервал соединение или ответил не как почтовый сервер.");
    default:
        return QStringLiteral("Код ошибки %1.").arg(int(code));
    }
}

// Serves both the option calls and the transfer result, so an option that cannot be set ends the
// check just like a failed connection.
void Check(CURLcode code) {
    if (code == CURLE_OK) return;
    qWarning("SMTP check: %s", CurlLibrary()->easy_strerror(code));
    throw Exception(RSConnectError + u'\n' + Reason(code));
}

} // namespace

void CheckSMTPConnection(const TSMTPAccount& account) {
    const TCurlLibrary* library = CurlLibrary();
    if (!library) throw Exception(RSConnectError + u'\n' + RSNoMailLibrary);
    // Owning the handle here releases it on each later throw as well.
    std::unique_ptr<CURL, CurlDeleter> curl(library->easy_init());
    if (!curl) throw Exception(RSConnectError);
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(account.Host).arg(account.Port).toUtf8();
    const QByteArray user = account.UserID.toUtf8();
    QByteArray password = account.Password.toUtf8();
    Check(library->easy_setopt(curl.get(), CURLOPT_URL, url.constData()));
    Check(library->easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L));
    // libcurl reads numeric options as long through variable arguments, hence the long constant,
    // the 1L literals and the cast below.
    Check(library->easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds));
    Check(library->easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L));
    Check(library->easy_setopt(curl.get(), CURLOPT_USE_SSL, long(CURLUSESSL_TRY)));
    // Without a user name neither credential is set, and a password given alone is ignored.
    if (!user.isEmpty()) {
        Check(library->easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData()));
        Check(library->easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData()));
    }
    const CURLcode result = library->easy_perform(curl.get());
    // Done before the result is examined, because both checks below may throw.
    password.fill('\0');
    // Tested ahead of Check, which would report it under the connection heading with a bare error
    // code.
    if (result == CURLE_LOGIN_DENIED) throw Exception(RSLoginError);
    Check(result);
}
