/*
 * Turns a catalog node's help reference, or the help file of a session, into a page with an anchor
 * and opens it in a viewer. NodeHelpRequest and ModuleFormHelpRequest build the request,
 * HtmlHelpPage maps it to a file on disk, and ShowHtmlHelp checks that file and hands over its
 * URL. Relative names are confined to a folder on the way, and an empty path stands for a refused
 * name. The viewer is one replaceable function shared by the whole process.
 */
#include "ConsoleHelp.h"

#include "HelpViewer.h"

#include <catalog/QzContentNodes.h>
#include <corelib/FileNames.h>
#include <coreui/QzDialogs.h>
#include <modkit/QzWebNSHandler.h>
#include <modkit/fmFormBase.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcConsoleHelp, "vorna.cockpit.help.pages")

THtmlHelpViewer& Viewer() {
    // Empty until SetHtmlHelpViewer fills it; while it is empty, ShowHtmlHelp uses
    // THelpViewer::Show.
    static THtmlHelpViewer viewer;
    return viewer;
}

QString TopicPage(const QString& topic) {
    // Only the part after the last dot counts: "Shop.HTML" stays as it is, "shop.v2" becomes
    // "shop.v2.htm".
    const QString extension = QFileInfo(topic).suffix().toLower();
    if (extension == QStringLiteral("htm") || extension == QStringLiteral("html")) return topic;
    return topic + QStringLiteral(".htm");
}

} // namespace

std::optional<THtmlHelpRequest> NodeHelpRequest(TCustomQzNode* node, const QString& helpFolder,
                                                const QString& consoleHelpFile) {
    // A null node fails the cast too, so callers may pass one.
    const auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    if (!document || document->GetHelpReference().isEmpty()) return std::nullopt;
    THtmlHelpRequest request;
    const QString nodeFile = document->GetHelpFile();
    request.file = nodeFile.isEmpty() ? consoleHelpFile : ConfinedFilePath(helpFolder, nodeFile);
    if (request.file.isEmpty()) return std::nullopt;
    // Context 0 means the reference has no number, and the topic decides below.
    if (const int context = document->GetHelpContext(); context != 0) {
        request.command = kHelpContext;
        request.context = context;
        return request;
    }
    const QString topic = document->GetTopicID().trimmed();
    if (topic.isEmpty()) return std::nullopt;
    request.command = kDisplayTopic;
    // File "/help/shop.html" with topic "intro" gives "/help/shop.html::/intro.htm"; HtmlHelpPage
    // splits it again at "::/".
    request.topic = request.file + QStringLiteral("::/") + TopicPage(topic);
    return request;
}

std::optional<THtmlHelpRequest> ModuleFormHelpRequest(QWidget* form, const QString& helpFolder,
                                                      const QString& consoleHelpFile) {
    const auto* moduleForm = qobject_cast<TfmConsoleFormBase*>(form);
    if (!moduleForm || !moduleForm->HelpFile().isEmpty() || !moduleForm->Module()) return std::nullopt;
    return NodeHelpRequest(moduleForm->Module()->GetRunNode(), helpFolder, consoleHelpFile);
}

bool IsServerHelpPage(const QString& file) {
    return !WebNSPath(file).isEmpty();
}

bool IsSiteHelpPage(const QString& file) {
    const QString path = WebNSPath(file);
    return !path.isEmpty() && !SiteHelpUrlPage(WebNSServerPath(path)).isEmpty();
}

QString HelpFilePath(const QString& file, const QString& helpFolder) {
    if (IsServerHelpPage(file)) {
        if (IsSiteHelpPage(file)) return file;
        // A page of Public is anyone's to write: it is no help of the site's.
        qCWarning(lcConsoleHelp,
                  "Not shown as the site's help, being a page of the server's public folder: %s",
                  qUtf8Printable(file));
        return QString();
    }
    // An empty name passes through unchanged, and SessionHelpFile then falls back to the console's
    // file.
    if (file.isEmpty() || QFileInfo(file).isAbsolute()) return file;
    return ConfinedFilePath(helpFolder, file);
}

