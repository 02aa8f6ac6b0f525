// The web player: an open-source movie player running in a web view from the player files
// installed with the build. The view's page is served under its own scheme and reaches nothing
// else: the page, the web channel's script, the player's files, the one movie, and, while the
// console's namespace is registered, the files the server keeps in its public folder at the
// pseudo-host's addresses (the page asks for "http://vornaserver/<path>" as
// "vorna-flash://player/server/<path>", answered through the namespace handler, which keeps the
// path inside that folder). Every other request (network, local files) is blocked; an address
// the movie opens as a page goes to the desktop's handler of addresses. The movie's FSCommand
// comes back through the web channel.

#include "FlashServerFiles.h"
#include "FlashViewLog.h"
#include "WebPlayerModule.h"

#include <corelib/FileNames.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <dlfcn.h>
#include <type_traits>
#include <utility>

namespace {

const QByteArray PlayerScheme = QByteArrayLiteral("vorna-flash");
const QUrl PlayerPage(QStringLiteral("vorna-flash://player/player.html"));
const QString PlayerFilesPath = QStringLiteral("/ruffle/");

QByteArray MimeTypeOf(const QString& path) {
    if (path.endsWith(u".html")) return QByteArrayLiteral("text/html");
    if (path.endsWith(u".js")) return QByteArrayLiteral("application/javascript");
    if (path.endsWith(u".wasm")) return QByteArrayLiteral("application/wasm");
    if (path.endsWith(u".swf")) return QByteArrayLiteral("application/x-shockwave-flash");
    if (path.endsWith(u".png")) return QByteArrayLiteral("image/png");
    if (path.endsWith(u".jpg") || path.endsWith(u".jpeg")) return QByteArrayLiteral("image/jpeg");
    if (path.endsWith(u".gif")) return QByteArrayLiteral("image/gif");
    if (path.endsWith(u".xml")) return QByteArrayLiteral("text/xml");
    if (path.endsWith(u".txt")) return QByteArrayLiteral("text/plain");
    return QByteArrayLiteral("application/octet-stream");
}

// Serves the player's page, the web channel's script, the player's files and the movie.
class TPlayerSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    TPlayerSchemeHandler(QString playerFolder, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_playerFolder(std::move(playerFolder)) {}

    void SetMovie(const QString& fileName) { m_movie = fileName; }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        if (job->requestMethod() != QByteArrayLiteral("GET") || job->requestUrl().host() != u"player") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (path.startsWith(FlashServerFilesPath)) {
            ServeServerFile(job);
            return;
        }
        const QString file = FileOf(path);
        auto* device = file.isEmpty() ? nullptr : new QFile(file, job);
        if (!device || !device->open(QIODevice::ReadOnly)) {
            qCWarning(lcFlashView, "The movie player asked for %s, which it cannot have", qUtf8Printable(path));
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(MimeTypeOf(file), device);
    }

private:
    // A file of the server's public folder, through the console's namespace handler.
    static void ServeServerFile(QWebEngineUrlRequestJob* job) {
        const TFlashServerFile file = FlashServerFile(job->requestUrl());
        if (file.Result != TFlashServerFile::frServed) {
            job->fail(file.Result == TFlashServerFile::frRefused ? QWebEngineUrlRequestJob::RequestDenied
                                                                 : QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* device = new QBuffer(job);
        device->setData(file.Data);
        device->open(QIODevice::ReadOnly);
        job->reply(MimeTypeOf(job->requestUrl().path().toLower()), device);
    }

    QString FileOf(const QString& path) const {
        if (path == u"/player.html") return QStringLiteral(":/flashview/player.html");
        if (path == u"/qwebchannel.js") return QStringLiteral(":/qtwebchannel/qwebchannel.js");
        if (path == u"/movie.swf") return m_movie;
        if (path.startsWith(PlayerFilesPath)) return ConfinedFilePath(m_playerFolder, path.mid(PlayerFilesPath.size()));
        return QString();
    }

    QString m_playerFolder;
    QString m_movie;
};

// Lets through the page's own scheme and the data the player makes in memory; nothing else.
class TLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String(PlayerScheme) || scheme == u"blob" || scheme == u"data") return;
        qCWarning(lcFlashView, "A movie's request blocked: %s", qUtf8Printable(info.requestUrl().toDisplayString()));
        info.block(true);
    }
};

// An address the movie opens as a page is the desktop's to show: the player's page stays, and a
// window the movie opens is a page of this kind that hands its address on.
class TPlayerPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (url.scheme() == QLatin1String(PlayerScheme)) return true;
        if (isMainFrame) OpenOutside(url);
        return false;
    }

    // The window's page hands its first address on as the player's does; it goes with this page.
    QWebEnginePage* createWindow(WebWindowType) override { return new TPlayerPage(profile(), this); }

