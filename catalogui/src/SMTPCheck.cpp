#include "catalogui/SMTPCheck.h"

#include <variant/Exceptions.h>

#include <curl/curl.h>
#include <memory>

namespace {

const QString RSConnectError = QStringLiteral("Ошибка подключения к SMTP серверу");
const QString RSLoginError = QStringLiteral("Ошибка авторизации!");
constexpr long ConnectTimeoutSeconds = 15;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

void Check(CURLcode code) {
    if (code != CURLE_OK)
        throw Exception(RSConnectError + u'\n' + QString::fromUtf8(curl_easy_strerror(code)));
}

} // namespace

void CheckSMTPConnection(const TSMTPAccount& account) {
    static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    Check(initialized);
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw Exception(RSConnectError);
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(account.Host).arg(account.Port).toUtf8();
    const QByteArray user = account.UserID.toUtf8();
    QByteArray password = account.Password.toUtf8();
    Check(curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData()));
    Check(curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L));
    Check(curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds));
    Check(curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L));
    Check(curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, long(CURLUSESSL_TRY)));
    if (!user.isEmpty()) {
        Check(curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData()));
        Check(curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData()));
    }
    const CURLcode result = curl_easy_perform(curl.get());
    password.fill('\0');
    if (result == CURLE_LOGIN_DENIED) throw Exception(RSLoginError);
    Check(result);
}
