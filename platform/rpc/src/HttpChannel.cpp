#include "rpc/HttpChannel.h"

#include "TlsSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <deque>
#include <optional>

namespace {

bool Bypassed(const QString& host, const QString& bypass) {
    for (const QString& pattern :
         bypass.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(host).hasMatch()) return true;
    }
    return false;
}

class THttpTransport : public IBlockTransport {
public:
    THttpTransport(const THttpChannelSettings& settings, int timeoutMs)
        : m_settings(settings), m_timeoutMs(timeoutMs) {
        if (!settings.proxy.isEmpty() && !Bypassed(settings.url.host(), settings.proxyBypass)) {
            const QUrl p = QUrl::fromUserInput(settings.proxy);
            m_manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, p.host(), quint16(p.port(8080))));
        } else {
            m_manager.setProxy(QNetworkProxy::NoProxy);
        }
    }

    void Send(const TDataBlock& block) override {
        if (!m_open) throw ERpcConnectionError(QStringLiteral("Соединение с сервером разорвано"));
        m_pending.append(block.ToBytes());
        if (block.Action() != asFreeObject) Post();
    }

    std::optional<TDataBlock> Receive(int) override {
        if (m_inbox.empty()) throw ERpcConnectionError(QStringLiteral("Сервер не прислал ответа"));
        TDataBlock b = std::move(m_inbox.front());
        m_inbox.pop_front();
        return b;
    }

    bool IsConnected() const override { return m_open; }

    void Close() override {
        if (!m_open) return;
        if (!m_pending.isEmpty() && !m_session.isEmpty()) {
            try {
                Post();
            } catch (const std::exception&) {
                // The server ends the session on its own once it stays silent.
            }
        }
        m_open = false;
    }

private:
    void Post() {
        QNetworkRequest request(m_settings.url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!m_session.isEmpty()) request.setRawHeader("X-Vorna-Session", m_session);
        if (!m_settings.userName.isEmpty())
            request.setRawHeader("Authorization",
                                 "Basic " +
                                     (m_settings.userName + u':' + m_settings.password).toUtf8().toBase64());
        if (m_settings.url.scheme() == QLatin1String("https")) {
            // Read once: the certificates file is parsed on the first request, not on each.
            if (!m_tls) m_tls = rpctls::ClientConfiguration(m_settings.tls);
            request.setSslConfiguration(*m_tls);
        }
        const QByteArray body = std::move(m_pending);
        m_pending.clear();

        QNetworkReply* reply = m_manager.post(request, body);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool timedOut = false;
        bool tooLarge = false;
        const qint64 limit = qint64(m_settings.maxBlockBody) + TDataBlock::kHeaderSize;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
            if (received > limit || total > limit) {
                tooLarge = true;
                reply->abort();
            }
        });
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
        });
        if (m_timeoutMs > 0) timer.start(m_timeoutMs);
        if (!reply->isFinished()) loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        m_session = reply->rawHeader("X-Vorna-Session");
        reply->deleteLater();

        auto fail = [&](const QString& reason) {
            m_open = false;
            return ERpcConnectionError(
                QStringLiteral("Ошибка обмена с сервером %1: %2")
                    .arg(m_settings.url.toDisplayString(QUrl::RemoveUserInfo), reason));
        };
        if (timedOut) {
            m_open = false;
            throw ERpcTimeoutError(
                QStringLiteral("Превышено время ожидания ответа сервера (%1 мс)").arg(m_timeoutMs));
        }
        if (tooLarge) throw fail(QStringLiteral("ответ слишком велик"));
        // The server's own reason: a request it refused, or that it is busy.
        if (status == 400 || status == 503) throw fail(QString::fromUtf8(answer));
        if (status == SessionEndedStatus) {
            m_open = false;
            throw ERpcSessionEnded(QString::fromUtf8(answer));
        }
        if (error != QNetworkReply::NoError) throw fail(errorText);
        if (status != 200) throw fail(QStringLiteral("HTTP %1").arg(status));
        for (TDataBlock& b : DecodeBlocks(answer, m_settings.maxBlockBody))
            m_inbox.push_back(std::move(b));
    }

    THttpChannelSettings m_settings;
    int m_timeoutMs;
    QNetworkAccessManager m_manager;
    std::optional<QSslConfiguration> m_tls;
    QByteArray m_session;
    QByteArray m_pending;
    std::deque<TDataBlock> m_inbox;
    bool m_open = true;
};

} // namespace

std::shared_ptr<TRpcConnection> ConnectHttp(const THttpChannelSettings& settings,
                                            TRpcConnectionOptions options) {
    const QString scheme = settings.url.scheme();
    if (!settings.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ERpcConnectionError(
            QStringLiteral("Неверный адрес сервера: \"%1\"").arg(settings.url.toString()));
    if (scheme == QLatin1String("http") && !settings.tls.plain)
        throw ERpcConnectionError(QStringLiteral("Адрес сервера \"%1\" не защищён: нужен https")
                                      .arg(settings.url.toDisplayString()));
    if (!QCoreApplication::instance())
        throw ERpcConnectionError(QStringLiteral("HTTP-канал требует объекта приложения Qt"));
    return TRpcConnection::Create(std::make_unique<THttpTransport>(settings, options.callTimeoutMs), options);
}