private:
    static void OpenOutside(const QUrl& url) {
        // The server's own pages belong to the console's viewers, which the movie's window is not.
        if (!WebNSPath(url.toString()).isEmpty() || url.scheme() == u"file") {
            qCWarning(lcFlashView, "The movie's page %s was not opened", qUtf8Printable(url.toDisplayString()));
            return;
        }
        if (!QDesktopServices::openUrl(url))
            qCWarning(lcFlashView, "No program opened the movie's page %s", qUtf8Printable(url.toDisplayString()));
    }
};

// What the page may call: that it is ready, and the movie's FSCommand.
class TPlayerBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public Q_SLOTS:
    void pageReady() { Q_EMIT ready(); }
    void fsCommand(const QString& command, const QString& args) { Q_EMIT fsCommandCalled(command, args); }

Q_SIGNALS:
    void ready();
    void fsCommandCalled(const QString& command, const QString& args);
};

// The scheme must be known before the web engine starts, which is at the first page.
void RegisterPlayerScheme() {
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(PlayerScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        // The web engine cannot be unloaded once started: its libraries stay for the process.
        for (const char* library : {"libQt6WebEngineCore.so.6", "libQt6WebEngineWidgets.so.6"})
            if (!::dlopen(library, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
                qCWarning(lcFlashView, "The web engine library %s could not be kept loaded", library);
        return true;
    }();
    (void)registered;
}

class TWebFlashPlayer : public QWidget, public IWebPlayerView {
    Q_OBJECT
public:
    TWebFlashPlayer(QWidget* parent, const QString& playerFolder, TWebPlayerFSCommand onFSCommand)
        : QWidget(parent), m_profile(new QWebEngineProfile(this)),
          m_handler(new TPlayerSchemeHandler(playerFolder, this)), m_bridge(new TPlayerBridge(this)),
          m_onFSCommand(std::move(onFSCommand)) {
        setObjectName(QStringLiteral("FlashWebPlayer"));
        // An off-the-record profile of its own: the movie keeps nothing on disk and shares nothing
        // with other pages.
        m_profile->installUrlSchemeHandler(PlayerScheme, m_handler);
        m_profile->setUrlRequestInterceptor(new TLocalOnlyInterceptor(m_profile));
        m_view = new QWebEngineView(this);
        // The page belongs to the view, which goes before the profile.
        auto* page = new TPlayerPage(m_profile, m_view);
        QWebEngineSettings* settings = page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        auto* channel = new QWebChannel(page);
        channel->registerObject(QStringLiteral("bridge"), m_bridge);
        page->setWebChannel(channel);
        m_view->setPage(page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        connect(m_bridge, &TPlayerBridge::ready, this, &TWebFlashPlayer::PageReady);
        connect(m_bridge, &TPlayerBridge::fsCommandCalled, this, [this](const QString& command, const QString& args) {
            if (m_onFSCommand) m_onFSCommand(command, args);
        });
        page->load(PlayerPage);
    }

    ~TWebFlashPlayer() override {
        // The view and its page go before the profile they use.
        delete m_view;
    }

    QWidget* Widget() override { return this; }

    void LoadMovie(int layer, const QString& fileName) override {
        if (layer != 0) {
            qCWarning(lcFlashView, "The movie player has layer 0 only; %s was not loaded into layer %d",
                      qUtf8Printable(fileName), layer);
            return;
        }
        m_handler->SetMovie(fileName);
        m_loadWanted = true;
        if (m_ready) Run(QStringLiteral("vornaLoad()"));
    }

    void Play() override {
        m_playWanted = true;
        if (m_ready) Run(QStringLiteral("vornaPlay()"));
    }

private:
    void PageReady() {
        m_ready = true;
        if (m_loadWanted) Run(QStringLiteral("vornaLoad()"));
        if (m_playWanted) Run(QStringLiteral("vornaPlay()"));
    }

    void Run(const QString& script) { m_view->page()->runJavaScript(script); }

    QWebEngineProfile* m_profile;
    TPlayerSchemeHandler* m_handler;
    TPlayerBridge* m_bridge;
    QWebEngineView* m_view = nullptr;
    bool m_ready = false;
    bool m_loadWanted = false;
    bool m_playWanted = false;
    TWebPlayerFSCommand m_onFSCommand;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IWebPlayerView*
VornaCreateWebPlayerView(QWidget* parent, const QString& playerFolder, TWebPlayerFSCommand onFSCommand) {
    RegisterPlayerScheme();
    return new TWebFlashPlayer(parent, playerFolder, std::move(onFSCommand));
}
// The entry point keeps the type the viewer calls it by.
static_assert(std::is_same_v<decltype(&VornaCreateWebPlayerView), TCreateWebPlayerView>);

#include "WebFlashPlayer.moc"
