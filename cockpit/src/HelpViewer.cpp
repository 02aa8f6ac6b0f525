/*
 * Shows help pages in one top-level window and decides where a followed link leads. Show builds
 * the window when none is alive, otherwise reuses it, then loads the page. The owner, the viewer
 * and the external opener live in function-local statics that the static methods share. The
 * browser does not open links itself: a click arrives in FollowLink, which scrolls, loads the
 * target or hands it out. The owner is read only when a viewer is built, so SetOwner has to come
 * before the first Show to count.
 */
#include "HelpViewer.h"

#include <coreui/QzDialogs.h>

#include <QAction>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcHelpViewer, "vorna.cockpit.help")

const QString HelpViewerCaption = QStringLiteral("Справка");
const QString AddressNotOpenedText = QStringLiteral("Не удается открыть адрес «%1»: не найдена программа для него.");

QPointer<QWidget>& Owner() {
    static QPointer<QWidget> owner;
    return owner;
}

// Turns null by itself when the window is destroyed, which WA_DeleteOnClose causes on closing; the
// next Show then builds a new one.
QPointer<THelpViewer>& Instance() {
    static QPointer<THelpViewer> viewer;
    return viewer;
}

THelpViewer::TExternalOpener& ExternalOpener() {
    static THelpViewer::TExternalOpener opener;
    return opener;
}

// A server address counts only while the namespace is registered; otherwise FollowLink passes it
// to the external opener.
bool IsViewerPage(const QUrl& url) {
    return url.isLocalFile() || (HttpNameSpaceRegistered() && !WebNSPath(url.toString()).isEmpty());
}

} // namespace

void THelpViewer::SetOwner(QWidget* owner) {
    Owner() = owner;
}

THelpViewer* THelpViewer::Current() {
    return Instance();
}

void THelpViewer::SetExternalOpener(TExternalOpener opener) {
    ExternalOpener() = std::move(opener);
}

THelpViewer* THelpViewer::Show(const QUrl& page) {
    if (!Instance()) Instance() = new THelpViewer(Owner());
    THelpViewer* viewer = Instance();
    viewer->m_browser->setSource(page);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

THelpViewer::THelpViewer(QWidget* owner)
    : QWidget(owner, Qt::Window), m_browser(new TQzWebBrowser(this)) {
    setObjectName(QStringLiteral("HelpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(HelpViewerCaption);
    resize(760, 560);
    m_browser->setObjectName(QStringLiteral("HelpPage"));
    // Links are followed here: pages of the help folder and of the server stay in the viewer.
    m_browser->setOpenLinks(false);
    auto* tools = new QToolBar(this);
    m_back = tools->addAction(QStringLiteral("Назад"), m_browser, &QTextBrowser::backward);
    m_forward = tools->addAction(QStringLiteral("Вперед"), m_browser, &QTextBrowser::forward);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &THelpViewer::FollowLink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(m_browser, 1);
}

void THelpViewer::FollowLink(const QUrl& link) {
    // A bare "#prices" names a place on the shown page, so nothing is loaded anew.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        m_browser->scrollToAnchor(link.fragment());
        return;
    }
    const QUrl target = m_browser->source().resolved(link);
    if (IsViewerPage(target)) {
        m_browser->setSource(target);
        return;
    }
    const bool opened = ExternalOpener() ? ExternalOpener()(target) : QDesktopServices::openUrl(target);
    if (!opened) {
        qCWarning(lcHelpViewer, "No program opened %s", qUtf8Printable(target.toDisplayString()));
        ErrorMsg(AddressNotOpenedText.arg(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    }
}