QString SessionHelpFile(const THelpSession& session, const QString& helpFolder,
                        const QString& consoleHelpFile) {
    if (!session.connected || session.administrator) return consoleHelpFile;
    const QString application = HelpFilePath(session.applicationHelpFile.trimmed(), helpFolder);
    if (application.isEmpty()) return consoleHelpFile;
    if (IsServerHelpPage(application)) return HttpNameSpaceRegistered() ? application : consoleHelpFile;
    // The test goes through HtmlHelpPage so that "shop.chm" counts as present when "shop.html" or
    // "shop.htm" lies beside it. The name itself is returned, not the page found.
    return QFileInfo(HtmlHelpPage({application, kDisplayTopic, 0, {}}).file).isFile() ? application
                                                                                      : consoleHelpFile;
}

THtmlHelpPage HtmlHelpPage(const THtmlHelpRequest& request) {
    THtmlHelpPage page;
    page.file = request.file;
    const QFileInfo file(request.file);
    if (file.suffix().compare(QLatin1String("chm"), Qt::CaseInsensitive) == 0) {
        // "/help/a.b.chm" gives the base "/help/a.b". When neither page exists the ".html" name
        // remains, and that is the one the error box shows.
        const QString base = file.absolutePath() + u'/' + file.completeBaseName();
        page.file = base + QStringLiteral(".html");
        if (!QFileInfo::exists(page.file) && QFileInfo::exists(base + QStringLiteral(".htm")))
            page.file = base + QStringLiteral(".htm");
    }
    if (request.command == kHelpContext) {
        page.anchor = QStringLiteral("context-%1").arg(request.context);
        return page;
    }
    // Takes all that follows the first "::/"; a topic without that separator gives an empty
    // string, and the help file opens at its start.
    const QString topic = request.topic.section(QStringLiteral("::/"), 1);
    if (topic.isEmpty()) return page;
    const QString own = ConfinedFilePath(QFileInfo(page.file).absolutePath(), topic);
    if (!own.isEmpty() && QFileInfo::exists(own)) {
        page.file = own;
        return page;
    }
    // With no "intro.htm" in the folder, the help file is opened at the anchor "intro".
    page.anchor = QFileInfo(topic).completeBaseName();
    return page;
}

bool ShowHtmlHelp(const THtmlHelpRequest& request) {
    // A server page has no local file to look for, so the registered name space is the condition
    // here.
    if (IsServerHelpPage(request.file)) {
        const QString name = QFileInfo(WebNSPath(request.file)).fileName();
        if (!HttpNameSpaceRegistered()) {
            qCWarning(lcConsoleHelp, "The server's pages are not shown here (RegisterNameSpace): %s",
                      qUtf8Printable(request.file));
            ErrorMsg(HelpFileMissingText.arg(name));
            return false;
        }
        const QUrl url(request.file);
        const bool opened = Viewer() ? Viewer()(url) : THelpViewer::Show(url) != nullptr;
        if (!opened) ErrorMsg(HelpViewerMissingText.arg(name));
        return opened;
    }
    const THtmlHelpPage page = HtmlHelpPage(request);
    if (!QFileInfo(page.file).isFile()) {
        ErrorMsg(HelpFileMissingText.arg(QFileInfo(page.file).fileName()));
        return false;
    }
    // The anchor is set apart from the path, because fromLocalFile takes a "#" as part of the file
    // name.
    QUrl url = QUrl::fromLocalFile(page.file);
    if (!page.anchor.isEmpty()) url.setFragment(page.anchor);
    const bool opened = Viewer() ? Viewer()(url) : THelpViewer::Show(url) != nullptr;
    if (!opened) ErrorMsg(HelpViewerMissingText.arg(QFileInfo(page.file).fileName()));
    return opened;
}

void SetHtmlHelpViewer(THtmlHelpViewer viewer) {
    // An empty function brings the default viewer back.
    Viewer() = std::move(viewer);
}
